// The Align dialog (110) without its window: what it shows when it opens,
// what its "..." buttons keep and what OK does, so that a view only shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "app/ui.h"
#include "link/outcome.h"

namespace mivo {

// Field 1012 is read up to this many characters.
inline constexpr size_t kAlignFieldCharacters = 7;
inline constexpr uint32_t kMaxDialogAlignment = 8192;

struct DialogMessage {
  std::string text;
  std::string caption;
  MessageIcon icon = MessageIcon::kNone;
};

struct AlignDialogModel {
  // Only the paths the choosers gave; text typed into fields 1009 and 1010 is
  // not read.
  std::string sourcePath;
  std::string destPath;
  int32_t alignment = 0;
};

// Each opening starts afresh: empty paths, the alignment 200.
AlignDialogModel OpenAlignDialog();

// What field 1012 shows.
std::string AlignmentFieldText(const AlignDialogModel& model);

// The "..." buttons (1008, 1011): true when a file was chosen and the field
// beside the button shows it; a cancelled chooser keeps the previous path.
bool ChooseAlignSource(AlignDialogModel& model, Ui& ui);
bool ChooseAlignDestination(AlignDialogModel& model, Ui& ui);

struct AlignOkOutcome {
  std::optional<DialogMessage> alignerMessage;  // shown first, when the aligner has one
  DialogMessage message;                        // then the dialog's own
  Outcome result = Outcome::kNotRun;            // the aligner's result
};

// OK (button 1) with the text of field 1012. The dialog closes afterwards,
// whatever the outcome.
AlignOkOutcome AlignDialogOk(AlignDialogModel& model, const std::string& alignmentField);

// Shows an outcome's messages in order, without an owner window.
void ShowAlignOutcome(const AlignOkOutcome& outcome, Ui& ui);

}  // namespace mivo
