#include <dirent.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "serial/open_port.h"
#include "serial/port_list.h"
#include "serial/serial_texts.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;

// What a path finally names: the device node behind its symbolic links.
std::string Canonical(const std::string& path) {
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  return ec ? std::string() : real.string();
}

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The name under /dev/serial/by-id that leads to the same device, if any.
std::string StableName(const std::string& root, const std::string& real) {
  const fs::path folder = root + "/dev/serial/by-id";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (Canonical(entry.path().string()) == real)
      return "/dev/serial/by-id/" + entry.path().filename().string();
  }
  return {};
}

// The USB device above the tty in sysfs: the first folder up from the tty's
// "device" that has an idVendor.
void ReadUsb(const std::string& root, const std::string& name, PortInfo& info) {
  std::string at = Canonical(root + "/sys/class/tty/" + name + "/device");
  const std::string sys = Canonical(root + "/sys");
  for (int up = 0; up < 6 && !at.empty() && at.size() > sys.size(); ++up) {
    const fs::path folder = at;
    if (fs::exists(folder / "idVendor")) {
      info.usbVendorId = FirstLine(folder / "idVendor");
      info.usbProductId = FirstLine(folder / "idProduct");
      info.usbMaker = FirstLine(folder / "manufacturer");
      info.usbProduct = FirstLine(folder / "product");
      return;
    }
    at = folder.parent_path().string();
  }
}

// The process that holds the advisory lock mivo takes on `real`, from
// /proc/locks ("1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF"), or empty.
// It names the mount serving in the background, not a process that merely
// has the device open, such as the shell a mount was started from.
std::string LockHolder(const std::string& real) {
  struct stat st {};
  if (stat(real.c_str(), &st) != 0) return {};
  const std::string wanted = fmt::format("{:02x}:{:02x}:{}", major(st.st_dev), minor(st.st_dev),
                                         static_cast<unsigned long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream words(line);
    std::string number, kind, mode, access, pid, inode;
    if (!(words >> number >> kind >> mode >> access >> pid >> inode)) continue;
    if (kind != "FLOCK" || inode != wanted) continue;
    const std::string comm = FirstLine(fs::path("/proc") / pid / "comm");
    if (!comm.empty()) return comm + " (pid " + pid + ")";
  }
  return {};
}

// The process that has `real` open, as "NAME (pid N)", or empty where no
// holder can be seen (another user's processes are not ours to look into).
// The holder of mivo's lock comes first.
std::string Holder(const std::string& real) {
  if (std::string locker = LockHolder(real); !locker.empty()) return locker;
  std::error_code ec;
  for (const auto& process : fs::directory_iterator("/proc", ec)) {
    const std::string pid = process.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code fdEc;
    for (const auto& fd : fs::directory_iterator(process.path() / "fd", fdEc)) {
      std::error_code linkEc;
      if (fs::read_symlink(fd.path(), linkEc) == real && !linkEc) {
        return FirstLine(process.path() / "comm") + " (pid " + pid + ")";
      }
    }
  }
  return {};
}

}  // namespace

OpenError ProbeByOpening(const std::string& path) {
  OpenError error;
  OpenPortByName(path, &error);  // closed again as it goes out of scope
  return error;
}

std::vector<PortInfo> DescribePorts(const PortTable& table, const std::string& root,
                                    const PortProbe& probe) {
  std::vector<PortInfo> rows;
  for (size_t i = 0; i < table.size() && i < kMaxPortIndex; ++i) {
    PortInfo info;
    info.path = table[i];
    info.device =
        !root.empty() && info.path.rfind(root, 0) == 0 ? info.path.substr(root.size()) : info.path;
    const std::string real = Canonical(info.path);
    if (!real.empty()) info.byId = StableName(root, real);
    ReadUsb(root, info.device.substr(info.device.rfind('/') + 1), info);
    info.open = probe(info.path);
    if (info.open.failure == OpenFailure::kBusy && !real.empty()) info.holder = Holder(real);
    rows.push_back(std::move(info));
  }
  return rows;
}

std::vector<SystemPort> SystemPorts() {
  std::vector<SystemPort> ports;
  for (const std::string& device : DefaultPortTable()) {
    PortInfo info;
    ReadUsb("", device.substr(device.rfind('/') + 1), info);
    ports.push_back({device, info.usbProduct});
  }
  return ports;
}

}  // namespace mivo
