// The simulated Amiga's listings, "SPAR", the TYPE modes and what its line does
// to its bytes, on a scripted PC. The listings are read back with the PC's own
// parsers: they are the contract.
#include <gtest/gtest.h>

#include <filesystem>

#include "browser/listing_parsers.h"
#include "link/link_texts.h"
#include "sim/companion.h"
#include "sim/line_model.h"
#include "sim/type_modes.h"
#include "tests/sim/script_link.h"
#include "tests/support/file_bytes.h"
#include "tests/support/process.h"

namespace mivo::sim {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

template <typename Parser>
Strings Parse(const std::string& text) {
  Strings rows;
  Parser parser([&](int, const ListEntry& entry) { rows.push_back(EntryRowText(entry)); });
  parser.Feed(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return rows;
}

std::string Path(const std::string& amigaPath) { return amigaPath + std::string(1, '\0'); }

class BrowseHandlers : public ::testing::Test {
 protected:
  BrowseHandlers() {
    const fs::path dh0 = dir.File("dh0");
    fs::create_directories(dh0 / "S");
    fs::create_directories(dh0 / "Work");
    fs::create_directories(dir.File("ram"));
    fs::create_directories(dir.File("outside"));
    testing::WriteFile((dh0 / "ReadMe.txt").string(), {'h', 'i'});
    testing::WriteFile((dh0 / "My File").string(), {'m'});
    testing::WriteFile((dh0 / "S" / "Startup-Sequence").string(), {'s'});
    fs::create_symlink(dh0 / "ReadMe.txt", dh0 / "in");
    fs::create_symlink(dir.File("outside"), dh0 / "out");
    config.volumes = {{"DH0", dh0.string()}, {"RAM", dir.File("ram")}};
  }
  // What the sim sends back for the script.
  std::string Serve(const std::string& fromPc) {
    ScriptLink link(fromPc);
    Companion(config).Serve(link);
    return link.output;
  }

  testing::TempDir dir;
  SimConfig config;
};

TEST_F(BrowseHandlers, TheVolumeListGivesOneRowPerUnitAroundLinesTheParserIgnores) {
  for (const bool floppy : {true, false}) {
    SCOPED_TRACE(floppy ? "with a floppy" : "without one");
    config.adfImage = floppy ? dir.File("df0.adf") : "";
    const std::string answer = Serve(words::kDinf);
    ASSERT_EQ(answer.substr(0, 4), "OKOK");
    const std::string text = answer.substr(4);
    // A heading whose first word has no ':' attached, and a line that begins with a space.
    EXPECT_EQ(text.rfind("Mounted volumes:\n ", 0), 0u) << text;
    EXPECT_EQ(Parse<VolumeListParser>(text),
              floppy ? (Strings{"DF0:", "DH0:", "RAM:"}) : (Strings{"DH0:", "RAM:"}))
        << text;
    if (floppy) {
      EXPECT_NE(text.find("\nDF0:      880K\n"), std::string::npos) << text;
    }
  }
}

TEST_F(BrowseHandlers, ADirectoryListingHasOneLinePerEntry) {
  const std::string field = "\xFF\xFF\xFF\xFD";  // a file
  EXPECT_EQ(Serve(std::string(words::kDcmd) + Path("DH0:S")),
            "OKOKOKOK" + field + "Startup-Sequence" + std::string(16, ' ') + "\n");
  const std::string root = Serve(std::string(words::kDcmd) + Path("dh0:"));
  EXPECT_EQ(root.substr(0, 8), "OKOKOKOK");
  // A directory's field begins with 0.
  EXPECT_NE(root.find(std::string("\0\0\0\x02", 4) + "S "), std::string::npos);
  // Sorted by name; a link shows as what it leads to, and only when that stays inside.
  EXPECT_EQ(Parse<DirectoryListParser>(root.substr(8)),
            (Strings{"My File [FILE]", "ReadMe.txt [FILE]", "S", "Work", "in [FILE]"}));
  EXPECT_EQ(Serve(std::string(words::kDcmd) + Path("RAM:")), "OKOKOKOK");
}

TEST_F(BrowseHandlers, TheHostileNamesFaultAddsEntriesNoFolderCanHold) {
  config.faults.hostileNames = true;
  const std::string answer = Serve(std::string(words::kDcmd) + Path("DH0:S"));
  EXPECT_EQ(answer.substr(0, 8), "OKOKOKOK");
  // The real entry first, then the four that a PC must leave out, as directories.
  EXPECT_EQ(Parse<DirectoryListParser>(answer.substr(8)),
            (Strings{"Startup-Sequence [FILE]", "..", ".", "a/b", ""}));
}

TEST_F(BrowseHandlers, AnythingButAFolderInsideAVolumeIsRefused) {
  for (const char* path : {"DH0:ReadMe.txt", "DH0:../outside", "DH0:out", "DH0:S/", "DH0:/",
                           "DH0:S/../Work", "DH1:", "S", ""}) {
    EXPECT_EQ(Serve(std::string(words::kDcmd) + Path(path)), "OKOKNONO") << path;
  }
}

TEST_F(BrowseHandlers, TheShortListingFollowsTheLastDirectoryListed) {
  ScriptLink link(std::string(words::kDdir) + words::kDcmd + Path("DH0:nowhere") + words::kDdir +
                  words::kDcmd + Path("DH0:S") + words::kDdir);
  Companion(config).Serve(link);
  const std::string out = link.output;
  // The first volume's root, and still after a refused path; a name with a space is left out.
  const std::string rootRecords = out.substr(4, out.find("OKOKNONO") - 4);
  EXPECT_EQ(Parse<ShortDirectoryListParser>(rootRecords),
            (Strings{"ReadMe.txt", "S", "Work", "in"}));
  const size_t second = out.find("OKOKNONO") + 12;
  const std::string again = out.substr(second, rootRecords.size());
  EXPECT_EQ(again, rootRecords);
  const std::string last = out.substr(out.rfind("OKOK") + 4);
  EXPECT_EQ(last, std::string("\xFF\xFF\xFF\xFD", 4) + "Startup-Sequence \n");
}

TEST_F(BrowseHandlers, TheRefusedListingsFaultAnswersNonoToEachRequest) {
  config.faults.refuseListings = true;
  EXPECT_EQ(Serve(words::kDinf), "NONO");
  EXPECT_EQ(Serve(words::kDdir), "NONO");
  // The PC sends no path after a refused "DCMD": the next word is heard as such.
  EXPECT_EQ(Serve(std::string(words::kDcmd) + words::kCon), "NONOCONT");
}

// The PC's side of "SPAR": the record, then (two waits later, at its new rate)
// "OKOK"; the PC's end switches once the record has gone.
struct SparScript {
  std::string Record(uint16_t length, uint16_t rate) {
    const char bytes[4] = {static_cast<char>(length >> 8), static_cast<char>(length & 0xFF),
                           static_cast<char>(rate >> 8), static_cast<char>(rate & 0xFF)};
    return std::string(words::kSpar) + std::string(bytes, 4);
  }
  void Play(Companion& companion, const std::string& reply, uint32_t newRate = 19200) {
    link.Send(words::kCon);
    link.Send(Record(1024, static_cast<uint16_t>(newRate)), 10);
    link.Send(reply, 3610);
    link.Send(words::kCon, 3700);
    link.SetPcRate([newRate](size_t read) { return read >= 12 ? newRate : 9600u; });
    companion.Serve(link);
  }
  ScriptLink link;
};

TEST(Spar, SwitchesTheLineAtOnceAndConfirmsAtTheNewRate) {
  Companion companion{SimConfig{}};
  SparScript script;
  script.Play(companion, words::kOkok);
  EXPECT_EQ(script.link.output, "CONTOKOKCONT");
  EXPECT_EQ(companion.lineRate(), 19200u);
  EXPECT_EQ(companion.blockLength(), 1024u);
}

TEST(Spar, AnotherReplyThanOkokIsAnsweredNono) {
  Companion companion{SimConfig{}};
  SparScript script;
  script.Play(companion, "OKOX");
  EXPECT_EQ(script.link.output, "CONTNONOCONT");
}

TEST(Spar, ALineThatKeepsItsRateIsHeardAsGarbageAtTheNewOne) {
  SimConfig config;
  config.faults.keepRate = true;
  Companion companion{config};
  SparScript script;
  script.Play(companion, words::kOkok);
  EXPECT_EQ(companion.lineRate(), 9600u);
  const std::string& out = script.link.output;
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out.substr(0, 4), "CONT");
  const std::string heard = out.substr(4);
  EXPECT_EQ(heard.find("OKOK"), std::string::npos) << heard;
  EXPECT_EQ(heard.find("CONT"), std::string::npos) << heard;
  EXPECT_FALSE(heard.empty());
}

TEST(AsHeardAt, EqualRatesPassEveryByteAndAnyMismatchGarblesTheAnswers) {
  const auto pattern = testing::Pattern(3000);
  EXPECT_EQ(AsHeardAt(pattern.data(), pattern.size(), 19200, 19200), pattern);
  const uint32_t rates[] = {9600, 19200, 21600, 24000, 26400, 28800, 31200};
  for (const uint32_t sent : rates) {
    for (const uint32_t heard : rates) {
      if (sent == heard) continue;
      for (const std::string word : {"OKOK", "CONT", "OKOKOKOK"}) {
        const auto bytes =
            AsHeardAt(reinterpret_cast<const uint8_t*>(word.data()), word.size(), sent, heard);
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_EQ(text.find(word.substr(0, 4)), std::string::npos)
            << word << " sent at " << sent << " heard at " << heard;
      }
    }
  }
  // A receiver at twice the rate can hear more bytes than were sent.
  const uint8_t alternating = 0x55;
  EXPECT_GT(AsHeardAt(&alternating, 1, 9600, 19200).size(), 1u);
}

TEST(WritePaced, NeverLetsThePcsQueueGrowPastItsLimit) {
  ScriptLink link;
  link.Send("x", 100000);  // keeps the script running
  // A PC that takes 1,024 bytes every 40 ms, as a listing reads.
  int32_t maxQueued = 0;
  link.pcQueued = [&] {
    size_t written = link.output.size();
    const size_t taken = std::min<size_t>(written, (link.clock.now() / 40) * 1024);
    return static_cast<int32_t>(written - taken);
  };
  const auto data = testing::Pattern(20000);
  ASSERT_TRUE(WritePaced(link, data.data(), data.size(), link.clock));
  EXPECT_EQ(link.output, std::string(data.begin(), data.end()));
  for (const auto& write : link.writes) EXPECT_LE(write.count, kPacedChunk);
  // Replayed: the queue after each write stayed within the limit.
  size_t written = 0;
  for (const auto& write : link.writes) {
    written += write.count;
    const size_t taken = std::min<size_t>(written, (write.at / 40) * 1024);
    maxQueued = std::max(maxQueued, static_cast<int32_t>(written - taken));
  }
  EXPECT_LE(maxQueued, kPacedQueueLimit);
  EXPECT_GT(maxQueued, 1016);  // enough for a reader that waits for a block
}

TEST(TypeModes, TypeToFileStoresTheStreamUntilTheLineHasBeenQuiet) {
  testing::TempDir dir;
  SimConfig config;
  config.type = {TypeMode::kToFile, dir.File("stored"), 0, 2000};
  testing::WriteFile(dir.File("stored"), {'o', 'l', 'd'});
  auto command = TypeCommand::Open(config);
  ASSERT_TRUE(command);
  EXPECT_EQ(fs::file_size(dir.File("stored")), 0u);  // created anew, as TYPE does
  ScriptLink link;
  link.Send("first ", 100);
  link.Send("second", 2000);  // a pause shorter than the quiet time
  link.Send("after the end", 4500);
  command->Serve(link, link.clock);
  EXPECT_EQ(testing::ReadFile(dir.File("stored")),
            (std::vector<uint8_t>{'f', 'i', 'r', 's', 't', ' ', 's', 'e', 'c', 'o', 'n', 'd'}));
  EXPECT_TRUE(link.output.empty());
}

TEST(TypeModes, TypeFromFileSendsItRawAfterTheDelayAtTheLinesRate) {
  testing::TempDir dir;
  const auto data = testing::Pattern(5000);
  testing::WriteFile(dir.File("source"), data);
  for (const uint32_t lineRate : {9600u, 19200u}) {
    SCOPED_TRACE(lineRate);
    SimConfig config;
    config.baudRate = lineRate;
    config.type = {TypeMode::kFromFile, dir.File("source"), 700, 0};
    auto command = TypeCommand::Open(config);
    ASSERT_TRUE(command);
    ScriptLink link;
    command->Serve(link, link.clock);
    ASSERT_FALSE(link.writes.empty());
    EXPECT_GE(link.writes.front().at, 700u);
    if (lineRate == 9600) {
      EXPECT_EQ(link.output, std::string(data.begin(), data.end()));
    } else {
      EXPECT_NE(link.output, std::string(data.begin(), data.end()));  // the PC listens at 9600
    }
  }
}

TEST(TypeModes, AFileThatCannotBeOpenedStopsTheStart) {
  testing::TempDir dir;
  SimConfig config;
  std::string error;
  config.type = {TypeMode::kFromFile, dir.File("missing"), 0, 0};
  EXPECT_FALSE(TypeCommand::Open(config, &error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
  config.type = {TypeMode::kToFile, dir.File("no/folder/file"), 0, 0};
  EXPECT_FALSE(TypeCommand::Open(config, &error));
}

}  // namespace
}  // namespace mivo::sim
