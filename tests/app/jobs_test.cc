// The frame every job follows, and the names a job keeps for itself.
#include "app/jobs.h"

#include <gtest/gtest.h>

#include "app/status_rows.h"
#include "tests/support/memory_line.h"

namespace mivo {
namespace {

using Strings = std::vector<std::string>;

// No port is set here, so the frame runs without one unless a test puts its own line in the
// context.
class JobsTest : public ::testing::Test {
 protected:
  JobsTest() {
    state.context.statusList = &rows;
    state.context.buffer = state.transferBuffer.data();
  }
  ProgramState state;
  StatusRows rows;
};

TEST_F(JobsTest, WithoutAPortTheFrameShowsTheTitleAndEnds) {
  rows.Insert(0, "an old listing entry");
  state.listingKind = ListingKind::kDirectory;
  // A value set beforehand, so the check at the end shows that a frame ending without a port
  // leaves the last result alone.
  state.context.result = Outcome::kOverLimit;
  bool ran = false;
  RunJobFrame(state, "Reception de la ROM", [&](ProgramState&) { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_EQ(rows.Rows(), Strings{"Reception de la ROM"});
  EXPECT_EQ(state.listingKind, ListingKind::kNothing);
  EXPECT_EQ(state.context.result, Outcome::kOverLimit);
}

TEST_F(JobsTest, TheFrameDrainsStaleInputBeforeTheJobsOwnPart) {
  testing::MemoryLine line;
  line.Deliver("stale bytes from an earlier exchange");
  state.context.port = &line;
  // Starts at 99 so that the 0 expected below proves both that the job's part ran and that the
  // queue was empty by then.
  size_t queuedAtStart = 99;
  RunJobFrame(state, "t", [&](ProgramState& s) { queuedAtStart = s.context.port->QueuedBytes(); });
  EXPECT_EQ(queuedAtStart, 0u);
}

TEST_F(JobsTest, ALongTitleIsCutToTheStatusTextWithoutSplittingACharacter) {
  // 510 ASCII bytes, then a two-byte character that would end at byte 512.
  const std::string title = std::string(510, 'a') + "\xC3\xA9" + std::string(300, 'b');
  // The text holds at most 511 bytes. A cut there would keep \xC3 without its \xA9, so the whole
  // character goes and 510 bytes remain.
  RunJobFrame(state, title, [](ProgramState&) {});
  const std::string row = rows.Text(0);
  EXPECT_EQ(row, std::string(510, 'a'));
  EXPECT_EQ(state.statusText.size(), 510u);

  // With single-byte characters the cut falls exactly on the limit: 700 bytes become 511.
  RunJobFrame(state, std::string(700, 'x'), [](ProgramState&) {});
  EXPECT_EQ(rows.Text(0), std::string(511, 'x'));
}

TEST_F(JobsTest, AJobKeepsItsOwnCopyOfItsNames) {
  std::string local = "/tmp/first.bin";
  std::string amiga = "DH0:first";
  std::string seenLocal, seenAmiga;
  const JobProcedure job = WithNames(
      [&](ProgramState& s) {
        local = "changed meanwhile";  // the window's own texts change while the job runs
        amiga.clear();
        // Copied into strings while the job runs, because the context's pointers are null again
        // once it returns.
        seenLocal = s.context.localName;
        seenAmiga = s.context.remoteName;
      },
      {local, amiga});
  job(state);
  EXPECT_EQ(seenLocal, "/tmp/first.bin");
  EXPECT_EQ(seenAmiga, "DH0:first");
  EXPECT_EQ(state.context.localName, nullptr);  // nothing points into the job's copy after it
  EXPECT_EQ(state.context.remoteName, nullptr);
}

}  // namespace
}  // namespace mivo
