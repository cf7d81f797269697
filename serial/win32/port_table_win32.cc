#include <algorithm>
#include <cctype>

#include "serial/port_list.h"
#include "serial/port_table.h"
#include "serial/win32/win32_serial_port.h"

namespace mivo {

// COM1 to COM6, and on to the highest COM port the machine has: index n is
// always COM n+1, also for the ports beyond COM6 that only the Serial port
// dialog reaches.
PortTable DefaultPortTable() {
  unsigned last = kMaxPortIndex + 1;
  for (const SystemPort& port : SystemPorts()) last = std::max(last, ComNumber(port.name));
  PortTable table;
  for (unsigned number = 1; number <= last; ++number)
    table.push_back("COM" + std::to_string(number));
  return table;
}

// Windows names a port in any case: "com3" is COM3.
bool SameDevice(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

std::unique_ptr<SerialPort> OpenDevicePort(const std::string& device, OpenError* error) {
  return OpenWin32SerialPort(device, error);
}

}  // namespace mivo
