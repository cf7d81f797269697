#include <glob.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "serial/open_port.h"
#include "serial/port_list.h"
#include "serial/port_table.h"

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
bool UartPresent(const std::string& root, const std::string& device) {
  const std::string name = device.substr(device.rfind('/') + 1);
  std::ifstream type(root + "/sys/class/tty/" + name + "/type");
  int value = 0;
  return type >> value && value != 0;
}

}  // namespace

PortTable PortTableUnder(const std::string& root) {
  PortTable table = Devices((root + "/dev/ttyUSB[0-9]*").c_str());
  for (auto& device : Devices((root + "/dev/ttyACM[0-9]*").c_str())) table.push_back(device);
  for (auto& device : Devices((root + "/dev/ttyS[0-9]*").c_str())) {
    if (UartPresent(root, device)) table.push_back(device);
  }
  return table;
}

PortTable DefaultPortTable() { return PortTableUnder(""); }

// A by-id name and its /dev/tty... name are one device.
bool SameDevice(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code ec, otherEc;
  const auto canonical = std::filesystem::weakly_canonical(ResolvePortName(a), ec);
  return !ec && std::filesystem::weakly_canonical(ResolvePortName(b), otherEc) == canonical &&
         !otherEc;
}

// Device paths, by-id names and tcp:HOST:PORT.
std::unique_ptr<SerialPort> OpenDevicePort(const std::string& device, OpenError* error) {
  return OpenPortByName(device, error);
}

}  // namespace mivo
