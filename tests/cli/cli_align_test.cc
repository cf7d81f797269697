// mivo align run as a user would run it: no serial port needed, the dialog's
// messages on the output, 0 only for "Done !".
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/align/hunk_fixture.h"
#include "tests/support/process.h"
#include "tests/support/file_bytes.h"

namespace mivo {
namespace {

using testing::ReadFile;
using testing::WriteFile;

using testing::RunProcess;
using testing::TempDir;

struct CliCase {
  std::vector<std::string> options;
  int exitCode;
  std::string out;
  uintmax_t destLength;  // 0: no destination written
};

TEST(MivoAlign, ExitsZeroOnlyWhenDone) {
  std::vector<uint8_t> notObject = testing::OneCodeHunk(250);
  testing::SetLongword(notObject, 0, 0x3E7);
  const CliCase cases[] = {
      {{}, 0, "Done !\n", 1200},  // the default alignment 200
      {{"--align", "196"}, 0, "Done !\n", 1176},
      {{"--align=-4"}, 1, "Invalid value (valid must be 0-8192)\n", 0},
      {{"--align", "201"}, 1, "Must be 4 multiple!\n", 0},
      // Only whole numbers: the dialog's field would read 12 and 4 and 0.
      {{"--align", "12abc"}, 2, "", 0},
      {{"--align", "4.5"}, 2, "", 0},
      {{"--align", "abc"}, 2, "", 0},
      {{"--align", ""}, 2, "", 0},
      {{"--align", "12345678"}, 2, "", 0},
  };
  for (const CliCase& c : cases) {
    TempDir dir;
    WriteFile(dir.File("prog"), testing::OneCodeHunk(250));  // 1,036 bytes
    // A port that cannot open: the aligner must not need one.
    std::vector<std::string> args = {MIVO_BINARY, "--port",         "/dev/mivo-missing",
                                     "align",     dir.File("prog"), dir.File("out")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto run = RunProcess(args);
    SCOPED_TRACE(c.options.empty() ? "default" : c.options.back());
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.out, c.out);
    if (c.destLength) {
      EXPECT_EQ(std::filesystem::file_size(dir.File("out")), c.destLength);
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir.File("out")));
    }
  }
}

TEST(MivoAlign, AnUnusableDestinationIsNamedAndExitsFour) {
  TempDir dir;
  const auto bytes = testing::OneCodeHunk(250);
  WriteFile(dir.File("prog"), bytes);
  std::filesystem::create_directory(dir.File("folder"));
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {
      {dir.File("fifo"), "a pipe (FIFO), not a regular file"},
      {"/dev/null", "a device, not a regular file"},
      {dir.File("folder"), "a folder, not a regular file"},
      {dir.File("prog"), "it is the source file itself"},
      {dir.File("missing/out"), "No such file or directory"},
  };
  for (const auto& [dest, why] : cases) {
    SCOPED_TRACE(dest);
    const auto run = RunProcess({MIVO_BINARY, "align", dir.File("prog"), dest}, 10000);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 4) << run.out << run.err;
    EXPECT_EQ(run.out, "The destination " + dest + " cannot be written: " + why + "\nFailed !\n");
  }
  EXPECT_EQ(ReadFile(dir.File("prog")), bytes);
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("folder")));
  EXPECT_TRUE(std::filesystem::is_fifo(dir.File("fifo")));
}

TEST(MivoAlign, PrintsTheAlignersMessageBeforeTheDialogs) {
  TempDir dir;
  std::vector<uint8_t> notObject = testing::OneCodeHunk(4);
  testing::SetLongword(notObject, 0, 0x3E7);
  WriteFile(dir.File("prog"), notObject);
  const auto run = RunProcess({MIVO_BINARY, "align", dir.File("prog"), dir.File("out")});
  EXPECT_EQ(run.exitCode, 1);
  // Comparing the whole output fixes the order of the two messages and that both go to standard
  // output, not the error stream.
  EXPECT_EQ(run.out, "The source file is not an Amiga Object\nFailed !\n");
}

TEST(MivoAlign, NeedsASourceAndADestination) {
  const auto run = RunProcess({MIVO_BINARY, "align", "/tmp/only-one"});
  // 2 marks a wrong command line, apart from the 1 of a refused alignment.
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("mivo --help"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace mivo
