// COM numbers: index 0..5 stands for COM1..COM6 and maps to a device of the
// platform's port table.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "serial/open_error.h"
#include "serial/serial_port.h"

namespace mivo {

inline constexpr unsigned kMaxPortIndex = 5;  // COM6

using PortTable = std::vector<std::string>;

// The serial devices present on this machine: USB adapters first, then ACM
// devices, then on-board UARTs that really exist.
PortTable DefaultPortTable();
// `device` at COM1, followed by the rest of `table` without it. A COM port's
// own name ("COM7", any case) keeps its number instead: the table stays as it
// is (filled up to that number where it is shorter) and `index` gets its
// place, so that every other port keeps its number too. `index` gets 0 for
// any other device.
PortTable PortTableWith(const std::string& device, const PortTable& table,
                        unsigned* index = nullptr);

// Opens the port of `index`. An index above 5 opens nothing; so does an index
// without a device in the table. Gives null with the reason in `error`.
std::unique_ptr<SerialPort> OpenSerialPort(unsigned index, const PortTable& table,
                                           OpenError* error = nullptr);

// Whether two names of the port table stand for one device.
bool SameDevice(const std::string& a, const std::string& b);

// The platform's backend on the device `device` names (a /dev path, a by-id
// name, "tcp:HOST:PORT", "COM3").
std::unique_ptr<SerialPort> OpenDevicePort(const std::string& device, OpenError* error);

}  // namespace mivo
