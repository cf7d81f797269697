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
// the old one, open all along and at its rate, after "Invalid Port, sorry."
// and why that port did not open, shown through the Ui. Without a port open,
// the current port's own row opens it again. The view closes the dialog
// afterwards. Cancel: the view just closes it.
void SerialPortDialogOk(SerialPortDialogModel& model, int selectedRow);

}  // namespace mivo
