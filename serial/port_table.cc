/*
 * Turns a device name into a place in the port table, and opens a port by its place through the
 * platform's OpenDevicePort.
 */
#include "serial/port_table.h"

#include <cctype>

#include "serial/serial_texts.h"

namespace mivo {

namespace {

// The number of "COM7" (any case), 0 for any other name.
unsigned ComNumberOf(const std::string& name) {
  // At most three digits fit, so the number stays below 1000, which bounds how far PortTableWith
  // fills the table; "COM0" gives 0 and so counts as no COM name.
  if (name.size() < 4 || name.size() > 6) return 0;
  for (size_t i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return 0;
  }
  unsigned number = 0;
  for (size_t i = 3; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
    number = number * 10 + static_cast<unsigned>(name[i] - '0');
  }
  return number;
}

}  // namespace

PortTable PortTableWith(const std::string& device, const PortTable& table, unsigned* index) {
  if (index) *index = 0;
  if (const unsigned number = ComNumberOf(device); number > 0) {
    // With two entries and "com7", COM3 to COM7 are appended and `index` becomes 6.
    PortTable result = table;
    while (result.size() < number) result.push_back("COM" + std::to_string(result.size() + 1));
    result[number - 1] = "COM" + std::to_string(number);
    if (index) *index = number - 1;
    return result;
  }
  PortTable result{device};
  for (const auto& other : table) {
    // An alias of `device` is dropped too, so one device does not take two COM numbers.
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
