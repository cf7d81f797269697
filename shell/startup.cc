#include "shell/startup.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include "app/app_texts.h"
#include "app/connection.h"
#include "link/baud_rate_choices.h"
#include "link/command_words.h"
#include "shell/shell_texts.h"

namespace mivo {
namespace {

// Standard rates of a serial line, for the raw streams to a shell's TYPE.
constexpr std::array<uint32_t, 11> kStandardRates = {300,   600,   1200,  2400,  4800,  9600,
                                                     14400, 19200, 38400, 57600, 115200};

}  // namespace

std::string CheckBaudRate(uint32_t rate) {
  const auto taken = [rate](const auto& rates) {
    return std::find(rates.begin(), rates.end(), rate) != rates.end();
  };
  if (taken(kBaudRateChoices) || taken(kStandardRates)) return {};
  return fmt::format(texts::kBaudRateNotTaken, rate);
}

std::string CheckBaudRate(const std::string& typed, uint32_t* rate) {
  const bool digits =
      !typed.empty() && typed.size() <= 9 &&
      std::all_of(typed.begin(), typed.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) return fmt::format(texts::kBaudRateNotTaken, "\"" + typed + "\"");
  const auto value = static_cast<uint32_t>(std::stoul(typed));
  std::string why = CheckBaudRate(value);
  if (why.empty() && rate) *rate = value;
  return why;
}

PortOpening OpenProgramPort(ProgramState& state, const PortOptions& options,
                            std::unique_ptr<DemoAmiga>* demo) {
  PortOpening opening;
  opening.baud = options.baud;
  const bool named = options.demo || !options.device.empty();
  unsigned namedIndex = 0;  // where --port's device stands in the table
  if (options.demo) {
    std::unique_ptr<DemoAmiga> amiga = StartDemoAmiga(options.baud, &opening.error);
    if (!amiga) {
      opening.demoFailed = true;
      LoadContext(state);
      return opening;
    }
    // The simulated Amiga plays COM1; the machine's other ports stay
    // choosable in Serial...., Windows' COM numbers at their own rows.
    const PortTable machine = options.table ? *options.table : DefaultPortTable();
    state.portTable = {texts::kDemoPortName};
    for (size_t i = 0; i < machine.size(); ++i) {
      if (i == 0 && SameDevice(machine[0], "COM1")) continue;
      state.portTable.push_back(machine[i]);
    }
    DemoAmiga* line = amiga.get();
    state.demoPort = [line] { return line->OpenPort(); };
    if (demo) *demo = std::move(amiga);
  } else {
    const PortTable machine = options.table ? *options.table : DefaultPortTable();
    state.portTable = named ? PortTableWith(options.device, machine, &namedIndex) : machine;
    if (options.systemPorts) {
      state.systemPorts = [ports = *options.systemPorts] { return ports; };
    } else if (!options.table) {
      state.systemPorts = SystemPorts;
    }
  }

  OpenError error;
  unsigned failedIndex = 0;
  if (named) {
    state.currentPortIndex = namedIndex;
    failedIndex = namedIndex;
    state.portHandle = OpenPortAt(state, namedIndex, &error);
  } else {
    opening.scanned = true;
    OpenFirstPort(state, &error, &opening.scanErrors);
    // The reason to tell: the last port that is there but did not open (busy,
    // permission denied), else the last one with a device at all.
    bool found = false;
    for (bool present : {true, false}) {
      for (size_t i = std::min(opening.scanErrors.size(), state.portTable.size()); i-- > 0;) {
        if (present && opening.scanErrors[i].failure == OpenFailure::kNoSuchDevice) continue;
        failedIndex = static_cast<unsigned>(i);
        error = opening.scanErrors[i];
        found = true;
        break;
      }
      if (found) break;
    }
  }
  opening.opened = state.portHandle != nullptr;
  if (!opening.opened) {
    state.portError = error;
    state.portErrorIndex = failedIndex;
    const std::string device =
        failedIndex < state.portTable.size() ? state.portTable[failedIndex] : std::string();
    opening.error =
        device.empty() ? error.message : device + ": " + PortTroubleText(state, failedIndex, error);
  }
  if (opening.opened && options.baud != 0) {
    if (state.portHandle->SetBaudRate(options.baud)) {
      state.settings.baudRate = options.baud;
    } else {
      opening.rateRefused = true;
    }
  }
  LoadContext(state);
  return opening;
}

// The demo failure is tested first because it also leaves `scanned` false and would otherwise be
// reported as a serial port that cannot be opened. Empty when the port is open, even if its rate
// was refused.
std::string StartupFailureText(const PortOpening& opening) {
  if (opening.demoFailed) return texts::kCannotStartDemo + opening.error;
  if (opening.opened) return {};
  if (!opening.scanned) return texts::kCannotOpenPort + opening.error;
  std::string text = texts::kNoSerialPort;
  if (!opening.error.empty()) text += " (" + opening.error + ")";
  return text;
}

std::string RateRefusedText(const PortOpening& opening) {
  if (!opening.rateRefused) return {};
  return fmt::format(texts::kCannotSetRate, opening.baud);
}

namespace {

// One line for each port of the scan that did not open and has a device.
std::string ScanTrouble(const ProgramState& state, const PortOpening& opening) {
  // Every line begins with its newline, so the result can be appended directly to a heading, and
  // an empty result adds nothing.
  std::string lines;
  for (size_t i = 0; i < opening.scanErrors.size() && i < state.portTable.size(); ++i) {
    const auto index = static_cast<unsigned>(i);
    // Appended piece by piece: GCC 12 at -O3 warns of an overlap in "\n" + text.
    lines += '\n';
    lines += PortName(state, index);
    lines += ": ";
    lines += PortTroubleText(state, index, opening.scanErrors[i]);
  }
  return lines;
}

}  // namespace

std::string OtherPortsText(const std::vector<SystemPort>& others) {
  std::string names;
  for (const SystemPort& port : others) {
    if (!names.empty()) names += ", ";
    names += port.name;
    if (!port.description.empty()) names += " (" + port.description + ")";
  }
  return fmt::format(texts::kOtherPorts, names, others.empty() ? "" : others.front().name);
}

void ShowStartupNotices(ProgramState& state, const PortOpening& opening, Ui& ui,
                        std::ostream& out) {
  const std::vector<SystemPort> others =
      opening.scanned ? OtherPorts(state) : std::vector<SystemPort>{};
  if (opening.opened) {
    if (opening.scanned && state.currentPortIndex > 0) {
      const std::string notice = fmt::format(texts::kPortNotice, state.currentPortIndex + 1);
      const std::string on = fmt::format(texts::kLinkIsOn, CurrentPortName(state));
      const std::string before = ScanTrouble(state, opening);
      ui.ShowMessage(notice + "\n\n" + on +
                         (before.empty() ? "" : std::string(" ") + texts::kPortsBefore + before),
                     texts::kStartupCaption, MessageIcon::kNone);
    }
    if (opening.rateRefused) {
      ui.ShowMessage(RateRefusedText(opening), texts::kStartupCaption, MessageIcon::kError);
    }
    // A port of COM1 to COM5 opened, but another may be the Amiga's: ask it.
    // The window is up meanwhile; the notice follows the probe's end.
    if (!others.empty()) {
      auto answered = std::make_shared<bool>(false);
      PrepareContext(state);
      StartPortWork(
          state, [&state, answered] { *answered = ProbeConnection(state.context); },
          [&state, &ui, answered, others] {
            if (*answered) return;
            ui.ShowMessage(fmt::format(texts::kNoAnswerOnPort, state.currentPortIndex + 1) + " " +
                               OtherPortsText(others),
                           texts::kStartupCaption, MessageIcon::kNone);
          });
    }
    return;
  }
  if (!opening.scanned) {
    // The port asked for by name is missing or busy: the window opens all the
    // same, and says why and the ways on (Serial...., --demo).
    std::string why = StartupFailureText(opening);
    if (!why.empty()) why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
    ui.ShowMessage(why + ".\n\n" + texts::kStartupWhatToDo, texts::kStartupCaption,
                   MessageIcon::kError);
    return;
  }
  out << texts::kNoSerialPortStdout;
  out.flush();
  const std::string trouble = ScanTrouble(state, opening);
  std::string notice = std::string(texts::kNoSerialPort) + "\n" +
                       (trouble.empty() ? std::string("\n") + texts::kNoDeviceFound : trouble);
  if (!others.empty()) notice += "\n\n" + OtherPortsText(others);
  ui.ShowMessage(notice + "\n\n" + texts::kStartupWhatToDo, texts::kStartupCaption,
                 MessageIcon::kNone);
}

}  // namespace mivo
