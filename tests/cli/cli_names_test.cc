// Names with accents through mivo against mivo-amiga-sim: they arrive under
// the Amiga's Latin-1 names both ways, and a name the Amiga cannot hold, or a
// path longer than the link sends, puts no word on the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/cli/sim_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/pty_pair.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;
using testing::Pattern;
using testing::ReadFile;
using testing::SimProcess;
using testing::TempDir;
using testing::WriteFile;

// The simulated Amiga keeps an Amiga name's bytes as the host file's name.
const std::string kResumeLatin1 = "R\xE9sum\xE9.txt";
const std::string kResumeUtf8 = "R\xC3\xA9sum\xC3\xA9.txt";
const std::string kCafeLatin1 = "Caf\xE9.txt";
const std::string kCafeUtf8 = "Caf\xC3\xA9.txt";

TEST(MivoNames, AccentedNamesArriveUnderTheirLatin1NamesBothWays) {
  TempDir dir;
  const std::string dh0 = dir.File("dh0");
  fs::create_directories(dh0);
  const auto resume = Pattern(3000, 1);
  const auto cafe = Pattern(1500, 2);
  WriteFile(dir.File(kResumeUtf8), resume);
  WriteFile(dh0 + "/" + kCafeLatin1, cafe);
  SimProcess sim(dir, {"--volume", "DH0=" + dh0});

  // The file's own name, and a name typed in full.
  auto run = sim.Mivo({"put", dir.File(kResumeUtf8), "DH0:"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dh0 + "/" + kResumeLatin1), resume);
  EXPECT_FALSE(fs::exists(dh0 + "/" + kResumeUtf8));
  run = sim.Mivo({"put", dir.File(kResumeUtf8), "DH0:Copy of " + kResumeUtf8});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dh0 + "/Copy of " + kResumeLatin1), resume);

  run = sim.Mivo({"get", "DH0:" + kCafeUtf8, dir.File("got")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dir.File("got")), cafe);
  // The job's title row shows the name as the user typed it.
  EXPECT_NE(run.out.find("Reception du fichier: DH0:" + kCafeUtf8), std::string::npos) << run.out;
}

// A folder "Odd [FILE]" and a file "Odd" list as two rows, the folder's
// with a '/' after it; names come out as UTF-8 from the Amiga's Latin-1.
TEST(MivoNames, ListingsTellAFolderNamedLikeAFileFromTheFile) {
  TempDir dir;
  const std::string dh0 = dir.File("dh0");
  fs::create_directories(dh0 + "/Odd [FILE]");
  WriteFile(dh0 + "/Odd", Pattern(10, 1));
  WriteFile(dh0 + "/" + kCafeLatin1, Pattern(10, 2));
  SimProcess sim(dir, {"--volume", "DH0=" + dh0});
  const auto run = sim.Mivo({"--wait-ms", "100", "ls", "DH0:"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(run.out.substr(at, end - at));
  }
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{kCafeUtf8 + " [FILE]", "Odd [FILE]", "Odd [FILE]/"}));
}

// Names that would drive a terminal come out escaped into a pipe as onto a
// terminal (a pipe often ends at one, through less or tail); --raw-names
// gives the Amiga's bytes as they are.
TEST(MivoNames, AListingIntoAPipeCannotDriveTheTerminalBehindIt) {
  TempDir dir;
  const std::string dh0 = dir.File("dh0");
  fs::create_directories(dh0);
  // C1 controls: CSI and OSC ... ST as one byte each (the simulated Amiga
  // lists no C0 ones, which its line could not carry).
  WriteFile(dh0 +
                "/\x9d"
                "0;pwned\x9c",
            Pattern(10, 1));
  WriteFile(dh0 +
                "/\x9b"
                "2J",
            Pattern(10, 2));
  SimProcess sim(dir, {"--volume", "DH0=" + dh0});
  auto lines = [](const std::string& out) {
    std::vector<std::string> all;
    for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
      all.push_back(out.substr(at, end - at));
    }
    std::sort(all.begin(), all.end());
    return all;
  };
  auto run = sim.Mivo({"--wait-ms", "100", "ls", "DH0:"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(lines(run.out), (std::vector<std::string>{"?0;pwned? [FILE]", "?2J [FILE]"}));
  run = sim.Mivo({"--wait-ms", "100", "--raw-names", "ls", "DH0:"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(lines(run.out), (std::vector<std::string>{"\x9b"
                                                      "2J [FILE]",
                                                      "\x9d"
                                                      "0;pwned\x9c [FILE]"}));
}

struct Refused {
  const char* what;
  std::vector<std::string> command;  // "FILE" stands for a local file that exists
  const char* message;
};

TEST(MivoNames, WhatTheAmigaCannotNameSendsNoWord) {
  TempDir dir;
  const std::string euro = "5\xE2\x82\xAC.txt";
  WriteFile(dir.File(euro), Pattern(10, 1));
  WriteFile(dir.File("plain.txt"), Pattern(10, 1));
  const std::string longPath = "DH0:" + std::string(10000, 'a');
  const Refused cases[] = {
      {"a file name beyond Latin-1", {"put", dir.File(euro), "DH0:"}, "\"\xE2\x82\xAC\" (U+20AC)"},
      {"a typed name beyond Latin-1", {"put", dir.File("plain.txt"), "DH0:" + euro}, "U+20AC"},
      {"a get beyond Latin-1", {"get", "DH0:\xE2\x98\x83", dir.File("x")}, "U+2603"},
      {"a listing beyond Latin-1", {"ls", "DH0:\xC5\x81odz"}, "U+0141"},
      {"a long get", {"get", longPath, dir.File("x")}, "this one has 10004"},
      {"a long put", {"put", dir.File("plain.txt"), longPath}, "this one has 10004"},
      {"a long listing", {"ls", longPath}, "at most 255 characters"},
      {"a path made too long by the file's name",
       {"put", dir.File("plain.txt"), "DH0:" + std::string(247, 'b') + "/"},
       "this one has 261"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    testing::PtyPair line;
    std::vector<std::string> args = {MIVO_BINARY, "--port", line.slavePath()};
    args.insert(args.end(), c.command.begin(), c.command.end());
    const auto run = testing::RunProcess(args);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(line.Receive(1, 300).empty()) << "a word went out";
  }
}

TEST(MivoNames, APathOfTheLongestLengthGoesOut) {
  TempDir dir;
  const std::string dh0 = dir.File("dh0");
  fs::create_directories(dh0);
  SimProcess sim(dir, {"--volume", "DH0=" + dh0});
  WriteFile(dir.File("f"), Pattern(10, 1));
  // 255 characters of Latin-1 are 255 bytes on the line, however long their UTF-8.
  std::string name;
  for (int i = 0; i < 100; ++i) name += "\xC3\xA9";  // 100 × é
  const auto run = sim.Mivo({"put", dir.File("f"), "DH0:" + name});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(fs::exists(dh0 + "/" + std::string(100, '\xE9')));
}

}  // namespace
}  // namespace mivo
