#include "dialogs/serial_port_dialog.h"

#include <fmt/format.h>

#include "app/connection.h"
#include "app/program_state.h"
#include "app/ui.h"
#include "dialogs/dialog_texts.h"
#include "dialogs/port_rows.h"

namespace mivo {

std::vector<std::string> PortRows() {
  std::vector<std::string> rows;
  for (int port = 1; port <= 5; ++port) rows.push_back(fmt::format(texts::kPortRow, port));
  return rows;
}

std::string ChangePortCaption(const ProgramState& state) {
  return fmt::format(texts::kChangePortCaption, state.currentPortIndex + 1);
}

namespace {

// Where the link stays after a port that did not open.
std::string StaysText(const ProgramState& state) {
  if (!state.portHandle) return texts::kNoPortStays;
  return fmt::format(texts::kLinkStays, CurrentPortName(state), state.portHandle->GetBaudRate());
}

}  // namespace

SerialPortDialogModel OpenSerialPortDialog(ProgramState& state, Ui& ui) {
  SerialPortDialogModel model;
  model.caption = ChangePortCaption(state);
  model.portRows = PortRows();
  // Each with its device and whether it is free, as "mivo ports" shows them.
  const std::vector<std::string> details =
      PortDetails(state, static_cast<unsigned>(model.portRows.size()));
  for (size_t row = 0; row < model.portRows.size(); ++row) {
    model.portRows[row] += "  ";
    model.portRows[row] += details[row];
  }
  for (unsigned index = 0; index < model.portRows.size(); ++index) model.rowPorts.push_back(index);
  // A USB adapter often gets a number above 5: every port is offered.
  for (const SystemPort& port : OtherPorts(state)) {
    model.portRows.push_back(port.description.empty() ? port.name
                                                      : port.name + " (" + port.description + ")");
    model.rowPorts.push_back(PortIndexOf(state, port.name));
  }
  for (size_t row = 0; row < model.rowPorts.size(); ++row) {
    if (model.rowPorts[row] == state.currentPortIndex) model.currentRow = static_cast<int>(row);
  }
  model.state = &state;
  model.ui = &ui;
  return model;
}

void SerialPortDialogOk(SerialPortDialogModel& model, int selectedRow) {
  ProgramState& state = *model.state;
  if (selectedRow >= 0 && static_cast<size_t>(selectedRow) < model.rowPorts.size()) {
    state.chosenPortIndex = model.rowPorts[static_cast<size_t>(selectedRow)];
  }
  // The current port's own row opens it again (an adapter plugged back in
  // under the same name), at the rate it had.
  if (state.chosenPortIndex == state.currentPortIndex) {
    if (!ReopenPort(state)) {
      model.ui->ShowMessage(std::string(texts::kInvalidPort) + "\n\n" +
                                PortName(state, state.chosenPortIndex) + ": " +
                                PortTroubleText(state, state.chosenPortIndex, state.portError),
                            texts::kPortCaption, MessageIcon::kNone);
    }
    return;
  }
  // The new port opens before the old one closes: one that does not open
  // leaves the link where it was, at its rate.
  OpenError error;
  std::unique_ptr<SerialPort> port = OpenPortAt(state, state.chosenPortIndex, &error);
  if (!port) {
    model.ui->ShowMessage(
        std::string(texts::kInvalidPort) + "\n\n" + PortName(state, state.chosenPortIndex) + ": " +
            PortTroubleText(state, state.chosenPortIndex, error) + "\n" + StaysText(state),
        texts::kPortCaption, MessageIcon::kNone);
    return;
  }
  // The context must not keep pointing at the port being closed.
  state.context.port = nullptr;
  state.portHandle = std::move(port);
  state.currentPortIndex = state.chosenPortIndex;
  state.context.port = state.portHandle.get();
  state.portError = OpenError{};
  state.linkAnswer = LinkAnswer::kUnknown;
}

}  // namespace mivo
