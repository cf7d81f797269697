#include "dialogs/serial_port_dialog.h"

#include <cstdio>

#include "app/program_state.h"
#include "app/ui.h"
#include "dialogs/dialog_texts.h"
#include "dialogs/port_rows.h"

namespace mivo {

std::vector<std::string> PortRows() {
  std::vector<std::string> rows;
  for (int port = 1; port <= 5; ++port) {
    char text[16];
    std::snprintf(text, sizeof text, texts::kPortRow, port);
    rows.emplace_back(text);
  }
  return rows;
}

std::string ChangePortCaption(const ProgramState& state) {
  char text[64];
  std::snprintf(text, sizeof text, texts::kChangePortCaption,
                static_cast<int>(state.currentPortIndex + 1));
  return text;
}

SerialPortDialogModel OpenSerialPortDialog(ProgramState& state, Ui& ui) {
  SerialPortDialogModel model;
  model.caption = ChangePortCaption(state);
  model.portRows = PortRows();
  for (unsigned index = 0; index < model.portRows.size(); ++index) model.rowPorts.push_back(index);
  // A USB adapter often gets a number above 5: every port is offered.
  for (const SystemPort& port : OtherPorts(state)) {
    model.portRows.push_back(port.description.empty() ? port.name
                                                      : port.name + " (" + port.description + ")");
    model.rowPorts.push_back(PortIndexOf(state, port.name));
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
  if (state.chosenPortIndex == state.currentPortIndex) return;
  // The new port opens before the old one closes: when it does not, the link
  // stays as it was, at the rate the Amiga was moved to, and nothing has to
  // be opened again (which another program may have taken meanwhile).
  std::unique_ptr<SerialPort> chosen = OpenPortAt(state, state.chosenPortIndex);
  if (!chosen) {
    model.ui->ShowMessage(texts::kInvalidPort, texts::kPortCaption, MessageIcon::kNone);
    return;
  }
  // The context must not keep pointing at the port being closed.
  state.context.port = nullptr;
  state.portHandle = std::move(chosen);
  state.currentPortIndex = state.chosenPortIndex;
  state.context.port = state.portHandle.get();
}

}  // namespace mivo
