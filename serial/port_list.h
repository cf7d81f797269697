// The serial ports as this machine has them: for each the device, its stable
// name or the system's name for it, the USB adapter behind it and whether it
// can be opened now. What "mivo ports" shows, and the ports the Serial port
// dialog and the start-up notice offer beyond COM1 to COM5.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "serial/open_error.h"
#include "serial/port_table.h"

namespace mivo {

struct PortInfo {
  std::string path;    // what to open (under the root given)
  std::string device;  // as the user knows it: "/dev/ttyUSB0"
  std::string byId;    // "/dev/serial/by-id/usb-FTDI_..." or empty
  // The USB adapter, where the device is one: "0403", "6001", "FTDI", "FT232R USB UART".
  std::string usbVendorId, usbProductId, usbMaker, usbProduct;
  std::string friendlyName;  // Windows: "USB Serial Port (COM7)", or empty
  OpenError open;            // kNone: it opened, so it is free
  std::string holder;        // busy: "minicom (pid 1234)" when the holder can be seen
};

// Tries to open `path` as a serial port and closes it again at once.
using PortProbe = std::function<OpenError(const std::string& path)>;
OpenError ProbeByOpening(const std::string& path);

// The serial devices under `root`, a folder standing for "/" (its dev/ and
// sys/; empty for this machine's own), in the order of DefaultPortTable.
PortTable PortTableUnder(const std::string& root);

// One row per device of `table` under `root`, up to COM5.
std::vector<PortInfo> DescribePorts(const PortTable& table, const std::string& root = "",
                                    const PortProbe& probe = ProbeByOpening);

// "free", "busy, held by minicom (pid 1234)", "permission denied; add your user..."
std::string PortStateText(const PortInfo& info);

// A serial port this machine has: the name it opens by ("COM7",
// "/dev/ttyUSB1") and what the system calls it ("USB Serial Port",
// "FT232R USB UART"), empty where it says nothing.
struct SystemPort {
  std::string name;
  std::string description;
  bool operator==(const SystemPort&) const = default;
};
// Every serial port of this machine: on Windows the COM ports in number
// order, elsewhere the devices of DefaultPortTable in its order. Opens none.
std::vector<SystemPort> SystemPorts();

#ifdef _WIN32
// The COM ports that Windows knows (its SERIALCOMM key and the Ports class of
// its devices), in number order: path and device "COM7", the friendly name,
// the USB adapter's vendor and product where the device is one, and the state
// `probe` finds (none without a probe).
std::vector<PortInfo> DescribeComPorts(const PortProbe& probe = ProbeByOpening);
// The number of a COM port's name ("COM7", "\\.\COM12", any case), 0 for
// any other name.
unsigned ComNumber(const std::string& name);
#endif

}  // namespace mivo
