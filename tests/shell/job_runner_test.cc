// The worker thread and its hand-shake with the view that waits for it: the
// job marked before its thread starts, the view closed by the job's end or at
// once when the job had already ended, and the cancel.
#include "shell/job_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/status_rows.h"
#include "media/image_report.h"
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

class JobThreadTest : public ::testing::Test {
 protected:
  JobThreadTest() {
    state.context.statusList = &rows;
    state.context.buffer = state.transferBuffer.data();
  }
  ProgramState state;
  StatusRows rows;
};

TEST_F(JobThreadTest, TheWorkerIsMarkedBeforeItsThreadRuns) {
  Gate gate;
  JobThread worker;
  ASSERT_TRUE(worker.Start(state, [&](ProgramState& s) {
    gate.Pass();
    RunJobFrame(s, "t", [](ProgramState&) {});
  }));
  EXPECT_TRUE(worker.Marked());
  EXPECT_TRUE(worker.Running());
  CountingView view;
  EXPECT_FALSE(worker.ShowProgress(view));  // the job still runs: the view stays
  gate.Open();
  EXPECT_TRUE(view.WaitClosed());  // the job's end closes it
  worker.Wait();
  EXPECT_FALSE(worker.Running());
  EXPECT_FALSE(worker.Marked());
  worker.ForgetProgress(view);
  EXPECT_EQ(worker.progressViews().load(), nullptr);
}

TEST_F(JobThreadTest, AJobThatEndedBeforeItsViewWasShownClosesTheViewAtOnce) {
  JobThread worker;
  ASSERT_TRUE(
      worker.Start(state, [](ProgramState& s) { RunJobFrame(s, "t", [](ProgramState&) {}); }));
  worker.Wait();
  CountingView view;
  EXPECT_TRUE(worker.ShowProgress(view));
  EXPECT_EQ(view.closes(), 0);
}

TEST_F(JobThreadTest, CancelAsksTheJobToStopAndANewJobWaitsForItsEnd) {
  Gate gate;
  std::atomic<bool> sawCancel{false};
  JobThread worker;
  ASSERT_TRUE(worker.Start(state, [&](ProgramState& s) {
    while (s.context.cancelRequested == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sawCancel = true;
    gate.Pass();  // still finishing its pass after the cancel
  }));
  worker.Cancel();
  EXPECT_EQ(state.context.cancelRequested.load(), 1);
  EXPECT_FALSE(worker.Marked());
  while (!sawCancel) std::this_thread::yield();
  EXPECT_FALSE(worker.Start(state, [](ProgramState&) {}));  // the cancelled one still runs
  gate.Open();
  worker.Wait();
  EXPECT_TRUE(worker.Start(state, [](ProgramState&) {}));
  worker.Wait();
}

TEST_F(JobThreadTest, ACancelAfterTheJobEndedChangesNothing) {
  JobThread worker;
  ASSERT_TRUE(
      worker.Start(state, [](ProgramState& s) { RunJobFrame(s, "t", [](ProgramState&) {}); }));
  worker.Wait();
  worker.Cancel();
  EXPECT_EQ(state.context.cancelRequested.load(), 0);
}

TEST_F(JobThreadTest, DestroyingTheWorkerCancelsARunningJobAndWaitsForIt) {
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

TEST_F(JobThreadTest, RomDumpJobRunsTheWholeFrameOnItsWorker) {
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
  worker.ShowProgress(view);
  worker.Wait();
  EXPECT_EQ(view.closes(), 1);
  EXPECT_EQ(state.context.result, Outcome::kComplete);
  // The image's own check follows the transfer's rows.
  Strings expected = {"Reception de la ROM", "DONE: 524288 octets recu sur 524288"};
  for (const auto& row : media::CheckImage(rom, media::ImageKind::kRom).rows)
    expected.push_back(row);
  EXPECT_EQ(rows.Rows(), expected);
  EXPECT_TRUE(state.checkReport.imageChecked);
  EXPECT_TRUE(state.checkReport.image.damaged);  // a pattern is no Kickstart
  EXPECT_EQ(state.checkReport.verify.end, VerifyEnd::kNotRun);
  EXPECT_EQ(state.jobReport.outcome.end, Outcome::kComplete);
  EXPECT_EQ(state.context.file, nullptr);
  EXPECT_EQ(testing::ReadFile(state.localFileName), rom);
}

}  // namespace
}  // namespace mivo
