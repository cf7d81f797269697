// The aligner's file step: what it writes, what it refuses, and that a
// destination is replaced whole or not at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "align/aligner.h"
#include "tests/align/hunk_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/process.h"

namespace mivo {
namespace {

using testing::ReadFile;
using testing::WriteFile;

using testing::TempDir;

// Counts direct entries only, and a symbolic link as one whatever it points to. A temporary file
// that was left behind raises the count.
size_t EntriesIn(const std::string& directory) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(directory),
                                           std::filesystem::directory_iterator()));
}

// Four bytes that differ from anything the aligner writes, so a destination that was touched shows
// in a plain comparison.
const std::vector<uint8_t> kOldDestination = {'o', 'l', 'd', '\n'};

// GoogleTest builds a new fixture for each test, so each has a folder of its own. `dir` must stay
// the first member, as the two paths are initialised from it; neither file exists until a test
// writes it.
class AlignExecutableTest : public ::testing::Test {
 protected:
  TempDir dir;
  const std::string source = dir.File("prog");
  const std::string dest = dir.File("prog.aligned");
};

TEST_F(AlignExecutableTest, WritesTheAlignedImage) {
  const std::vector<uint8_t> bytes = testing::OneCodeHunk(250);  // 1,036 bytes
  WriteFile(source, bytes);
  const AlignFileResult result = AlignExecutable(source, dest, 200);
  EXPECT_EQ(result.result, Outcome::kComplete);
  EXPECT_EQ(result.message, "");
  EXPECT_EQ(ReadFile(dest), AlignImage(bytes, 200).bytes);
  // 1,036 bytes are rounded up to the next multiple of 200, which is 6 * 200.
  EXPECT_EQ(ReadFile(dest).size(), 1200u);
  EXPECT_EQ(ReadFile(source), bytes);
  EXPECT_EQ(EntriesIn(dir.path()), 2u);  // no temporary file left behind
}

TEST_F(AlignExecutableTest, ReplacesAnExistingDestinationKeepingItsPermissions) {
  WriteFile(source, testing::OneCodeHunk(4));
  WriteFile(dest, std::vector<uint8_t>(5000, 0xAA));  // longer than the output
  // This mode is neither the 0600 that mkstemp gives nor the 0644 of a new file under the usual
  // umask, so permissions that were not carried over would show.
  ASSERT_EQ(::chmod(dest.c_str(), 0640), 0);
  ASSERT_EQ(AlignExecutable(source, dest, 16).result, Outcome::kComplete);
  // Comparing whole contents also catches a tail of 0xAA bytes, which writing over the longer file
  // without truncating it would leave.
  EXPECT_EQ(ReadFile(dest), AlignImage(testing::OneCodeHunk(4), 16).bytes);
  struct stat info {};
  ASSERT_EQ(::stat(dest.c_str(), &info), 0);
  // The mask drops the file type but keeps the setuid, setgid and sticky bits, so none of those
  // may appear either.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(AlignExecutableTest, ReplacesTheTargetOfALinkedDestination) {
  WriteFile(source, testing::OneCodeHunk(4));
  const std::string target = dir.File("target");
  WriteFile(target, kOldDestination);
  ASSERT_EQ(::symlink(target.c_str(), dest.c_str()), 0);
  ASSERT_EQ(AlignExecutable(source, dest, 16).result, Outcome::kComplete);
  // Renaming a new file onto `dest` itself would replace the link and leave the target old; this
  // line and the next rule out both.
  EXPECT_TRUE(std::filesystem::is_symlink(dest));
  EXPECT_EQ(ReadFile(target), AlignImage(testing::OneCodeHunk(4), 16).bytes);
}

TEST_F(AlignExecutableTest, FourMebibytesAndNotAByteMore) {
  // The fixture wraps the code in 36 bytes: (4194304 - 36) / 4 = 1048567 longwords, which make
  // 4194268 bytes of code and exactly the limit in all.
  std::vector<uint8_t> bytes = testing::OneCodeHunk((kMaxAlignSource - 36) / 4);
  ASSERT_EQ(bytes.size(), 4194304u);
  WriteFile(source, bytes);
  EXPECT_EQ(AlignExecutable(source, dest, 200).result, Outcome::kComplete);
  // The limit holds for the source, not for the output: 4194304 bytes round up to 20972 * 200 =
  // 4194400.
  EXPECT_EQ(ReadFile(dest).size(), 4194400u);

  bytes.push_back(0);
  WriteFile(source, bytes);
  WriteFile(dest, kOldDestination);
  const AlignFileResult result = AlignExecutable(source, dest, 200);
  EXPECT_EQ(result.result, Outcome::kFailed);
  EXPECT_EQ(result.message, "Too Big file");
  EXPECT_EQ(ReadFile(dest), kOldDestination);
}

TEST_F(AlignExecutableTest, MalformedSourcesLeaveTheDestinationAsItWas) {
  for (const testing::MalformedCase& c : testing::MalformedCases()) {
    SCOPED_TRACE(c.name);
    // Both files are written afresh for each case, so damage done by one cannot hide in the next.
    WriteFile(source, c.bytes);
    WriteFile(dest, kOldDestination);
    const AlignFileResult result = AlignExecutable(source, dest, 200);
    EXPECT_EQ(result.result, Outcome::kFailed);
    EXPECT_EQ(result.message, AlignStatusMessage(c.status));
    // Without this, the comparison above would also pass for a status that has no text.
    EXPECT_FALSE(result.message.empty());
    EXPECT_EQ(ReadFile(dest), kOldDestination);
    EXPECT_EQ(ReadFile(source), c.bytes);
    EXPECT_EQ(EntriesIn(dir.path()), 2u);
  }
}

// The source and the alignment are the dialog's to report; a destination that
// cannot take the output is named with the reason.
TEST_F(AlignExecutableTest, FailsSayingWhatIsWrongWithTheDestination) {
  const std::string folder = dir.File("folder");
  std::filesystem::create_directory(folder);
  // A file that is no regular file, of the test's own: replacing it would show.
  const std::string pipe = dir.File("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string source;
    std::string dest;
    uint32_t alignment;
    std::string why;  // what the message says of an unusable destination
  };
  const Case cases[] = {
      {"AlignmentNotMultipleOf4", source, dest, 6, ""},
      {"AlignmentZero", source, dest, 0, ""},
      {"NoSourceChosen", "", dest, 200, ""},
      {"MissingSource", dir.File("missing"), dest, 200, ""},
      {"SourceIsAFolder", folder, dest, 200, ""},
      {"NoDestinationChosen", source, "", 200, ""},
      {"DestinationInAMissingFolder", source, dir.File("missing/out"), 200,
       "No such file or directory"},
      {"DestinationIsAFolder", source, folder, 200, "a folder, not a regular file"},
      {"DestinationIsAPipe", source, pipe, 200, "a pipe (FIFO), not a regular file"},
      {"DestinationIsADevice", source, "/dev/null", 200, "a device, not a regular file"},
  };
  // The table holds only paths, so the source can be written after it. It is a valid executable,
  // which leaves each case a single reason to fail.
  WriteFile(source, testing::OneCodeHunk(4));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::filesystem::is_regular_file(c.dest)) WriteFile(c.dest, kOldDestination);
    const AlignFileResult result = AlignExecutable(c.source, c.dest, c.alignment);
    // An empty `why` marks the cases that are about the source, the alignment or a destination not
    // chosen: they give kFailed and no message. The others give kLocalFile and name the
    // destination.
    EXPECT_EQ(result.result, c.why.empty() ? Outcome::kFailed : Outcome::kLocalFile);
    EXPECT_EQ(result.message,
              c.why.empty() ? "" : "The destination " + c.dest + " cannot be written: " + c.why);
    // Nothing stood at this path before, so a refused call must not create it.
    if (c.dest == dest) {
      EXPECT_FALSE(std::filesystem::exists(dest));
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    // The count also shows that the folder "missing" was not created to make room for the output.
    EXPECT_EQ(EntriesIn(dir.path()), 3u);  // the source, the folder and the pipe
  }
}

TEST_F(AlignExecutableTest, TheSourceItselfIsNoDestination) {
  const std::vector<uint8_t> bytes = testing::OneCodeHunk(4);
  WriteFile(source, bytes);
  const std::string hardLink = dir.File("hard");
  const std::string softLink = dir.File("soft");
  ASSERT_EQ(::link(source.c_str(), hardLink.c_str()), 0);
  ASSERT_EQ(::symlink(source.c_str(), softLink.c_str()), 0);
  // Five names for one file: its own path, a detour through ".", one through "..", a hard link and
  // a symbolic link. Comparing the strings would catch only the first, and resolving paths would
  // still miss the hard link, which shares nothing but the file itself.
  for (const std::string& same :
       {source, dir.path() + "/./prog",
        dir.path() + "/../" + std::filesystem::path(dir.path()).filename().string() + "/prog",
        hardLink, softLink}) {
    SCOPED_TRACE(same);
    const AlignFileResult result = AlignExecutable(source, same, 200);
    EXPECT_EQ(result.result, Outcome::kLocalFile);
    EXPECT_EQ(result.message,
              "The destination " + same + " cannot be written: it is the source file itself");
    EXPECT_EQ(ReadFile(source), bytes);
    // The source and its two links.
    EXPECT_EQ(EntriesIn(dir.path()), 3u);
  }
}

// Runs in a child: files it writes stop growing at `limit` bytes. True when
// the aligner says it failed.
bool AlignFailsWithFileSizeLimit(const std::string& source, const std::string& dest, rlim_t limit) {
  ::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of killing the process
  // The hard limit drops along with the soft one, and a process without privileges cannot raise it
  // again. In the test process itself it would cripple the tests that follow.
  const rlimit fileSize{limit, limit};
  // Returning false here makes the child exit with 1, so a limit that could not be set fails the
  // test instead of passing it unnoticed.
  if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) return false;
  return AlignExecutable(source, dest, 200).result == Outcome::kFailed;
}

// A write that stops short (here: the file-size limit, as a full disk would)
// fails and leaves the old destination whole.
TEST_F(AlignExecutableTest, AShortWriteLeavesNoHalfWrittenDestination) {
  WriteFile(source, testing::OneCodeHunk(250));
  WriteFile(dest, kOldDestination);
  // EXPECT_EXIT evaluates the statement in a child process, so the limit and the ignored signal
  // end with it. The output would be 1200 bytes, so 600 stops the write midway, and exit code 0
  // means that the aligner reported the failure.
  EXPECT_EXIT(_exit(AlignFailsWithFileSizeLimit(source, dest, 600) ? 0 : 1),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(dest), kOldDestination);
  EXPECT_EQ(EntriesIn(dir.path()), 2u);
}

}  // namespace
}  // namespace mivo
