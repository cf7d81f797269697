/*
 * Builds the COM order and opens a port by its place in it, leaving the choice of backend to
 * OpenDevicePort.
 */
#include "serial/port_table.h"

#include "serial/serial_texts.h"

namespace mivo {

PortTable PortTableWith(const std::string& device, const PortTable& table) {
  PortTable result{device};
  for (const auto& other : table) {
    // Compares devices, not spellings, so an alias of `device` does not take a second COM number:
    // B put before {A, B, C} gives {B, A, C}.
    if (!SameDevice(other, device)) result.push_back(other);
  }
  return result;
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
  return OpenDevicePort(table[index], error);
}

}  // namespace mivo
