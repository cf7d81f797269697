#include "cli/listing_run.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "browser/browser_texts.h"
#include "browser/listings.h"

namespace mivo::cli {
namespace {

TEST(PrintableRow, OnATerminalBytesFromTheLineCannotDriveIt) {
  const std::string row = std::string("evil\x1b]0;title\x07name\r\x7f", 20) + "caf\xC3\xA9";
  EXPECT_EQ(PrintableRow(row, true), "evil?]0;title?name??caf\xC3\xA9");
  EXPECT_EQ(PrintableRow(row, false), row);  // a pipe gets the row as it is
}

TEST(PrintedRows, EachRowIsPrintedWhenItIsListedAndTheErrorRowNever) {
  const std::string error = mivo::texts::kListingDidNotEnd;
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    std::vector<std::string> printedAfterEach;
    int listed;
    std::string printedAtTheEnd;
  };
  const Case cases[] = {
      {"entries", {"DF0:", "RAM:"}, {"DF0:\n", "DF0:\nRAM:\n"}, kListingRead, "DF0:\nRAM:\n"},
      {"did not end", {"DF0:", error}, {"DF0:\n", "DF0:\n"}, kListingDidNotEnd, "DF0:\n"},
      // An entry that reads like the error row is an entry all the same.
      {"an entry named like it, last",
       {"DF0:", error},
       {"DF0:\n", "DF0:\n"},
       kListingRead,
       "DF0:\n" + error + "\n"},
      {"an entry named like it, then more",
       {error, "b", error},
       {"", error + "\nb\n", error + "\nb\n"},
       kListingDidNotEnd,
       error + "\nb\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    PrintedRows rows(out, false);
    rows.Reset();
    for (size_t i = 0; i < c.rows.size(); ++i) {
      rows.Insert(static_cast<int>(i), c.rows[i]);
      EXPECT_EQ(out.str(), c.printedAfterEach[i]) << c.name << ", row " << i;
    }
    rows.End(c.listed);
    EXPECT_EQ(out.str(), c.printedAtTheEnd) << c.name;
    EXPECT_EQ(rows.Count(), static_cast<int>(c.rows.size())) << c.name;
  }
}

}  // namespace
}  // namespace mivo::cli
