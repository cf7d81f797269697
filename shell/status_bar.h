// What the main window's status bar shows: the port, its rate, whether the
// Amiga answered, and the Amiga path shown. Both windows show the same data;
// the Shell tells a view when it has changed (Shell::onStatusChanged).
#pragma once

#include <cstdint>
#include <string>

#include "app/program_state.h"

namespace mivo {

struct StatusBarInfo {
  std::string portName;   // "COM1", "COM3"
  std::string device;     // "/dev/ttyUSB0", "the simulated Amiga"; empty without a port
  uint32_t baudRate = 0;  // the rate the port is set to now; 0 without a port
  LinkAnswer link = LinkAnswer::kUnknown;
  std::string amigaPath;  // the Amiga path shown (its own bytes); empty: the volumes
  bool operator==(const StatusBarInfo&) const = default;
};

// The status bar as the program state has it now.
StatusBarInfo ReadStatusBar(const ProgramState& state);

// The parts in words, for a view that shows them in fields of their own:
// "COM1 /dev/ttyUSB0", "9600 baud", "connected", "DH0:Work" ("volumes" for an
// empty path). All UTF-8: the Amiga path is converted from its Latin-1.
std::string StatusPortText(const StatusBarInfo& info);
std::string StatusRateText(const StatusBarInfo& info);
std::string StatusLinkText(const StatusBarInfo& info);
std::string StatusPathText(const StatusBarInfo& info);
// All of it on one line, for a view with a single field.
std::string StatusBarText(const StatusBarInfo& info);

}  // namespace mivo
