/*
 * Sends a short text down the serial line at a fixed rate and shows what was waiting there. The
 * model records the link's rate when the dialog opens; SENT moves the port to the test rate,
 * writes, reads once and fills the fields and the status line; closing puts the recorded rate
 * back. The port and the transfer buffer belong to ProgramState, which must outlive the model.
 */
#include "dialogs/free_test_dialog.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "app/connection.h"
#include "app/jobs.h"
#include "app/program_state.h"
#include "dialogs/dialog_texts.h"
#include "dialogs/port_rows.h"

namespace mivo {
namespace {

// The sign that the text went (or why it did not), and what was waiting.
std::string FreeTestStatus(ProgramState& state, size_t typed, uint32_t written, uint32_t got) {
  SerialPort* port = state.portHandle.get();
  const std::string name = CurrentPortName(state);
  if (!port) return texts::kFreeTestNoPort;
  // Asked before the counts are compared, since a lost line can also cut a write short and is the
  // better reason to give.
  if (port->LineGone()) return fmt::format(texts::kFreeTestLineGone, name);
  if (written < typed) return fmt::format(texts::kFreeTestCutShort, written, typed, name);
  const uint32_t rate = port->GetBaudRate();
  std::string line = written == 1 ? fmt::format(texts::kFreeTestOneSent, name, rate)
                                  : fmt::format(texts::kFreeTestSent, written, name, rate);
  line += got > 0 ? fmt::format(texts::kFreeTestReply, got) : std::string(texts::kFreeTestNoReply);
  return line;
}

}  // namespace

FreeTestDialogModel OpenFreeTestDialog(ProgramState& state) {
  FreeTestDialogModel model;
  model.caption = ChangePortCaption(state);
  model.portRows = PortRows();
  model.state = &state;
  model.rateAtOpen = GetBaudRate(state.portHandle.get());
  return model;
}

void CloseFreeTestDialog(FreeTestDialogModel& model) {
  SerialPort* port = model.state->portHandle.get();
  // A recorded rate of 0 leaves the port as it is.
  if (port && model.rateAtOpen != 0 && port->GetBaudRate() != model.rateAtOpen) {
    port->SetBaudRate(model.rateAtOpen);
  }
}

void FreeTestSent(FreeTestDialogModel& model, const std::string& typed) {
  ProgramState& state = *model.state;
  SerialPort* port = state.portHandle.get();
  SetBaudRate(port, kFreeTestBaudRate);
  const std::string sent = CutText(typed, kFreeTestMaxCharacters);
  const uint32_t written = PortWrite(port, reinterpret_cast<const uint8_t*>(sent.data()),
                                     static_cast<uint32_t>(sent.size()));
  uint32_t waiting = 0;
  if (port) {
    port->DrainOutput();
    waiting = port->QueryStatus().queued;
    port->DrainOutput();
  }
  // Only what is already there: no wait for a reply.
  const uint32_t count = std::min<uint32_t>(waiting, kFreeTestMaxReply);
  const uint32_t got = PortRead(port, state.transferBuffer.data(), count);
  model.textField = sent;
  model.replyField.clear();
  for (uint32_t i = 0; i < got; ++i) {
    const uint8_t byte = state.transferBuffer[i];
    // Only 0x20 to 0x7E pass unchanged: the bytes 0x41 0x0D 0x0A show as "A..".
    model.replyField.push_back(byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.');
  }
  // The status is judged by the length of the cut text, so characters beyond the field's limit do
  // not count as unsent.
  model.statusLine = FreeTestStatus(state, sent.size(), written, got);
}

}  // namespace mivo
