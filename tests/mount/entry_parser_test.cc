// The mount's reading of a "DCMD" answer: the real names, with their spaces.
#include "mount/entry_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivo::mount {
namespace {

// The length is passed because the bytes begin with NULs: built from the bare literal, the string
// would stop at the first one and be empty.
const std::string kDir("\0\0\0\x02", 4);
const std::string kFile("\xFF\xFF\xFF\xFD", 4);

// Each string is one Feed call to the same parser, so a test chooses where the reads split, and a
// half-read entry carries over to the next.
std::vector<std::pair<std::string, bool>> Parse(const std::vector<std::string>& reads) {
  std::vector<std::pair<std::string, bool>> entries;
  EntryParser parser([&](const RawEntry& e) { entries.emplace_back(e.name, e.directory); });
  for (const std::string& read : reads) {
    parser.Feed(reinterpret_cast<const uint8_t*>(read.data()), read.size());
  }
  return entries;
}

using Entries = std::vector<std::pair<std::string, bool>>;

// "My File" is padded to 32 characters here; just the spaces before the newline go.
TEST(EntryParser, KeepsSpacesInsideANameAndDropsThePadding) {
  EXPECT_EQ(Parse({kFile + "My File" + std::string(25, ' ') + "\n" + kDir + "Work   \n"}),
            (Entries{{"My File", false}, {"Work", true}}));
}

TEST(EntryParser, AnAnswerSplitAtAnyByteGivesTheSameEntries) {
  const std::string answer = kDir + "S\n" + kFile + "Read Me  \n" + kFile + "x\n";
  const Entries whole = Parse({answer});
  // Without this count, two equally empty results would pass the comparison below.
  ASSERT_EQ(whole.size(), 3u);
  // The cuts run from 1 to 25 of the 26 bytes, so both reads hold something, and some cuts fall
  // inside the four-byte field before a name.
  for (size_t cut = 1; cut < answer.size(); ++cut) {
    EXPECT_EQ(Parse({answer.substr(0, cut), answer.substr(cut)}), whole) << cut;
  }
}

// The limit itself is still allowed. One byte more loses the entry, but the parser picks up again
// after its newline, so "ok" arrives.
TEST(EntryParser, ANameTooLongIsDroppedWholeNotCut) {
  const std::string longName(kLongestEntryName + 1, 'n');
  EXPECT_EQ(Parse({kFile + longName + "\n" + kFile + "ok\n"}), (Entries{{"ok", false}}));
  const std::string longest(kLongestEntryName, 'n');
  EXPECT_EQ(Parse({kFile + longest + "\n"}), (Entries{{longest, false}}));
}

// A 0 ends the name (the rest of its line is dropped) and nothing after it.
TEST(EntryParser, ANulOutsideTheFieldEndsItsName) {
  EXPECT_EQ(
      Parse({kFile + "ab" + std::string(1, '\0') + "cd\n" + kDir + "e", "f\n" + kDir + "g\n"}),
      (Entries{{"ab", false}, {"ef", true}, {"g", true}}));
}

TEST(EntryParser, EmptyAndSpaceOnlyNamesComeThroughForTheFilterToJudge) {
  EXPECT_EQ(Parse({kDir + "\n" + kDir + "    \n"}), (Entries{{"", true}, {"", true}}));
}

std::vector<VolumeEntry> Volumes(const std::vector<std::string>& reads) {
  std::vector<VolumeEntry> volumes;
  VolumeParser parser(volumes);
  for (const std::string& read : reads) {
    parser.Feed(reinterpret_cast<const uint8_t*>(read.data()), read.size());
  }
  return volumes;
}

// The same names as the list box finds, and the size written after each.
TEST(VolumeParser, FindsTheVolumesOfTheListBoxWithTheSizeAfterEach) {
  // The headings, the indented DF1 and the name with a space in it give no entry, while ":odd:"
  // gives "odd".
  const std::string answer =
      "Mounted volumes:\n Unit     Size\nDF0:      880K\nRAM:      0K\nDH0:  40M  (12 used)\n"
      " DF1: 880K\nMy Disk: 1K\n:odd: 7\nBig: 2G\nBytes: 512\nNone:\nWords: many\n";
  const std::vector<VolumeEntry> whole = Volumes({answer});
  // K, M and G are powers of 1024, and a bare number is bytes. The shifts are done in uint64_t
  // because 2 << 30 does not fit a 32-bit int.
  const std::vector<std::pair<std::string, std::optional<uint64_t>>> expected = {
      {"DF0", 880 * 1024},         {"RAM", 0},
      {"DH0", uint64_t{40} << 20}, {"odd", 7},
      {"Big", uint64_t{2} << 30},  {"Bytes", 512},
      {"None", std::nullopt},      {"Words", std::nullopt}};
  ASSERT_EQ(whole.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(whole[i].name, expected[i].first) << i;
    EXPECT_EQ(whole[i].bytes, expected[i].second) << whole[i].name;
  }
  for (size_t cut = 1; cut < answer.size(); ++cut) {
    const auto split = Volumes({answer.substr(0, cut), answer.substr(cut)});
    ASSERT_EQ(split.size(), whole.size()) << cut;
    for (size_t i = 0; i < split.size(); ++i) {
      EXPECT_EQ(split[i].name, whole[i].name) << cut;
      EXPECT_EQ(split[i].bytes, whole[i].bytes) << cut;
    }
  }
}

TEST(VolumeParser, ALastLineWithoutItsEndStillCountsAndANulEndsTheRead) {
  // The NUL drops the rest of its read, the end of RAM's line with it.
  const auto volumes = Volumes({"DH0: 1K\nRA", std::string("M:\0junk: 5\n", 11), "\nX: 2K"});
  // X counts although no newline follows: a volume is listed once its colon is read, and its size
  // waits for the line's end.
  ASSERT_EQ(volumes.size(), 3u);
  EXPECT_EQ(volumes[0].bytes, 1024u);
  EXPECT_EQ(volumes[1].name, "RAM");
  // The third read opens with the newline that ends RAM's line, before any size was seen.
  EXPECT_EQ(volumes[1].bytes, std::nullopt);
  EXPECT_EQ(volumes[2].name, "X");
  EXPECT_EQ(volumes[2].bytes, std::nullopt);  // its line has not ended
}

}  // namespace
}  // namespace mivo::mount
