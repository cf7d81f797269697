#include <glob.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include "serial/port_table.h"
#include "serial/posix/posix_serial_port.h"

namespace mivo {
namespace {

// Devices matching `pattern`, in the order of their numbers (ttyUSB2 before ttyUSB10).
std::vector<std::string> Devices(const char* pattern) {
  std::vector<std::string> found;
  glob_t matches{};
  if (glob(pattern, 0, nullptr, &matches) == 0) {
    for (size_t i = 0; i < matches.gl_pathc; ++i) found.emplace_back(matches.gl_pathv[i]);
  }
  globfree(&matches);
  auto number = [](const std::string& path) {
    size_t end = path.size();
    size_t start = end;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(path[start - 1]))) --start;
    return start == end ? 0UL : std::stoul(path.substr(start));
  };
  std::sort(found.begin(), found.end(),
            [&](const std::string& a, const std::string& b) { return number(a) < number(b); });
  return found;
}

// /dev/ttyS* nodes exist for every possible UART; the kernel names the type of
// the ones that are really there (0 means no UART).
bool UartPresent(const std::string& device) {
  const std::string name = device.substr(device.rfind('/') + 1);
  std::ifstream type("/sys/class/tty/" + name + "/type");
  int value = 0;
  return type >> value && value != 0;
}

}  // namespace

PortTable DefaultPortTable() {
  PortTable table = Devices("/dev/ttyUSB[0-9]*");
  for (auto& device : Devices("/dev/ttyACM[0-9]*")) table.push_back(device);
  for (auto& device : Devices("/dev/ttyS[0-9]*")) {
    if (UartPresent(device)) table.push_back(device);
  }
  return table;
}

std::unique_ptr<SerialPort> OpenDevicePort(const std::string& device, OpenError* error) {
  return OpenPosixSerialPort(device, error);
}

}  // namespace mivo
