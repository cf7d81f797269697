// The POSIX termios backend: real /dev/tty* devices and pseudo-terminals.
#pragma once

#include <memory>
#include <string>

#include "serial/open_error.h"
#include "serial/serial_port.h"

namespace mivo {

// Opens `path` exclusively (a second opener is refused, root included), without
// becoming its controlling terminal and without waiting for carrier, and puts
// the line in raw binary mode at 9600 baud, 8N1, DTR and RTS raised, no flow
// control of either kind. Gives null and fills `error` when it cannot.
std::unique_ptr<SerialPort> OpenPosixSerialPort(const std::string& path, OpenError* error);

}  // namespace mivo
