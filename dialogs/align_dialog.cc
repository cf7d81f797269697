/*
 * Holds the Align dialog's steps apart from any window. A model is opened with defaults, the two
 * choosers fill in its paths, and OK reads the alignment, checks it and runs the aligner on those
 * paths. OK shows nothing itself: it returns the messages in an outcome, which ShowAlignOutcome
 * then puts on the screen.
 */
#include "dialogs/align_dialog.h"

#include "align/align_texts.h"
#include "align/aligner.h"
#include "dialogs/dialog_texts.h"
#include "dialogs/edit_field.h"

namespace mivo {
namespace {

DialogMessage Error(const char* text) {
  return {text, texts::kDialogErrorCaption, MessageIcon::kError};
}

}  // namespace

AlignDialogModel OpenAlignDialog() {
  AlignDialogModel model;
  model.alignment = static_cast<int32_t>(kDefaultAlignment);
  return model;
}

std::string AlignmentFieldText(const AlignDialogModel& model) {
  return std::to_string(model.alignment);
}

bool ChooseAlignSource(AlignDialogModel& model, Ui& ui) {
  std::optional<std::string> path = ui.ChooseOpenFile(FileKind::kAny);
  // A cancelled chooser returns before the assignment, which is what keeps the earlier path.
  if (!path) return false;
  model.sourcePath = *path;
  return true;
}

bool ChooseAlignDestination(AlignDialogModel& model, Ui& ui) {
  std::optional<std::string> path = ui.ChooseSaveFile(FileKind::kAny, "", "");
  if (!path) return false;
  model.destPath = *path;
  return true;
}

AlignOkOutcome AlignDialogOk(AlignDialogModel& model, const std::string& alignmentField) {
  AlignOkOutcome outcome;
  // Stored before the checks, so the model holds the number read even when it is refused.
  model.alignment = ReadEditFieldNumber(alignmentField, kAlignFieldCharacters);
  // 6 leaves 2 and -6 leaves -2, so both stop here with the result still kNotRun; -4 leaves 0 and
  // goes on to the range check, where it becomes 4294967292.
  if (model.alignment % 4 != 0) {  // negative values too
    outcome.message = Error(texts::kMustBe4Multiple);
    return outcome;
  }
  // As unsigned every negative value lies above the limit.
  if (static_cast<uint32_t>(model.alignment) > kMaxDialogAlignment) {
    outcome.message = Error(texts::kInvalidAlignValue);
    return outcome;
  }
  const AlignFileResult aligned =
      AlignExecutable(model.sourcePath, model.destPath, static_cast<uint32_t>(model.alignment));
  outcome.result = aligned.result;
  // The aligner's text is kept apart from the dialog's own, so a failure can show two boxes: the
  // reason, then the general message.
  if (!aligned.message.empty()) {
    outcome.alignerMessage =
        DialogMessage{aligned.message, texts::kAlignErrorCaption, MessageIcon::kError};
  }
  outcome.message =
      aligned.result == Outcome::kComplete
          ? DialogMessage{texts::kAlignDone, texts::kAlignSuccessCaption, MessageIcon::kNone}
          : Error(texts::kAlignFailed);
  return outcome;
}

// The dialog's own message is shown in every case, the aligner's only when it gave one.
void ShowAlignOutcome(const AlignOkOutcome& outcome, Ui& ui) {
  if (outcome.alignerMessage) {
    ui.ShowMessage(outcome.alignerMessage->text, outcome.alignerMessage->caption,
                   outcome.alignerMessage->icon);
  }
  ui.ShowMessage(outcome.message.text, outcome.message.caption, outcome.message.icon);
}

}  // namespace mivo
