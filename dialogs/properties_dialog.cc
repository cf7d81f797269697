/*
 * Turns the program's Settings into rows and field texts, and the user's answers into a
 * negotiation over the link. OK fills the TransferContext, then runs NegotiateParameters as port
 * work; Settings are written only by the function that runs at its end. Context, port and buffer
 * belong to ProgramState, which must outlive that work, while the model need not. A field without
 * digits reads as 0, and the checks here have to allow for that.
 */
#include "dialogs/properties_dialog.h"

#include <fmt/format.h>

#include <array>
#include <memory>
#include <string_view>

#include "app/program_state.h"
#include "app/ui.h"
#include "dialogs/dialog_texts.h"
#include "dialogs/edit_field.h"
#include "link/baud_rate_choices.h"
#include "link/negotiation.h"

namespace mivo {
namespace {

// A row number is an index into this table (row 1 is 2048), both when the dialog opens and when OK
// turns the row back into a length.
inline constexpr std::array<uint32_t, 3> kBufferLengthChoices = {1024, 2048, 4096};

template <typename Choices>
std::vector<std::string> Rows(const Choices& choices, fmt::format_string<uint32_t> row) {
  std::vector<std::string> rows;
  for (uint32_t value : choices) rows.push_back(fmt::vformat(row, fmt::make_format_args(value)));
  return rows;
}

// Gives -1 when the table lacks the value: a stored buffer length of 512 selects no row.
template <typename Choices>
int RowOf(const Choices& choices, uint32_t value) {
  for (size_t row = 0; row < choices.size(); ++row) {
    if (choices[row] == value) return static_cast<int>(row);
  }
  return -1;
}

// A field's number when within `limit`, otherwise `fallback`; as unsigned,
// every negative number lies above the limit.
uint32_t Limited(const std::string& text, uint32_t limit, uint32_t fallback) {
  // "-1" becomes 4294967295 and "99999999999" stops at 2147483647, so both take the fallback; a
  // text without digits reads as 0 and is accepted.
  const auto value = static_cast<uint32_t>(ReadEditFieldNumber(text, kPropertiesFieldCharacters));
  return value > limit ? fallback : value;
}

// Whether the field's text begins with a number: blanks, an optional sign,
// then at least one digit.
bool HoldsNumber(const std::string& text) {
  // Cut to the length the number reader is given, so a digit beyond the 15th character counts for
  // neither.
  const std::string_view head = std::string_view(text).substr(0, kPropertiesFieldCharacters);
  size_t at = head.find_first_not_of(" \t");
  if (at != std::string_view::npos && (head[at] == '+' || head[at] == '-')) ++at;
  // A blank text leaves `at` at npos and a lone sign leaves it at the end; the size test stops
  // both before head[at] is read.
  return at < head.size() && head[at] >= '0' && head[at] <= '9';
}

bool WithinLimit(const std::string& text, uint32_t limit) {
  // Asked first because a text without digits would read as 0 and pass as within the limit.
  if (!HoldsNumber(text)) return false;
  const int32_t value = ReadEditFieldNumber(text, kPropertiesFieldCharacters);
  return value >= 0 && static_cast<uint32_t>(value) <= limit;
}

std::string Refusal(fmt::format_string<std::string> pattern, const std::string& text) {
  return fmt::format(pattern, text.substr(0, 40));
}

}  // namespace

PropertiesRefusal CheckPropertiesFields(const std::string& waitTimeText,
                                        const std::string& maxErrorsText) {
  if (!WithinLimit(waitTimeText, kMaxWaitTimeMs)) {
    return {PropertiesField::kWaitTime, Refusal(texts::kWaitTimeRefused, waitTimeText)};
  }
  if (!WithinLimit(maxErrorsText, kMaxCrcErrorLimit)) {
    return {PropertiesField::kMaxErrors, Refusal(texts::kMaxErrorsRefused, maxErrorsText)};
  }
  return {};
}

PropertiesDialogModel OpenPropertiesDialog(ProgramState& state, Ui& ui) {
  PropertiesDialogModel model;
  const Settings& settings = state.settings;
  model.bufferLengthRows = Rows(kBufferLengthChoices, texts::kBufferLengthRow);
  model.bufferLengthRow = RowOf(kBufferLengthChoices, settings.bufferLength);
  model.baudRateRows = Rows(kBaudRateChoices, texts::kBaudRateRow);
  model.baudRateRow = RowOf(kBaudRateChoices, settings.baudRate);
  model.waitTimeText = std::to_string(settings.waitTimeMs);
  model.maxErrorsText = std::to_string(settings.maxCrcErrors);
  model.state = &state;
  model.ui = &ui;
  return model;
}

void PropertiesDialogOkThen(PropertiesDialogModel& model, int baudRateRow,
                            const std::string& waitTimeText, const std::string& maxErrorsText,
                            std::function<void(Outcome)> then) {
  ProgramState& state = *model.state;
  TransferContext& context = state.context;
  Settings& settings = state.settings;
  // The hidden list keeps the row it opened with.
  if (model.bufferLengthRow >= 0) context.blockLength = kBufferLengthChoices[model.bufferLengthRow];
  // A row outside the table leaves newBaudRate as the context already holds it.
  if (baudRateRow >= 0 && static_cast<size_t>(baudRateRow) < kBaudRateChoices.size()) {
    context.newBaudRate = kBaudRateChoices[baudRateRow];
  }
  const auto waitMs =
      static_cast<uint32_t>(ReadEditFieldNumber(waitTimeText, kPropertiesFieldCharacters));
  // As unsigned, "-5" becomes 4294967291 and is too high, while an empty field reads as 0 and is
  // too low.
  if (waitMs < kMinWaitTimeMs || waitMs > kMaxWaitTimeMs) {
    const std::string text =
        fmt::format(texts::kWaitTimeOutOfRange, kMinWaitTimeMs, kMaxWaitTimeMs);
    if (model.ui) model.ui->ShowMessage(text, texts::kPropertiesCaption, MessageIcon::kError);
    if (then) then(Outcome::kRefused);
    return;
  }
  context.waitTimeMs = waitMs;
  // No message for this field: with a stored limit of 10, an entry of 20 keeps the 10.
  context.maxErrors = Limited(maxErrorsText, kMaxCrcErrorLimit, settings.maxCrcErrors);
  context.port = state.portHandle.get();
  context.buffer = state.transferBuffer.data();
  state.listingKind = ListingKind::kNothing;
  context.cancelRequested = 0;
  context.diskMode = 0;

  // The dialog is gone by the end: what the end needs is the state's.
  auto result = std::make_shared<Outcome>(Outcome::kNotRun);
  // Either function may run after this one has returned, so they share `result` and reach
  // everything else through the state, never through `model`.
  StartPortWork(
      state, [&context, result] { *result = NegotiateParameters(context); },
      [&state, result, then = std::move(then)] {
        const TransferContext& asked = state.context;
        Settings& stored = state.settings;
        const bool lineGone = state.portHandle && state.portHandle->LineGone();
        state.linkAnswer = *result == Outcome::kComplete ? LinkAnswer::kAnswered
                           : lineGone                    ? LinkAnswer::kLineGone
                                                         : LinkAnswer::kSilent;
        // Settings change only after a completed negotiation, so otherwise they still hold the old
        // rate for the port to go back to.
        if (*result == Outcome::kComplete) {
          stored.baudRate = asked.newBaudRate;
          stored.maxCrcErrors = asked.maxErrors;
          stored.waitTimeMs = asked.waitTimeMs;
        } else {
          SetBaudRate(state.portHandle.get(), stored.baudRate);
        }
        if (then) then(*result);
      });
}

Outcome PropertiesDialogOk(PropertiesDialogModel& model, int baudRateRow,
                           const std::string& waitTimeText, const std::string& maxErrorsText) {
  // The guard has to exist before the work starts and last through the call: the callback writes
  // to a local variable of this function, which works only while the negotiation is waited for.
  const PortWorkAtOnce atOnce(*model.state);
  Outcome result = Outcome::kNotRun;
  PropertiesDialogOkThen(model, baudRateRow, waitTimeText, maxErrorsText,
                         [&result](Outcome ended) { result = ended; });
  return result;
}

}  // namespace mivo
