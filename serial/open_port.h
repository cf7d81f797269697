// Opens a port by the name the user gives it: a device ("/dev/ttyUSB0", a
// stable name under /dev/serial/by-id) or "tcp:HOST:PORT" for an emulator's
// serial line on a socket.
#pragma once

#include <memory>
#include <string>

#include "serial/open_error.h"
#include "serial/serial_port.h"

namespace mivo {

inline constexpr char kTcpPrefix[] = "tcp:";

bool IsTcpPortName(const std::string& name);

// A bare by-id name ("usb-FTDI_...") or a bare device name ("ttyUSB0") becomes
// its path under `devRoot` ("/dev" on a real machine); other names stay.
std::string ResolvePortName(const std::string& name, const std::string& devRoot = "/dev");

// The backend that fits the name; null with the reason in `error`.
std::unique_ptr<SerialPort> OpenPortByName(const std::string& name, OpenError* error = nullptr);

}  // namespace mivo
