// The Serial port dialog (109) without its window.
#pragma once

#include <string>
#include <vector>

namespace mivo {

struct ProgramState;
class Ui;

// The view shows `caption` as the dialog's caption, the five `portRows` with
// no row selected, OK and Cancel.
struct SerialPortDialogModel {
  std::string caption;                 // "Change Port (Current:COM%d)"
  std::vector<std::string> portRows;   // "COM 1" .. "COM 5"

  ProgramState* state = nullptr;
  Ui* ui = nullptr;
};

SerialPortDialogModel OpenSerialPortDialog(ProgramState& state, Ui& ui);

// OK with the selected row (-1 none): moves the link to that port, or keeps
// (reopens) the old one after "Invalid Port, sorry." shown through the Ui.
// The view closes the dialog afterwards. Cancel: the view just closes it.
void SerialPortDialogOk(SerialPortDialogModel& model, int selectedRow);

}  // namespace mivo
