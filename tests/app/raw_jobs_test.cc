// The two raw streaming jobs on the in-memory line: the frame, the context
// values they set, the local file they open (or refuse), and where the bytes go.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/jobs.h"
#include "app/status_rows.h"
#include "link/raw_stream.h"
#include "tests/support/file_bytes.h"
#include "tests/support/memory_line.h"
#include "tests/support/process.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using testing::Pattern;
using testing::ReadFile;
using testing::WriteFile;

constexpr char kSendTitle[] = "Envoie de donnees par type to SER:";
constexpr char kReceiveTitle[] = "Reception de donnees par type to SER:";

// The constructor body runs once every member exists, so the context can hold plain pointers to
// the rows, the transfer buffer and the line. A test can therefore give the job another line by
// changing context.port alone.
class RawJobsTest : public ::testing::Test {
 protected:
  RawJobsTest() {
    state.context.statusList = &rows;
    state.context.buffer = state.transferBuffer.data();
    state.context.port = &line;
    // Values an earlier job or the Properties dialog may have left.
    state.context.blockLength = 4096;
    state.context.maxErrors = 9;
    state.context.diskMode = 1;
    state.context.totalBytes = 77;
  }
  // The context's localName points into the storage of localFileName, which the assignment may
  // move, so the pointer is taken again afterwards. Setting localFileName alone could leave the
  // context with a stale pointer.
  void UseLocal(const std::string& path) {
    state.localFileName = path;
    state.context.localName = state.localFileName.c_str();
  }
  // The block length and error limit wanted here differ from those the constructor plants (1024
  // against 4096, 4 against 9), so the check passes only if the job set them itself.
  void ExpectJobValues(uint32_t totalBytes) {
    EXPECT_EQ(state.context.blockLength, 1024u);
    EXPECT_EQ(state.context.maxErrors, 4u);
    EXPECT_EQ(state.context.totalBytes, totalBytes);
    EXPECT_EQ(state.context.file, nullptr);
  }

  testing::TempDir dir;
  testing::MemoryLine line;
  ProgramState state;
  StatusRows rows;
};

TEST_F(RawJobsTest, SendStreamsTheWholeFileWithTheJobsValues) {
  // 2500 bytes: two full blocks of 1024 and a short one of 452, so the odd tail has to go out as
  // well.
  const auto data = Pattern(2 * 1024 + 452);
  WriteFile(dir.File("out.bin"), data);
  UseLocal(dir.File("out.bin"));
  RawSendJob(state);
  EXPECT_EQ(state.context.result, Outcome::kComplete);
  ExpectJobValues(static_cast<uint32_t>(data.size()));
  EXPECT_EQ(state.context.diskMode, 0);
  EXPECT_EQ(line.written(), data);
  EXPECT_EQ(rows.Rows(), (Strings{kSendTitle, "DONE: 2500 octets envoyes sur 2500"}));
  EXPECT_EQ(state.jobReport.outcome.end, Outcome::kComplete);
  EXPECT_EQ(state.listingKind, ListingKind::kNothing);
}

TEST_F(RawJobsTest, ASendWhoseFileCannotBeTakenShowsTheTitleOnly) {
  // Its size would not fit the stream's 32-bit count: only a fraction would go.
  const std::string huge = dir.File("huge");
  WriteFile(huge, {});
  // The file is lengthened without writing its content. Cut to 32 bits its size would read as 10,
  // a believable small file, so the job has to look at the full size.
  fs::resize_file(huge, (uint64_t{1} << 32) + 10);
  for (const std::string& path : {dir.File("missing"), dir.path(), huge}) {
    SCOPED_TRACE(path);
    rows.Reset();
    UseLocal(path);
    RawSendJob(state);
    EXPECT_EQ(state.context.result, Outcome::kLocalFile);
    EXPECT_EQ(rows.Rows(), Strings{kSendTitle});
    // The refusal must come before the stream starts: not even a first block may reach the line.
    EXPECT_TRUE(line.written().empty());
    EXPECT_NE(state.jobReport.fileError.find(path), std::string::npos) << state.jobReport.fileError;
  }
}

TEST_F(RawJobsTest, AReceiveGoesIntoTheChosenFileOnlyOnceTheStreamArrives) {
  struct Case {
    const char* name;
    size_t size;  // 0: nothing comes
  };
  for (const Case& c : {Case{"a stream comes", 2 * 1024 + 300}, Case{"nothing comes", 0}}) {
    SCOPED_TRACE(c.name);
    rows.Reset();
    const std::string target = dir.File("target");
    // The old content is longer than the 2348 bytes that come in the first case, so new data
    // written over it without shortening the file would leave a tail and fail the comparison.
    const auto old = Pattern(5000, 3);
    WriteFile(target, old);
    UseLocal(target);
    const auto data = Pattern(c.size, 4);
    const bool comes = c.size > 0;
    if (comes) line.DeliverAfter(200, data);
    // The quiet time only counts once bytes have come: without them the user gives up.
    const uint32_t start = line.fakeClock().now();
    line.OnIdle([&](testing::MemoryLine& l) {
      // The clock runs on from one case to the next, hence the difference from start. The wait of
      // 3000 is well beyond the quiet time of 500 given to the job, so a receive that counted
      // quiet time before the first byte would end as complete instead of cancelled.
      if (!comes && l.fakeClock().now() - start >= 3000) state.context.cancelRequested = 1;
    });
    RawReceiveJobEndingWhenIdle(state, 500);
    const Outcome ended = comes ? Outcome::kComplete : Outcome::kCancelled;
    EXPECT_EQ(state.context.result, ended);
    // A raw stream announces no length, so the job puts its cap where other jobs have a size; the
    // planted 77 must be gone.
    ExpectJobValues(kRawReceiveCap);
    EXPECT_EQ(state.context.diskMode, 0);
    EXPECT_EQ(ReadFile(target), c.size > 0 ? data : old);
    EXPECT_FALSE(fs::exists(target + ".part"));
    const std::string n = std::to_string(c.size);
    // The closing row with the count appears only if bytes came; a cancel with nothing received
    // ends at the CANCEL row.
    const Strings expected =
        c.size > 0 ? Strings{kReceiveTitle, "DONE: " + n + " octets recu(s)", n + " octets recu(s)"}
                   : Strings{kReceiveTitle, "CANCEL: 0 octets recu(s)"};
    EXPECT_EQ(rows.Rows(), expected);
    EXPECT_EQ(state.jobReport.outcome.bytes, c.size);
    EXPECT_EQ(state.jobReport.outcome.end, ended);
    EXPECT_TRUE(line.written().empty());  // nothing is ever sent
    state.context.cancelRequested = 0;
    // The callback holds references to locals of this round, so it is taken off the line before
    // they go out of scope.
    line.OnIdle({});
  }
}

// The window's receive ends by itself kRawIdleMs after the last byte.
TEST_F(RawJobsTest, TheWindowsReceiveEndsByItselfAfterTheQuietTime) {
  const std::string target = dir.File("target");
  UseLocal(target);
  const auto data = Pattern(3000, 5);
  line.DeliverAfter(100, data);
  RawReceiveJob(state);
  EXPECT_EQ(state.context.result, Outcome::kComplete);
  EXPECT_EQ(ReadFile(target), data);
  // The fake clock starts at 0 and the bytes are due at 100, so the job cannot end earlier than
  // the full quiet time after that. This is a lower bound only.
  EXPECT_GE(line.fakeClock().now(), 100 + kRawIdleMs);
  EXPECT_EQ(rows.Rows(),
            (Strings{kReceiveTitle, "DONE: 3000 octets recu(s)", "3000 octets recu(s)"}));
}

TEST_F(RawJobsTest, TheCancelIsTheReceivesNormalEndAndKeepsEverythingThatCame) {
  const std::string target = dir.File("target");
  UseLocal(target);
  const auto data = Pattern(3000, 5);
  line.DeliverAfter(100, data);
  // The user presses Cancel once the Amiga's TYPE has finished.
  line.OnIdle([&](testing::MemoryLine& l) {
    // Pending also counts bytes not yet due, so it stands at 3000 until the job reads. Up to 1015
    // bytes may still be waiting when the flag goes up, and the file must hold all 3000
    // nevertheless.
    if (l.Pending() < 1016 && l.fakeClock().now() > 1000) state.context.cancelRequested = 1;
  });
  RawReceiveJob(state);
  EXPECT_EQ(state.context.result, Outcome::kCancelled);
  // Unlike a cancel with nothing received, this one puts the data under the chosen name.
  EXPECT_EQ(ReadFile(target), data);
  EXPECT_EQ(rows.Rows(),
            (Strings{kReceiveTitle, "CANCEL: 3000 octets recu(s)", "3000 octets recu(s)"}));
  EXPECT_EQ(state.jobReport.outcome.end, Outcome::kCancelled);
  EXPECT_EQ(state.jobReport.outcome.bytes, 3000u);
}

TEST_F(RawJobsTest, ABadDestinationIsRefusedBeforeAnyByteIsTaken) {
  WriteFile(dir.File("plain"), {'x'});
  fs::create_directories(dir.File("locked"));
  // Without write permission the folder can be entered and listed, but no file can be created in
  // it.
  fs::permissions(dir.File("locked"), fs::perms::owner_read | fs::perms::owner_exec);
  std::vector<std::string> paths = {dir.File("no/such/folder/file"), dir.path(),
                                    dir.File("plain/file")};
  // Permissions do not hold back root.
  if (geteuid() != 0) paths.push_back(dir.File("locked/file"));
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    rows.Reset();
    // A new line for each path starts with its clock at 0 and its 4096 bytes unread, which the
    // checks below depend on.
    testing::MemoryLine fresh;
    state.context.port = &fresh;
    fresh.DeliverAfter(100, Pattern(4096));
    UseLocal(path);
    RawReceiveJobEndingWhenIdle(state, 5000);
    EXPECT_EQ(state.context.result, Outcome::kLocalFile);
    EXPECT_EQ(rows.Rows(), Strings{kReceiveTitle});
    EXPECT_EQ(fresh.Pending(), 4096u);  // refused at once, not after the stream
    EXPECT_EQ(fresh.fakeClock().now(), 0u);
    EXPECT_FALSE(state.jobReport.fileError.empty());
  }
  fs::permissions(dir.File("locked"), fs::perms::owner_all);
}

}  // namespace
}  // namespace mivo
