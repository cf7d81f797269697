/*
 * Runs a listing step and prints its rows while they arrive. RunListing puts a PrintedRows in the
 * place of the program's status list, so each appended row is both stored and written out, and
 * then turns the outcome into a message and an exit code. A failed write becomes a stop request.
 */
#include "cli/listing_run.h"

#include <iostream>

#include "app/app_texts.h"
#include "app/connection.h"
#include "app/display_text.h"
#include "browser/listings.h"
#include "cli/cli_texts.h"
#include "cli/exit_codes.h"
#include "cli/platform.h"
#include "cli/terminal_ui.h"
#include "link/block_texts.h"
#include "names/amiga_names.h"

namespace mivo::cli {

std::string PrintableRow(const std::string& utf8) {
  std::string shown;
  shown.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x20 || byte == 0x7F) {
      // Keeps a name from steering the terminal: ESC (0x1B) followed by "[2J" is shown as "?[2J".
      shown += '?';
    } else if (byte == 0xC2 && i + 1 < utf8.size() &&
               static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      // The pair C2 9B gives one '?', hence the extra step; C2 A9, a printable character, passes
      // unchanged.
      shown += '?';  // U+0080 to U+009F: CSI, OSC and the other C1 controls
      ++i;
    } else {
      shown += utf8[i];
    }
  }
  return shown;
}

void PrintedRows::Print(const std::string& text) {
  // Flushed row by row, so that a reader of a pipe sees each as it comes.
  out_ << text << "\n";
  out_.flush();
  // A reason already set, such as Ctrl-C, is kept.
  if (out_.fail() && stops_ && stops_->Reason() == StopReason::kNone) {
    stops_->Request(StopReason::kOutputClosed);
  }
}

void PrintedRows::Insert(int row, const std::string& text) {
  // Counted before the insert: row 5 of five rows is an append, but afterwards the count would be
  // 6 and the row would not print.
  const bool appended = row >= rows_.Count();
  rows_.Insert(row, text);
  // A listing only appends.
  if (appended) Print(rawNames_ ? text : PrintableRow(DisplayText(text)));
}

void PrintedRows::InsertEntry(int row, const ListEntry& entry) {
  const bool appended = row >= rows_.Count();
  rows_.InsertEntry(row, entry);
  const std::string bytes = EntryRowText(entry);
  // Converted first, because PrintableRow expects UTF-8 and would let a bare Latin-1 0x9B through.
  if (appended) Print(rawNames_ ? bytes : PrintableRow(AmigaToUtf8(bytes)));
}

int RunListing(Session& session, Io& io, const ListingStep& step) {
  ProgramState& state = session.state();
  PrintedRows rows(io.out, session.options().rawNames, io.stops);
  state.context.statusList = &rows;
  TerminalUi ui = ShellUi(io.err);
  Outcome listed = Outcome::kNotRun;
  const bool probed = step(state, ui, &listed);
  // `rows` is a local, so the state must not keep its address after the return.
  state.context.statusList = nullptr;
  // Comes before the other tests, so that a stopped run is not reported as a missing connection.
  if (io.Stopped()) return kExitCancelled;  // the run's last line says it
  if (!probed) return kExitNotConnected;
  switch (listed) {
    case Outcome::kComplete:
      break;
    case Outcome::kFailed:
      // It answered the probe, then nothing: as good as not connected.
      io.err << "mivo: " << NotConnectedText(state, mivo::texts::kNotConnected) << "\n";
      return kExitNotConnected;
    case Outcome::kOverLimit:
      io.err << "mivo: " << texts::kListingDidNotEnd << "\n";
      break;
    case Outcome::kLineGone:
      io.err << "mivo: " << mivo::texts::kLineGone << "\n";
      break;
    default:
      io.err << "mivo: " << texts::kListingRefused << "\n";
      break;
  }
  return ExitCodeOf(listed);
}

}  // namespace mivo::cli
