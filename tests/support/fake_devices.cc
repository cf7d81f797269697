/*
 * Builds a device tree piece by piece under one temporary root, creating parent folders as needed.
 * Its pieces are tied together only by device name and symbolic links, so a test may add them in
 * any order; a link can point to a name that is added later.
 */
#include "tests/support/fake_devices.h"

#include <filesystem>
#include <fstream>

namespace mivo::testing {

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text << "\n";
}

}  // namespace

std::string FakeDevices::AddDevice(const std::string& name) {
  // The pair stays in ptys_, which keeps its master open, so the slave can be opened for as long
  // as this object lives.
  ptys_.push_back(std::make_unique<PtyPair>());
  AddDeviceTo(name, ptys_.back()->slavePath());
  return ptys_.back()->slavePath();
}

void FakeDevices::AddDeviceTo(const std::string& name, const std::string& target) {
  fs::create_directories(root() + "/dev");
  fs::create_symlink(target, root() + "/dev/" + name);
}

void FakeDevices::SetUartType(const std::string& name, int type) {
  Write(root() + "/sys/class/tty/" + name + "/type", std::to_string(type));
}

void FakeDevices::MakeUsb(const std::string& name, const std::string& vendor,
                          const std::string& product, const std::string& maker,
                          const std::string& productName) {
  // sys/devices/usbN/N-1 is the USB device, N-1:1.0 its interface, and the
  // tty's "device" leads into the interface, as for a real adapter.
  const std::string bus = "usb" + std::to_string(++usbCount_);
  // Only the bus number grows, so a second adapter lands in sys/devices/usb2/1-1.
  const fs::path usb = fs::path(root()) / "sys/devices" / bus / "1-1";
  const fs::path port = usb / "1-1:1.0" / name;
  fs::create_directories(port);
  Write(usb / "idVendor", vendor);
  Write(usb / "idProduct", product);
  // An empty name leaves its file out altogether.
  if (!maker.empty()) Write(usb / "manufacturer", maker);
  if (!productName.empty()) Write(usb / "product", productName);
  const fs::path tty = fs::path(root()) / "sys/class/tty" / name;
  fs::create_directories(tty);
  // Relative to sys/class/tty/NAME, three steps up reach sys, so the link stays inside the fake
  // root.
  fs::create_directory_symlink("../../../devices/" + bus + "/1-1/1-1:1.0/" + name, tty / "device");
}

void FakeDevices::AddById(const std::string& id, const std::string& name) {
  const fs::path folder = fs::path(root()) / "dev/serial/by-id";
  fs::create_directories(folder);
  fs::create_symlink("../../" + name, folder / id);
}

}  // namespace mivo::testing
