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
  model.state = &state;
  model.ui = &ui;
  return model;
}

void SerialPortDialogOk(SerialPortDialogModel& model, int selectedRow) {
  ProgramState& state = *model.state;
  if (selectedRow >= 0 && static_cast<size_t>(selectedRow) < model.portRows.size()) {
    state.chosenPortIndex = static_cast<unsigned>(selectedRow);
  }
  if (state.chosenPortIndex == state.currentPortIndex) return;
  // The context must not keep pointing at the port being closed.
  state.context.port = nullptr;
  state.portHandle.reset();
  state.portHandle = OpenPortAt(state, state.chosenPortIndex);
  if (state.portHandle) {
    state.currentPortIndex = state.chosenPortIndex;
  } else {
    state.portHandle = OpenPortAt(state, state.currentPortIndex);
    model.ui->ShowMessage(texts::kInvalidPort, texts::kPortCaption, MessageIcon::kNone);
  }
  state.context.port = state.portHandle.get();
}

}  // namespace mivo
