// The serial line of an Amiga emulator, or of a network serial server in raw
// mode, on a TCP socket: the bytes are the line's, nothing else travels.
#pragma once

#include <memory>
#include <string>

#include "serial/open_error.h"
#include "serial/serial_port.h"

namespace mivo {

// Host and port (0 to 65535) of "HOST:PORT" or "[IPV6]:PORT"; false when
// `address` is not one.
bool SplitHostPort(const std::string& address, std::string* host, std::string* port);

// Connects to `address` ("HOST:PORT"). The baud rate is the far end's business:
// it is stored and read back as set, and the line status always reads clean.
// Once the far end closes the connection the port moves nothing more. Gives
// null and fills `error` when the address is malformed, the host unknown or
// the connection refused or not answered.
std::unique_ptr<SerialPort> OpenTcpSerialPort(const std::string& address, OpenError* error);

}  // namespace mivo
