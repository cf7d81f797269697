#include "cli/listing_run.h"

#include <iostream>

#include "app/status_rows.h"
#include "cli/cli_texts.h"
#include "cli/exit_codes.h"
#include "cli/platform.h"
#include "cli/terminal_ui.h"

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

int RunListing(Session& session, Io& io, const ListingStep& step) {
  ProgramState& state = session.state();
  StatusRows rows;
  state.context.statusList = &rows;
  TerminalUi ui = ShellUi(io.err);
  int listed = 0;
  const bool probed = step(state, ui, &listed);
  state.context.statusList = nullptr;
  if (!probed) return kExitNotConnected;
  const bool terminal = &io.out == &std::cout && StdoutIsTerminal();
  for (const std::string& row : rows.Rows()) io.out << PrintableRow(row, terminal) << "\n";
  io.out.flush();
  if (listed != 1) {
    io.err << "mivo: " << texts::kListingRefused << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace mivo::cli
