#include "cli/listing_run.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "browser/browser_texts.h"

namespace mivo::cli {
namespace {

// Terminal or pipe (which often ends at one, through less or tail): control
// characters cannot drive it, C1 ones (CSI, OSC as one byte) neither.
TEST(PrintableRow, BytesFromTheLineCannotDriveATerminal) {
  const std::string row = std::string("evil\x1b]0;title\x07name\r\x7f", 20) + "caf\xC3\xA9";
  EXPECT_EQ(PrintableRow(row), "evil?]0;title?name??caf\xC3\xA9");
  EXPECT_EQ(PrintableRow("a\xC2\x9B"
                         "2J\xC2\x9D"
                         "0;x\xC2\xA0\xC2\xBF"),
            "a?2J?0;x\xC2\xA0\xC2\xBF");
}

// An entry goes out as UTF-8 from the Amiga's Latin-1, escaped like any row;
// with --raw-names the bytes as they are.
TEST(PrintedRows, EntriesAreEscapedUnlessRawNamesAreAskedFor) {
  const ListEntry hostile{EntryKind::kFile,
                          "\x1b[2J\x9b"
                          "31mCaf\xE9"};
  const ListEntry folder{EntryKind::kFolder, "Odd [FILE]"};
  for (const bool raw : {false, true}) {
    SCOPED_TRACE(raw ? "raw" : "escaped");
    std::ostringstream out;
    PrintedRows rows(out, raw);
    rows.InsertEntry(0, hostile);
    rows.InsertEntry(1, folder);
    rows.Insert(2, "a text row\x07");
    EXPECT_EQ(out.str(),
              raw ? std::string("\x1b[2J\x9b"
                                "31mCaf\xE9 [FILE]\nOdd [FILE]/\na text row\x07\n")
                  : std::string("?[2J?31mCaf\xC3\xA9 [FILE]\nOdd [FILE]/\na text row?\n"));
    EXPECT_EQ(rows.Entry(0), hostile);
    EXPECT_EQ(rows.Entry(2), std::nullopt);
  }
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
