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

std::unique_ptr<SerialPort> OpenDevicePort(const std::string& device, OpenError* error) {
  return OpenWin32SerialPort(device, error);
}

}  // namespace mivo
