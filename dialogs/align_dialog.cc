#include "dialogs/align_dialog.h"

#include <fmt/format.h>

#include "align/align_texts.h"
#include "align/aligner.h"
#include "dialogs/dialog_texts.h"
#include "dialogs/edit_field.h"
#include "files/local_file.h"

namespace mivo {
namespace {

DialogMessage Error(const char* text) {
  return {text, texts::kDialogErrorCaption, MessageIcon::kError};
}

// "Failed !", then why.
DialogMessage Failed(const std::string& why) {
  return {std::string(texts::kAlignFailed) + "\n\n" + why, texts::kDialogErrorCaption,
          MessageIcon::kError};
}

// A path as typed: without the blanks around it.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Why the aligner cannot start with these paths, or empty.
std::string WhyNot(const AlignDialogModel& model) {
  if (model.sourcePath.empty()) return texts::kAlignNoSource;
  if (model.destPath.empty()) return texts::kAlignNoDest;
  std::string why;
  if (!LocalFile::OpenForReading(model.sourcePath, &why)) return why;
  if (model.alignment == 0) return texts::kAlignZero;
  return {};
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
  model.alignment = ReadEditFieldNumber(alignmentField, kAlignFieldCharacters);
  if (model.alignment % 4 != 0) {  // negative values too
    outcome.message = Error(texts::kMustBe4Multiple);
    return outcome;
  }
  // As unsigned every negative value lies above the limit.
  if (static_cast<uint32_t>(model.alignment) > kMaxDialogAlignment) {
    outcome.message = Error(texts::kInvalidAlignValue);
    return outcome;
  }
  if (const std::string why = WhyNot(model); !why.empty()) {
    outcome.result = Outcome::kFailed;
    outcome.message = Failed(why);
    return outcome;
  }
  const AlignFileResult aligned =
      AlignExecutable(model.sourcePath, model.destPath, static_cast<uint32_t>(model.alignment));
  outcome.result = aligned.result;
  if (!aligned.message.empty()) {
    outcome.alignerMessage =
        DialogMessage{aligned.message, texts::kAlignErrorCaption, MessageIcon::kError};
  }
  if (aligned.result == Outcome::kComplete) {
    outcome.message = {texts::kAlignDone, texts::kAlignSuccessCaption, MessageIcon::kNone};
  } else if (!aligned.message.empty()) {
    outcome.message = Error(texts::kAlignFailed);  // the aligner's own box said why
  } else {
    outcome.message = Failed(fmt::format(texts::kAlignNotWritten, model.destPath));
  }
  return outcome;
}

AlignOkOutcome AlignDialogOk(AlignDialogModel& model, const std::string& alignmentField,
                             const std::string& sourceField, const std::string& destField) {
  model.sourcePath = Trimmed(sourceField);
  model.destPath = Trimmed(destField);
  return AlignDialogOk(model, alignmentField);
}

void ShowAlignOutcome(const AlignOkOutcome& outcome, Ui& ui) {
  if (outcome.alignerMessage) {
    ui.ShowMessage(outcome.alignerMessage->text, outcome.alignerMessage->caption,
                   outcome.alignerMessage->icon);
  }
  ui.ShowMessage(outcome.message.text, outcome.message.caption, outcome.message.icon);
}

}  // namespace mivo
