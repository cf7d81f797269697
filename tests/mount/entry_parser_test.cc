// The mount's reading of a "DCMD" answer: the real names, with their spaces.
#include "mount/entry_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivo::mount {
namespace {

const std::string kDir("\0\0\0\x02", 4);
const std::string kFile("\xFF\xFF\xFF\xFD", 4);

std::vector<std::pair<std::string, bool>> Parse(const std::vector<std::string>& reads) {
  std::vector<std::pair<std::string, bool>> entries;
  EntryParser parser([&](const RawEntry& e) { entries.emplace_back(e.name, e.directory); });
  for (const std::string& read : reads) {
    parser.Feed(reinterpret_cast<const uint8_t*>(read.data()), read.size());
  }
  return entries;
}

using Entries = std::vector<std::pair<std::string, bool>>;

TEST(EntryParser, KeepsSpacesInsideANameAndDropsThePadding) {
  EXPECT_EQ(Parse({kFile + "My File" + std::string(25, ' ') + "\n" + kDir + "Work   \n"}),
            (Entries{{"My File", false}, {"Work", true}}));
}

TEST(EntryParser, AnAnswerSplitAtAnyByteGivesTheSameEntries) {
  const std::string answer = kDir + "S\n" + kFile + "Read Me  \n" + kFile + "x\n";
  const Entries whole = Parse({answer});
  ASSERT_EQ(whole.size(), 3u);
  for (size_t cut = 1; cut < answer.size(); ++cut) {
    EXPECT_EQ(Parse({answer.substr(0, cut), answer.substr(cut)}), whole) << cut;
  }
}

TEST(EntryParser, ANameTooLongIsDroppedWholeNotCut) {
  const std::string longName(kLongestEntryName + 1, 'n');
  EXPECT_EQ(Parse({kFile + longName + "\n" + kFile + "ok\n"}), (Entries{{"ok", false}}));
  const std::string longest(kLongestEntryName, 'n');
  EXPECT_EQ(Parse({kFile + longest + "\n"}), (Entries{{longest, false}}));
}

TEST(EntryParser, ANulOutsideTheFieldEndsTheRead) {
  EXPECT_EQ(Parse({kFile + "ab" + std::string(1, '\0') + "cd\n", "ef\n" + kDir + "g\n"}),
            (Entries{{"abef", false}, {"g", true}}));
}

TEST(EntryParser, EmptyAndSpaceOnlyNamesComeThroughForTheFilterToJudge) {
  EXPECT_EQ(Parse({kDir + "\n" + kDir + "    \n"}), (Entries{{"", true}, {"", true}}));
}

}  // namespace
}  // namespace mivo::mount
