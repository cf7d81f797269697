#include "serial/port_table.h"
#include "serial/serial_texts.h"
#include "serial/win32/win32_serial_port.h"

namespace mivo {

PortTable DefaultPortTable() {
  PortTable table;
  for (unsigned index = 0; index <= kMaxPortIndex; ++index) {
    table.push_back("COM" + std::to_string(index + 1));
  }
  return table;
}

std::unique_ptr<SerialPort> OpenSerialPort(unsigned index, const PortTable& table,
                                           OpenError* error) {
  if (index > kMaxPortIndex) return nullptr;
  if (index >= table.size()) {
    if (error) {
      error->failure = OpenFailure::kNoSuchDevice;
      error->message = "COM" + std::to_string(index + 1) + ": " + texts::kPortNoDeviceAtIndex;
    }
    return nullptr;
  }
  return OpenWin32SerialPort(table[index], error);
}

}  // namespace mivo
