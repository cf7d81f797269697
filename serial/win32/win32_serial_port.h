// The Win32 backend: COM ports over kernel32's communications functions.
#pragma once

#include <memory>
#include <string>

#include "serial/open_error.h"
#include "serial/serial_port.h"

namespace mivo {

// Opens `device` ("COM1", "\\.\COM12") unshared and sets the line to 9600
// baud, 8N1, binary, DTR and RTS raised, no flow control of any kind, no byte
// dropped or replaced, errors not aborting reads (see ApplyLinkSettings). The
// read time-outs start at zero (a read returns once its full count has come).
// Every wait is on the driver's events; writes and drains end at the stall
// time or on the watched cancel. Gives null and fills `error` when the device
// does not open, its state cannot be read, or the driver does not keep the
// line settings.
std::unique_ptr<SerialPort> OpenWin32SerialPort(const std::string& device, OpenError* error);

// The name CreateFileA needs for a COM port: COM1 to COM9 as they are, higher
// numbers in the device namespace ("\\.\COM10"), anything else unchanged.
std::string Win32DeviceName(const std::string& device);

}  // namespace mivo
