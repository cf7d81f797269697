#include "cli/listing_run.h"

#include <iostream>

#include "app/app_texts.h"
#include "app/connection.h"
#include "browser/listings.h"
#include "link/block_texts.h"
#include "cli/cli_texts.h"
#include "cli/exit_codes.h"
#include "cli/platform.h"
#include "cli/terminal_ui.h"
#include "names/amiga_names.h"

namespace mivo::cli {

std::string PrintableRow(const std::string& row, bool terminal) {
  if (!terminal) return row;
  std::string shown = row;
  for (char& ch : shown) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F) ch = '?';
  }
  return shown;
}

void PrintedRows::Print(const std::string& text) {
  // Flushed row by row, so that a reader of a pipe sees each as it comes.
  out_ << PrintableRow(text, terminal_) << "\n";
  out_.flush();
  if (out_.fail() && stops_ && stops_->Reason() == StopReason::kNone) {
    stops_->Request(StopReason::kOutputClosed);
  }
}

void PrintedRows::Insert(int row, const std::string& text) {
  const bool appended = row >= rows_.Count();
  rows_.Insert(row, text);
  if (appended) Print(text);  // a listing only appends
}

void PrintedRows::InsertEntry(int row, const ListEntry& entry) {
  const bool appended = row >= rows_.Count();
  rows_.InsertEntry(row, entry);
  if (appended) Print(AmigaToUtf8(EntryRowText(entry)));
}

int RunListing(Session& session, Io& io, const ListingStep& step) {
  ProgramState& state = session.state();
  const bool terminal = &io.out == &std::cout && StdoutIsTerminal();
  PrintedRows rows(io.out, terminal, io.stops);
  state.context.statusList = &rows;
  TerminalUi ui = ShellUi(io.err);
  Outcome listed = Outcome::kNotRun;
  const bool probed = step(state, ui, &listed);
  state.context.statusList = nullptr;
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
