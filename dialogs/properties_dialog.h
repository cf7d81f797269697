// The Properties dialog (103) without its window: what it shows when it
// opens and what OK does with what the user entered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/outcome.h"
#include "link/settings.h"

namespace mivo {

struct ProgramState;
class Ui;

// The edit fields are read up to this many characters.
inline constexpr size_t kPropertiesFieldCharacters = 15;
// A listing ends at the first look, one wait after the last, that finds the
// line quiet: below this the Amiga has not begun its answer, or pauses in it
// longer, and every listing comes back empty or cut short.
inline constexpr uint32_t kMinWaitTimeMs = 20;
inline constexpr uint32_t kMaxWaitTimeMs = 10000;
inline constexpr uint32_t kMaxCrcErrorLimit = 16;

// The view shows: caption, the labels, the (hidden) block-length list, the
// baud-rate list with `baudRateRow` selected (-1: none), the two fields with
// their texts, OK and Cancel. It keeps nothing itself between openings.
struct PropertiesDialogModel {
  std::vector<std::string> bufferLengthRows;  // list 1004, hidden: never shown
  int bufferLengthRow = -1;
  std::vector<std::string> baudRateRows;  // list 1005
  int baudRateRow = -1;
  std::string waitTimeText;   // field 1006
  std::string maxErrorsText;  // field 1009

  ProgramState* state = nullptr;
  Ui* ui = nullptr;
};

// The model as the dialog opens from the program's Settings.
PropertiesDialogModel OpenPropertiesDialog(ProgramState& state, Ui& ui);

// Which field OK refuses, and why (with the field's range), before anything
// goes to the Amiga: a text that does not begin with a number (after blanks
// and a sign), or one out of range. A number followed by other characters
// counts as that number ("12ms" is 12).
enum class PropertiesField { kNone, kWaitTime, kMaxErrors };
struct PropertiesRefusal {
  PropertiesField field = PropertiesField::kNone;
  std::string why;
};
PropertiesRefusal CheckPropertiesFields(const std::string& waitTimeText,
                                        const std::string& maxErrorsText);

// OK: the selected baud-rate row (-1 none) and the two fields' texts as
// typed. Fills the context, starts the "SPAR" negotiation as port work
// (StartPortWork: on the worker; where the Ui takes posted calls nothing
// waits for it, the view closes the dialog at once and the rest comes back
// from the event loop) and at its end, on success, stores the Settings;
// otherwise puts the port back to Settings.baudRate; then `then` with how
// the negotiation ended. A wait time outside kMinWaitTimeMs to
// kMaxWaitTimeMs is refused with a message that gives the range, before
// anything is sent (kRefused at once, nothing changed). The view closes the
// dialog afterwards, whatever the result. Cancel: the view just closes the
// dialog; nothing changes.
void PropertiesDialogOkThen(PropertiesDialogModel& model, int baudRateRow,
                            const std::string& waitTimeText, const std::string& maxErrorsText,
                            std::function<void(Outcome)> then = {});
// The same for a caller that needs the answer before it goes on (the command
// line): the negotiation is waited for, and its outcome given.
Outcome PropertiesDialogOk(PropertiesDialogModel& model, int baudRateRow,
                           const std::string& waitTimeText, const std::string& maxErrorsText);

}  // namespace mivo
