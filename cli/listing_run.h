// What the three listing commands share: the rows of the listing printed one
// per line as they arrive, as the list box shows them, and the exit code.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "app/status_rows.h"
#include "app/ui.h"
#include "cli/command.h"

namespace mivo::cli {

// One navigation step that probes and then lists: false when the probe failed
// (it has told the Ui); otherwise `listed` holds the listing's result.
using ListingStep = std::function<bool(ProgramState& state, Ui& ui, Outcome* listed)>;

// Runs the step and prints each row the moment the listing finds it. Gives 0,
// 3 when the Amiga is not connected, 1 when it refused the listing or the
// listing did not end (the rows up to there are printed, with the row that
// says so as the list box shows it, and the reason goes to the error stream).
int RunListing(Session& session, Io& io, const ListingStep& step);

// A row's UTF-8 text as it goes to the output, a terminal or not (a pipe
// often ends at one, through less or tail): control characters (C0, DEL and
// C1) are shown as '?' so that names from the line cannot drive a terminal.
std::string PrintableRow(const std::string& utf8);

// The listing's rows, printed to `out` as they are appended: as UTF-8 with
// PrintableRow, or with `rawNames` the rows' bytes as they are (an entry's
// the Amiga's Latin-1).
class PrintedRows final : public StatusList {
 public:
  // A row that cannot be written (the reader of a pipe has gone) asks `stops`
  // to stop the listing, when given.
  PrintedRows(std::ostream& out, bool rawNames, StopRequests* stops = nullptr)
      : out_(out), rawNames_(rawNames), stops_(stops) {}

  void Reset() override { rows_.Reset(); }
  void Insert(int row, const std::string& text) override;
  // An entry is printed from the Amiga's Latin-1 as UTF-8.
  void InsertEntry(int row, const ListEntry& entry) override;
  std::optional<ListEntry> Entry(int row) const override { return rows_.Entry(row); }
  void Delete(int row) override { rows_.Delete(row); }
  int Count() const override { return rows_.Count(); }
  std::string Text(int row) const override { return rows_.Text(row); }
  int Selected() const override { return rows_.Selected(); }
  void Diagnostic(const std::string& text) override { rows_.Diagnostic(text); }

 private:
  void Print(const std::string& text);

  std::ostream& out_;
  bool rawNames_;
  StopRequests* stops_;
  StatusRows rows_;
};

}  // namespace mivo::cli
