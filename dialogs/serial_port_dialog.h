// The Serial port dialog (109) without its window.
#pragma once

#include <string>
#include <vector>

namespace mivo {

struct ProgramState;
class Ui;

// The view shows `caption` as the dialog's caption, the `portRows` with
// `currentRow` selected, OK and Cancel.
struct SerialPortDialogModel {
  std::string caption;  // "Change Port (Current:COM%d)"
  // "COM 1" .. "COM 5", each followed by its device and whether it is free
  // ("COM 2  /dev/ttyUSB0  free"), then a row for every other serial port the
  // machine has, by its name and what the system calls it: "COM7 (USB Serial
  // Port)".
  std::vector<std::string> portRows;
  // The index of the port table that each row stands for.
  std::vector<unsigned> rowPorts;
  // The row of the port the program is on (-1: none of the rows), selected
  // when the dialog opens: a drop-down list shows one row, and OK must take
  // the row it shows, never one chosen in an earlier opening.
  int currentRow = -1;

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
