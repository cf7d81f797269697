// A folder standing for / with fake serial devices in its dev/ and sys/: each
// device a symbolic link to a pseudo-terminal of its own, so that opening it
// really opens (or finds it busy), with USB adapters described in sysfs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/pty_pair.h"

namespace mivo::testing {

class FakeDevices {
 public:
  const std::string& root() const { return dir_.path(); }

  // dev/NAME, leading to a pseudo-terminal; gives the pty's own path.
  std::string AddDevice(const std::string& name);
  // dev/NAME leading to `target` (a file, a folder) instead of a pty.
  void AddDeviceTo(const std::string& name, const std::string& target);
  // sys/class/tty/NAME/type, as the kernel has it for on-board UARTs (0: none there).
  void SetUartType(const std::string& name, int type);
  // sys: NAME is a port of a USB adapter with these ids and names.
  void MakeUsb(const std::string& name, const std::string& vendor, const std::string& product,
               const std::string& maker, const std::string& productName);
  // dev/serial/by-id/ID leading to dev/NAME, as udev makes them.
  void AddById(const std::string& id, const std::string& name);

 private:
  TempDir dir_;
  std::vector<std::unique_ptr<PtyPair>> ptys_;
  int usbCount_ = 0;
};

}  // namespace mivo::testing
