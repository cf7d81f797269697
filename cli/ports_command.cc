/*
 * Prints the serial ports of this PC without opening one. Run picks the variant for the platform:
 * Windows ports are shown under their own names, while elsewhere the entries of the port table are
 * numbered as COM ports by position. Both variants share ShowUsb, and an empty list is reported as
 * a message with kExitOk, not as a failure.
 */
#include "cli/cli_texts.h"
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "serial/port_list.h"

namespace mivo::cli {
namespace {

class PortsCommand final : public Command {
 public:
  const char* Name() const override { return "ports"; }
  const char* Description() const override { return texts::kPortsHelp; }
  bool NeedsPort() const override { return false; }
  void Configure(CLI::App& command) override {
    // For tests: a folder of fake devices standing for / (its dev/ and sys/).
    command.add_option("--root", root_)->group("");
  }
  int Run(Session*, Io& io) override {
#ifdef _WIN32
    return ShowComPorts(io);
#else
    return ShowDevices(io);
#endif
  }

 private:
#ifdef _WIN32
  // The COM ports Windows has, each with its state, the name Device Manager
  // shows and the USB adapter.
  static int ShowComPorts(Io& io) {
    const std::vector<PortInfo> rows = DescribeComPorts();
    if (rows.empty()) {
      io.out << texts::kNoSerialDevices << "\n";
      return kExitOk;
    }
    bool aboveCom5 = false;
    for (const PortInfo& row : rows) {
      io.out << row.path << "  " << (row.device.empty() ? "-" : row.device) << "  "
             << PortStateText(row) << "\n";
      if (!row.friendlyName.empty()) io.out << "      name   " << row.friendlyName << "\n";
      ShowUsb(io, row);
      // Once true it stays true, so the note after the loop appears at most once: COM3 and COM7
      // bring it, COM5 alone does not.
      aboveCom5 = aboveCom5 || ComNumber(row.path) > 5;
    }
    if (aboveCom5) io.out << texts::kAboveCom5 << "\n";
    return kExitOk;
  }
#else
  int ShowDevices(Io& io) const {
    const PortTable table = PortTableUnder(root_);
    if (table.empty()) {
      io.out << texts::kNoSerialDevices << "\n";
      return kExitOk;
    }
    const auto rows = DescribePorts(table, root_);
    for (size_t i = 0; i < rows.size(); ++i) {
      const PortInfo& row = rows[i];
      // The number is the index plus one, so the first entry of the table is COM1 whatever its
      // device is called.
      io.out << "COM" << i + 1 << "  " << row.device << "  " << PortStateText(row) << "\n";
      if (!row.byId.empty()) io.out << "      by-id  " << row.byId << "\n";
      ShowUsb(io, row);
    }
    // Table entries without a described row are still named, on one line: with 7 entries and 5
    // rows, those at index 5 and 6 follow.
    if (table.size() > rows.size()) {
      io.out << texts::kBeyondCom5;
      for (size_t i = rows.size(); i < table.size(); ++i) {
        // Cuts the root off again: under --root /tmp/r, /tmp/r/dev/ttyS0 is shown as /dev/ttyS0.
        // This needs every entry to begin with root_; without the option root_ is empty and
        // nothing is cut.
        io.out << " " << table[i].substr(root_.size());
      }
      io.out << "\n";
    }
    return kExitOk;
  }
#endif

  static void ShowUsb(Io& io, const PortInfo& row) {
    // Without a vendor ID there is no USB line at all, whereas an empty maker or product is just
    // left out of it.
    if (row.usbVendorId.empty()) return;
    io.out << "      usb    " << row.usbVendorId << ":" << row.usbProductId;
    for (const std::string* name : {&row.usbMaker, &row.usbProduct}) {
      if (!name->empty()) io.out << " " << *name;
    }
    io.out << "\n";
  }

  std::string root_;
};

}  // namespace

std::unique_ptr<Command> MakePortsCommand() { return std::make_unique<PortsCommand>(); }

}  // namespace mivo::cli
