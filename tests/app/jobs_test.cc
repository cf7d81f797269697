// The job mechanism: the frame every job follows, the worker marked before it
// starts, the hand-shake with the front end's view, and the cancel.
#include "app/jobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/status_rows.h"
#include "link/block_texts.h"
#include "tests/link/amiga_peers.h"
#include "tests/support/counting_view.h"
#include "tests/support/file_bytes.h"
#include "tests/support/memory_line.h"
#include "tests/support/process.h"

namespace mivo {
namespace {

using Strings = std::vector<std::string>;

using testing::CountingView;

// A gate a job waits at until the test opens it.
class Gate {
 public:
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void Pass() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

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
  state.listingState = 1;
  state.context.result = 77;
  CountingView view;
  state.context.worker.store(&state);  // as the start of a job leaves it
  EXPECT_FALSE(ShowProgress(state, view));
  bool ran = false;
  RunJobFrame(state, "Reception de la ROM", [&](ProgramState&) { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_EQ(rows.Rows(), Strings{"Reception de la ROM"});
  EXPECT_EQ(state.listingState, 0);
  EXPECT_EQ(state.context.result, 77);
  EXPECT_EQ(state.context.worker.load(), nullptr);
  EXPECT_EQ(view.closes(), 1);
}

TEST_F(JobsTest, TheFrameDrainsStaleInputBeforeTheJobsOwnPart) {
  testing::MemoryLine line;
  line.Deliver("stale bytes from an earlier exchange");
  state.context.port = &line;
  size_t queuedAtStart = 99;
  RunJobFrame(state, "t", [&](ProgramState& s) { queuedAtStart = s.context.port->QueuedBytes(); });
  EXPECT_EQ(queuedAtStart, 0u);
}

TEST_F(JobsTest, ALongTitleIsCutToTheStatusTextWithoutSplittingACharacter) {
  // 510 ASCII bytes, then a two-byte character that would end at byte 512.
  const std::string title = std::string(510, 'a') + "\xC3\xA9" + std::string(300, 'b');
  RunJobFrame(state, title, [](ProgramState&) {});
  const std::string row = rows.Text(0);
  EXPECT_EQ(row, std::string(510, 'a'));
  EXPECT_EQ(state.statusText[510], '\0');

  RunJobFrame(state, std::string(700, 'x'), [](ProgramState&) {});
  EXPECT_EQ(rows.Text(0), std::string(511, 'x'));
}

TEST_F(JobsTest, TheWorkerIsMarkedBeforeItsThreadRuns) {
  Gate gate;
  JobThread worker;
  ASSERT_TRUE(worker.Start(state, [&](ProgramState& s) {
    gate.Pass();
    RunJobFrame(s, "t", [](ProgramState&) {});
  }));
  EXPECT_NE(state.context.worker.load(), nullptr);
  EXPECT_TRUE(worker.Running());
  CountingView view;
  EXPECT_FALSE(ShowProgress(state, view));  // the job still runs: the view stays
  gate.Open();
  EXPECT_TRUE(view.WaitClosed());  // the job's end closes it
  worker.Wait();
  EXPECT_FALSE(worker.Running());
  EXPECT_EQ(state.context.worker.load(), nullptr);
  ForgetProgress(state);
  EXPECT_EQ(state.progressWindow.load(), nullptr);
}

TEST_F(JobsTest, AJobThatEndedBeforeItsViewWasShownClosesTheViewAtOnce) {
  JobThread worker;
  ASSERT_TRUE(
      worker.Start(state, [](ProgramState& s) { RunJobFrame(s, "t", [](ProgramState&) {}); }));
  worker.Wait();
  CountingView view;
  EXPECT_TRUE(ShowProgress(state, view));
  EXPECT_EQ(view.closes(), 0);
}

TEST_F(JobsTest, CancelAsksTheJobToStopAndANewJobWaitsForItsEnd) {
  Gate gate;
  std::atomic<bool> sawCancel{false};
  JobThread worker;
  ASSERT_TRUE(worker.Start(state, [&](ProgramState& s) {
    while (s.context.cancelRequested == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sawCancel = true;
    gate.Pass();  // still finishing its pass after the cancel
  }));
  CancelJob(state);
  EXPECT_EQ(state.context.cancelRequested.load(), 1);
  EXPECT_EQ(state.context.worker.load(), nullptr);
  while (!sawCancel) std::this_thread::yield();
  EXPECT_FALSE(worker.Start(state, [](ProgramState&) {}));  // the cancelled one still runs
  gate.Open();
  worker.Wait();
  EXPECT_TRUE(worker.Start(state, [](ProgramState&) {}));
  worker.Wait();
}

TEST_F(JobsTest, ACancelAfterTheJobEndedChangesNothing) {
  JobThread worker;
  ASSERT_TRUE(
      worker.Start(state, [](ProgramState& s) { RunJobFrame(s, "t", [](ProgramState&) {}); }));
  worker.Wait();
  CancelJob(state);
  EXPECT_EQ(state.context.cancelRequested.load(), 0);
}

TEST_F(JobsTest, DestroyingTheWorkerCancelsARunningJobAndWaitsForIt) {
  std::atomic<bool> ended{false};
  {
    JobThread worker;
    ASSERT_TRUE(worker.Start(state, [&](ProgramState& s) {
      while (s.context.cancelRequested == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ended = true;
    }));
  }
  EXPECT_TRUE(ended);
}

TEST_F(JobsTest, RomDumpJobRunsTheWholeFrameOnItsWorker) {
  testing::TempDir dir;
  testing::MemoryLine line;
  line.Deliver("junk");  // drained by the frame, never taken for ROM bytes
  const auto rom = testing::Pattern(kRomBytes, 11);
  testing::AmigaSender amiga(line, rom);
  amiga.StartOnWord("RROM");
  state.context.port = &line;
  state.localFileName = dir.File("k.rom");
  state.context.localName = state.localFileName.c_str();
  state.context.waitTimeMs = 800;

  CountingView view;
  JobThread worker;
  ASSERT_TRUE(worker.Start(state, RomDumpJob));
  ShowProgress(state, view);
  worker.Wait();
  EXPECT_EQ(view.closes(), 1);
  EXPECT_EQ(state.context.result, 1);
  EXPECT_EQ(rows.Rows(), (Strings{"Reception de la ROM", "DONE: 524288 octets recu sur 524288"}));
  EXPECT_EQ(state.jobReport.outcome.end, TransferEnd::kComplete);
  EXPECT_EQ(state.context.file, nullptr);
  EXPECT_EQ(testing::ReadFile(state.localFileName), rom);
}

}  // namespace
}  // namespace mivo
