#include "cli/listing_run.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "browser/browser_texts.h"

namespace mivo::cli {
namespace {

TEST(PrintableRow, OnATerminalBytesFromTheLineCannotDriveIt) {
  const std::string row = std::string("evil\x1b]0;title\x07name\r\x7f", 20) + "caf\xC3\xA9";
  EXPECT_EQ(PrintableRow(row, true), "evil?]0;title?name??caf\xC3\xA9");
  EXPECT_EQ(PrintableRow(row, false), row);  // a pipe gets the row as it is
}

// Each row is on the output the moment the listing finds it, as the list box
// shows it (the row of a listing that did not end too: the exit code and the
// error stream say what it is).
TEST(PrintedRows, EachRowIsPrintedWhenItIsListed) {
  const std::vector<std::string> listed = {"DF0:", "RAM:", mivo::texts::kListingDidNotEnd};
  std::ostringstream out;
  PrintedRows rows(out, false);
  rows.Reset();
  std::string expected;
  for (size_t i = 0; i < listed.size(); ++i) {
    rows.Insert(static_cast<int>(i), listed[i]);
    expected += listed[i] + "\n";
    EXPECT_EQ(out.str(), expected) << "row " << i;
  }
  EXPECT_EQ(rows.Count(), 3);
}

}  // namespace
}  // namespace mivo::cli
