#include <algorithm>
#include <cctype>

#include "serial/port_table.h"
#include "serial/win32/win32_serial_port.h"

namespace mivo {

PortTable DefaultPortTable() {
  PortTable table;
  for (unsigned index = 0; index <= kMaxPortIndex; ++index) {
    table.push_back("COM" + std::to_string(index + 1));
  }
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
