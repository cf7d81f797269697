#include "browser/listing_parsers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/browser/listing_cases.h"

namespace mivo {
namespace {

using testing::Listing;
using testing::ListingCases;
using testing::MakeParser;

// Feeds `reads` to a fresh parser of `kind`, one Feed per read, and gives the
// rows in order; also checks that every entry lands at the next row.
std::vector<std::string> Parse(Listing kind, const std::vector<std::string>& reads) {
  std::vector<std::string> rows;
  auto parser = MakeParser(kind, [&rows](int row, const ListEntry& entry) {
    EXPECT_EQ(row, static_cast<int>(rows.size())) << "entries go to the next row";
    rows.push_back(EntryRowText(entry));
  });
  for (const auto& read : reads) {
    parser->Feed(reinterpret_cast<const uint8_t*>(read.data()), read.size());
  }
  EXPECT_EQ(parser->rowCount(), static_cast<int>(rows.size()));
  return rows;
}

TEST(ListingParsers, EveryCaseGivesItsRowsHoweverTheReadsSplitIt) {
  for (const auto& c : ListingCases()) {
    SCOPED_TRACE(std::string(testing::ListingName(c.kind)) + ": " + c.name);
    EXPECT_EQ(Parse(c.kind, {c.answer}), c.rows) << "in one read";
    // The cut runs from 1 to size - 1, so both parts hold at least one byte and each inner
    // position is tried, including those within the four-byte field.
    for (size_t cut = 1; cut < c.answer.size(); ++cut) {
      EXPECT_EQ(Parse(c.kind, {c.answer.substr(0, cut), c.answer.substr(cut)}), c.rows)
          << "split at byte " << cut;
    }
    std::vector<std::string> bytes;
    // A string of one character keeps a NUL as data, which building it from a C string would not.
    for (char ch : c.answer) bytes.emplace_back(1, ch);
    EXPECT_EQ(Parse(c.kind, bytes), c.rows) << "one byte per read";
  }
}

// A companion that ends a name as a C string: the 0 ends that entry (the
// rest of its line or record is dropped), and every entry after it is listed,
// in the same read or the next.
TEST(ListingParsers, ANulOutsideAFieldEndsItsEntryAndNothingElse) {
  const std::string dir = testing::DirField();
  const std::string file = testing::FileField();
  // The pieces joined, "@" standing for a 0 byte.
  auto bytes = [](std::initializer_list<std::string> parts) {
    std::string joined;
    for (const std::string& part : parts) joined += part;
    std::replace(joined.begin(), joined.end(), '@', '\0');
    return joined;
  };
  struct Case {
    const char* name;
    Listing kind;
    std::vector<std::string> reads;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"volume list",
       Listing::kVolumes,
       {bytes({"DF0: 880K@junk\nD@H0:\nRAM: 0K\n"}), bytes({"ab@"}), "cd:\nWork:\n"},
       {"DF0:", "RAM:", "Work:"}},
      {"directory list",
       Listing::kDirectory,
       {bytes({dir, "Wo@rk\n", file, "a@"}), bytes({"b\n", dir, "src\n"})},
       {"Wo", "a [FILE]", "src"}},
      {"short list",
       Listing::kShort,
       {bytes({dir, "Al@pha ", dir, "B@"}), bytes({" ", dir, "C "})},
       {"Al", "B", "C"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Parse(c.kind, c.reads), c.rows) << c.name;
  }
}

TEST(ListingParsers, OverLongEntriesAreCutAndKeepTheirMarker) {
  const std::string dir = testing::DirField();
  const std::string file = testing::FileField();
  const std::string longName(100, 'n');
  struct Case {
    const char* name;
    Listing kind;
    std::string answer;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"volume of 62 characters fits",
       Listing::kVolumes,
       std::string(62, 'v') + ":\n",
       {std::string(62, 'v') + ":"}},
      {"longer volume",
       Listing::kVolumes,
       longName + ": 1K\nRAM:\n",
       {std::string(62, 'n') + ":", "RAM:"}},
      {"directory",
       Listing::kDirectory,
       dir + longName + "\n" + dir + "c\n",
       {std::string(63, 'n'), "c"}},
      {"file of 56 characters fits",
       Listing::kDirectory,
       file + std::string(56, 'f') + "\n",
       {std::string(56, 'f') + " [FILE]"}},
      {"longer file",
       Listing::kDirectory,
       file + longName + "\n",
       {std::string(56, 'n') + " [FILE]"}},
      {"short list",
       Listing::kShort,
       dir + longName + " " + dir + "b ",
       {std::string(63, 'n'), "b"}},
      // Spaces inside a long name count like any other character.
      {"file with spaces cut",
       Listing::kDirectory,
       file + std::string(50, 'a') + "     " + longName + "\n",
       {std::string(50, 'a') + "     n [FILE]"}},
      {"directory of a name and many spaces",
       Listing::kDirectory,
       dir + "a" + std::string(200, ' ') + "b\n",
       {"a" + std::string(62, ' ')}},
  };
  for (const auto& c : cases) {
    const auto rows = Parse(c.kind, {c.answer});
    EXPECT_EQ(rows, c.rows) << c.name;
    for (const auto& row : rows) EXPECT_LE(row.size(), kListingEntryMax) << c.name;
  }
}

TEST(ListingParsers, AnEndlessRunWithoutTerminatorStaysInsideTheEntry) {
  // 100,000 bytes with no ':' / "\n" / space: nothing is written past the
  // entry (the sanitizer build would see it), and the next entry is whole.
  const std::string run(100000, 'x');
  // A line without a colon gives no volume, so the run leaves no row and the newline makes way for
  // "DF0:". In the other two listings the terminator completes the entry, which comes out cut to
  // 63.
  EXPECT_EQ(Parse(Listing::kVolumes, {run, "\nDF0:\n"}), std::vector<std::string>{"DF0:"});
  EXPECT_EQ(Parse(Listing::kDirectory, {testing::DirField() + run, "\n"}),
            std::vector<std::string>{std::string(63, 'x')});
  EXPECT_EQ(Parse(Listing::kShort, {testing::DirField() + run, " "}),
            std::vector<std::string>{std::string(63, 'x')});
}

TEST(ListingParsers, EntriesBeyondTheRowLimitAreDropped) {
  const std::string dir = testing::DirField();
  struct Case {
    Listing kind;
    std::string entry;
  };
  const Case cases[] = {{Listing::kVolumes, "a:\n"},
                        {Listing::kDirectory, dir + "a\n"},
                        {Listing::kShort, dir + "a "}};
  for (const auto& c : cases) {
    std::string answer;
    for (int i = 0; i < kListingRowLimit; ++i) answer += c.entry;
    int rows = 0;
    auto parser = MakeParser(c.kind, [&rows](int, const ListEntry&) { ++rows; });
    parser->Feed(reinterpret_cast<const uint8_t*>(answer.data()), answer.size());
    EXPECT_FALSE(parser->overflowed()) << testing::ListingName(c.kind);
    parser->Feed(reinterpret_cast<const uint8_t*>(c.entry.data()), c.entry.size());
    EXPECT_TRUE(parser->overflowed()) << testing::ListingName(c.kind);
    EXPECT_EQ(rows, kListingRowLimit);
    EXPECT_EQ(parser->rowCount(), kListingRowLimit);
  }
}

}  // namespace
}  // namespace mivo
