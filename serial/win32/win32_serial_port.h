// The Win32 backend: COM ports over kernel32's communications functions.
#pragma once

#include <memory>
#include <string>

#include "serial/open_error.h"
#include "serial/serial_port.h"

namespace mivo {

// Opens `device` ("COM1", "\\.\COM12") for synchronous reading and writing,
// unshared, and sets the line to 9600 baud, 8N1, binary, DTR and RTS raised,
// no hardware or software flow control, errors not aborting reads; every
// other field of the driver's DCB stays as it was. The read time-outs start
// at zero (a read returns once its full count has come). Gives null and fills
// `error` when the device does not open or its state cannot be read.
std::unique_ptr<SerialPort> OpenWin32SerialPort(const std::string& device, OpenError* error);

// The name CreateFileA needs for a COM port: COM1 to COM9 as they are, higher
// numbers in the device namespace ("\\.\COM10"), anything else unchanged.
std::string Win32DeviceName(const std::string& device);

}  // namespace mivo
