// The Serial free test dialog (111) without its window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mivo {

struct ProgramState;

inline constexpr uint32_t kFreeTestBaudRate = 115200;
inline constexpr size_t kFreeTestMaxCharacters = 39;
inline constexpr size_t kFreeTestMaxReply = 40;

// The view shows `caption`, the port list (`portRows`, no selection; choosing
// a row does nothing), field 1007 with `textField`, field 1010 with
// `replyField` (read-only: what was waiting on the line after the last SENT,
// unprintable bytes as '.'), SENT, RECEIVE (does nothing), OK and Cancel
// (both just close the dialog, sending nothing).
struct FreeTestDialogModel {
  std::string caption;  // "Change Port (Current:COM%d)"
  std::vector<std::string> portRows;
  std::string textField;
  std::string replyField;
  // After SENT: how many bytes went out and how many were waiting, or why
  // nothing went (the view shows it under the fields; empty before SENT).
  std::string statusLine;
  uint32_t rateAtOpen = 0;  // the link's rate, for CloseFreeTestDialog

  ProgramState* state = nullptr;
};

FreeTestDialogModel OpenFreeTestDialog(ProgramState& state);

// SENT with the text of field 1007 as typed: the port goes to 115,200 baud
// (and stays there while the dialog is open), at most the first 39 characters go out, at most 40
// waiting bytes are read. Afterwards `textField` holds the text that went out
// (the view shows it back in field 1007), `replyField` the reply and
// `statusLine` what happened.
void FreeTestSent(FreeTestDialogModel& model, const std::string& typed);

// Once the dialog has closed (the shell calls it, whatever closed it): the
// port goes back to the rate it had when the dialog opened, so that the link
// works on as before.
void CloseFreeTestDialog(FreeTestDialogModel& model);

}  // namespace mivo
