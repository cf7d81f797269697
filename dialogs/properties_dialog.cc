#include "dialogs/properties_dialog.h"

#include <array>

#include <fmt/format.h>

#include "app/program_state.h"
#include "app/ui.h"
#include "link/baud_rate_choices.h"
#include "dialogs/dialog_texts.h"
#include "dialogs/edit_field.h"
#include "link/negotiation.h"

namespace mivo {
namespace {

inline constexpr std::array<uint32_t, 3> kBufferLengthChoices = {1024, 2048, 4096};

template <typename Choices>
std::vector<std::string> Rows(const Choices& choices, fmt::format_string<uint32_t> row) {
  std::vector<std::string> rows;
  for (uint32_t value : choices) rows.push_back(fmt::vformat(row, fmt::make_format_args(value)));
  return rows;
}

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
  const auto value = static_cast<uint32_t>(ReadEditFieldNumber(text, kPropertiesFieldCharacters));
  return value > limit ? fallback : value;
}

}  // namespace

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

Outcome PropertiesDialogOk(PropertiesDialogModel& model, int baudRateRow,
                           const std::string& waitTimeText, const std::string& maxErrorsText) {
  ProgramState& state = *model.state;
  TransferContext& context = state.context;
  Settings& settings = state.settings;
  // The hidden list keeps the row it opened with.
  if (model.bufferLengthRow >= 0) context.blockLength = kBufferLengthChoices[model.bufferLengthRow];
  if (baudRateRow >= 0 && static_cast<size_t>(baudRateRow) < kBaudRateChoices.size()) {
    context.newBaudRate = kBaudRateChoices[baudRateRow];
  }
  const auto waitMs =
      static_cast<uint32_t>(ReadEditFieldNumber(waitTimeText, kPropertiesFieldCharacters));
  if (waitMs < kMinWaitTimeMs || waitMs > kMaxWaitTimeMs) {
    char text[192];
    std::snprintf(text, sizeof text, texts::kWaitTimeOutOfRange, static_cast<int>(kMinWaitTimeMs),
                  static_cast<int>(kMaxWaitTimeMs));
    if (model.ui) model.ui->ShowMessage(text, texts::kPropertiesCaption, MessageIcon::kError);
    return Outcome::kRefused;
  }
  context.waitTimeMs = waitMs;
  context.maxErrors = Limited(maxErrorsText, kMaxCrcErrorLimit, settings.maxCrcErrors);
  context.port = state.portHandle.get();
  context.buffer = state.transferBuffer.data();
  state.listingKind = ListingKind::kNothing;
  context.cancelRequested = 0;
  context.diskMode = 0;

  Outcome result = Outcome::kNotRun;
  RunPortWork(state, [&context, &result] { result = NegotiateParameters(context); });
  if (result == Outcome::kComplete) {
    settings.baudRate = context.newBaudRate;
    settings.maxCrcErrors = context.maxErrors;
    settings.waitTimeMs = context.waitTimeMs;
  } else {
    SetBaudRate(state.portHandle.get(), settings.baudRate);
  }
  return result;
}

}  // namespace mivo
