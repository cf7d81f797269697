// What the Serial port and the free test dialogs share: the five port rows
// and the caption naming the current port.
#pragma once

#include <string>
#include <vector>

namespace mivo {

struct ProgramState;

// "COM 1" .. "COM 5"; row i stands for the port of index i.
std::vector<std::string> PortRows();
// "Change Port (Current:COM%d)" with currentPortIndex + 1.
std::string ChangePortCaption(const ProgramState& state);

}  // namespace mivo
