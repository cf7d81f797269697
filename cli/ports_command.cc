#include "cli/cli_texts.h"
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "serial/port_list.h"

namespace mivo::cli {
namespace {

class PortsCommand final : public Command {
 public:
  const char* Name() const override { return "ports"; }
  const char* Description() const override {
    return "show the serial devices mivo takes as COM1 to COM5, and whether each can be "
           "opened now";
  }
  bool NeedsPort() const override { return false; }
  void Configure(CLI::App& command) override {
    // For tests: a folder of fake devices standing for / (its dev/ and sys/).
    command.add_option("--root", root_)->group("");
  }
  int Run(Session*, Io& io) override {
    const PortTable table = PortTableUnder(root_);
    if (table.empty()) {
      io.out << texts::kNoSerialDevices << "\n";
      return kExitOk;
    }
    const auto rows = DescribePorts(table, root_);
    for (size_t i = 0; i < rows.size(); ++i) {
      const PortInfo& row = rows[i];
      io.out << "COM" << i + 1 << "  " << row.device << "  " << PortStateText(row) << "\n";
      if (!row.byId.empty()) io.out << "      by-id  " << row.byId << "\n";
      if (!row.usbVendorId.empty()) {
        io.out << "      usb    " << row.usbVendorId << ":" << row.usbProductId;
        for (const std::string* name : {&row.usbMaker, &row.usbProduct}) {
          if (!name->empty()) io.out << " " << *name;
        }
        io.out << "\n";
      }
    }
    if (table.size() > rows.size()) {
      io.out << texts::kBeyondCom5;
      for (size_t i = rows.size(); i < table.size(); ++i) {
        io.out << " " << table[i].substr(root_.size());
      }
      io.out << "\n";
    }
    return kExitOk;
  }

 private:
  std::string root_;
};

}  // namespace

std::unique_ptr<Command> MakePortsCommand() { return std::make_unique<PortsCommand>(); }

}  // namespace mivo::cli
