// COM1 to COM5 as this machine has them: for each the device, its stable
// name, the USB adapter behind it and whether it can be opened now. The
// table that --port's default and the Serial port dialog work from.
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
  OpenError open;      // kNone: it opened, so it is free
  std::string holder;  // busy: "minicom (pid 1234)" when the holder can be seen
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

}  // namespace mivo
