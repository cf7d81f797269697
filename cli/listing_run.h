// What the three listing commands share: the rows of the listing printed one
// per line, as the list box shows them, and the exit code.
#pragma once

#include <functional>

#include "app/ui.h"
#include "cli/command.h"

namespace mivo::cli {

// One navigation step that probes and then lists: false when the probe failed
// (it has told the Ui); otherwise `listed` holds the listing's result.
using ListingStep = std::function<bool(ProgramState& state, Ui& ui, int* listed)>;

// Runs the step with the listing's rows in memory and prints them. Gives 0,
// 3 when the Amiga is not connected, 1 when it refused the listing.
int RunListing(Session& session, Io& io, const ListingStep& step);

// A row as it goes to the output: on a terminal, control characters from the
// line are shown as '?' so that they cannot drive the terminal.
std::string PrintableRow(const std::string& row, bool terminal);

}  // namespace mivo::cli
