// Jobs behind the progress dialog: the hand-shake with the view, the cancel,
// a command held back behind a finishing worker, and the shutdown during a job.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "link/block_texts.h"
#include "shell/shell.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/counting_view.h"
#include "tests/support/eventually.h"
#include "tests/support/memory_line.h"

namespace mivo {
namespace {

using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

using testing::CountingView;

using testing::Eventually;

// A port that notes, when it is closed, whether the worker still ran.
class WatchedPort final : public SerialPort {
 public:
  WatchedPort(std::unique_ptr<SerialPort> inner, std::function<void()> onClose)
      : inner_(std::move(inner)), onClose_(std::move(onClose)) {}
  ~WatchedPort() override { onClose_(); }
  LineStatus QueryStatus() override { return inner_->QueryStatus(); }
  uint32_t QueuedBytes() override { return inner_->QueuedBytes(); }
  void PurgeInput() override { inner_->PurgeInput(); }
  void PurgeOutput() override { inner_->PurgeOutput(); }
  void DrainOutput() override { inner_->DrainOutput(); }
  uint32_t Read(uint8_t* dst, uint32_t count) override { return inner_->Read(dst, count); }
  uint32_t Write(const uint8_t* src, uint32_t count) override { return inner_->Write(src, count); }
  bool SetBaudRate(uint32_t rate) override { return inner_->SetBaudRate(rate); }
  uint32_t GetBaudRate() override { return inner_->GetBaudRate(); }
  void SetReadTimeouts(const ReadTimeouts& t) override { inner_->SetReadTimeouts(t); }
  ReadTimeouts GetReadTimeouts() override { return inner_->GetReadTimeouts(); }
  void WaitForInput(uint32_t queued, uint32_t ms) override { inner_->WaitForInput(queued, ms); }
  Clock& clock() override { return inner_->clock(); }

 private:
  std::unique_ptr<SerialPort> inner_;
  std::function<void()> onClose_;
};

// Whether a row starts with the cancel row of a receive.
bool HasCancelRow(const Strings& rows) {
  return std::any_of(rows.begin(), rows.end(),
                     [](const std::string& row) { return row.rfind("CANCEL: ", 0) == 0; });
}

class ShellJobs : public ShellOnSim {};

TEST_F(ShellJobs, ACompletedJobClosesItsDialogByItself) {
  ASSERT_NO_FATAL_FAILURE(Start());
  int closes = -1;
  ui.onProgress = [&](WaitSession& session) {
    CountingView view;
    if (!session.Attach(view)) {
      EXPECT_TRUE(view.WaitClosed());
    }
    session.Detach(view);
    closes = view.closes();
  };
  ui.saveAnswers = {dir.File("k.rom")};
  shell->DispatchCommand(kCommandRom);
  EXPECT_LE(closes, 1);
  EXPECT_FALSE(shell->runner().worker().Marked());
  EXPECT_EQ(shell->runner().worker().progressViews().load(), nullptr);
  const Strings shown = rows.Rows();
  ASSERT_EQ(shown.size(), 4u);  // the transfer's two rows, then the image's check and digests
  EXPECT_EQ(shown[0], "Reception de la ROM");
  EXPECT_EQ(shown[1], "DONE: 524288 octets recu sur 524288");
  EXPECT_EQ(shown[3].rfind("CRC-32 ", 0), 0u) << shown[3];
}

// An Amiga that falls silent for a while after a few blocks, so that the
// cancel always meets a transfer under way.
sim::SimConfig Pausing() {
  sim::SimConfig config;
  config.faults.stallAfterBlocks = 4;
  config.faults.stallMs = 4000;
  return config;
}

TEST_F(ShellJobs, ACancelledJobsRowComesAfterItsDialogAndTheNextCommandWaitsForIt) {
  ASSERT_NO_FATAL_FAILURE(Start(Pausing()));
  // The worker's first row call after the cancel waits until the dialog has
  // gone and the next command has begun to wait, as a busy GUI thread would.
  std::mutex mutex;
  std::condition_variable changed;
  bool dialogGone = false;
  bool nextCommandWaits = false;
  std::atomic<bool> rowAfterCancel{false};
  rows.SetObserver([&](const Strings&) {
    if (state.context.cancelRequested.load() == 0 || rowAfterCancel.exchange(true)) return;
    std::unique_lock lock(mutex);
    changed.wait_for(lock, 20s, [&] { return dialogGone && nextCommandWaits; });
  });
  ui.onProgress = [&](WaitSession& session) {
    CountingView view;
    session.Attach(view);
    EXPECT_TRUE(Eventually([&] { return rows.Count() >= 2; }));  // the transfer runs
    session.Cancel();
    session.Detach(view);
    std::lock_guard lock(mutex);
    dialogGone = true;
    changed.notify_all();
  };
  bool heldBack = false;
  bool cancelRowBeforeNextCommand = false;
  ui.onBusy = [&](WaitSession& session) {
    if (dialogGone && !heldBack) {
      heldBack = true;
      EXPECT_TRUE(shell->runner().worker().Running());
      {
        std::lock_guard lock(mutex);
        nextCommandWaits = true;
        changed.notify_all();
      }
      BlockUntilEnded(session);
      EXPECT_FALSE(shell->runner().worker().Running());
      cancelRowBeforeNextCommand = HasCancelRow(rows.Rows());
      return;
    }
    BlockUntilEnded(session);
  };
  ui.saveAnswers = {dir.File("k.rom")};
  shell->DispatchCommand(kCommandRom);
  // A command that uses the port but not the companion, which the pausing
  // Amiga might not hear yet.
  shell->DispatchCommand(kCommandSendAbort);
  EXPECT_TRUE(rowAfterCancel);
  EXPECT_TRUE(heldBack);
  EXPECT_TRUE(cancelRowBeforeNextCommand);
  EXPECT_EQ(ui.busyRuns, 3);  // the probe, the hold-back, then the abort itself
  EXPECT_TRUE(ui.shown.empty());
}

TEST(ShellJob, AJobThatEndsBeforeItsDialogShowsClosesItAtOnce) {
  ProgramState bare;  // no port: the job ends after its title row
  StatusRows list;
  bare.context.statusList = &list;
  LoadContext(bare);
  testing::ScriptedUi scripted;
  Shell noPort(bare, scripted);
  bool endedAtOnce = false;
  scripted.onProgress = [&](WaitSession& session) {
    EXPECT_TRUE(Eventually([&] { return !noPort.runner().worker().Marked(); }));
    CountingView view;
    endedAtOnce = session.Attach(view);
    session.Detach(view);
  };
  scripted.yesNoAnswers = {true};
  scripted.openAnswers = {"/nonexistent/file"};
  noPort.DispatchCommand(kCommandSendToSer);
  EXPECT_TRUE(endedAtOnce);
  EXPECT_EQ(list.Rows().size(), 1u);  // the title row only
  EXPECT_EQ(scripted.progressRuns, 1);
}

TEST_F(ShellJobs, ALocalFileThatCannotBeOpenedLeavesTheTitleAndResultTwo) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ui.yesNoAnswers = {true};
  ui.openAnswers = {dir.File("missing.bin")};
  shell->DispatchCommand(kCommandSendToSer);
  EXPECT_EQ(rows.Rows().size(), 1u);
  EXPECT_EQ(state.context.result, Outcome::kLocalFile);
  EXPECT_EQ(ui.progressRuns, 1);
}

TEST_F(ShellJobs, ShutdownDuringAJobCancelsItAndClosesThePortOnlyAfterTheWorker) {
  std::atomic<int> closedWhileWorkerRan{-1};
  ASSERT_NO_FATAL_FAILURE(Start(Pausing(), [&](std::unique_ptr<SerialPort> inner) {
    return std::make_unique<WatchedPort>(std::move(inner), [&] {
      closedWhileWorkerRan = shell && shell->runner().worker().Running() ? 1 : 0;
    });
  }));
  int dialogCloses = -1;
  ui.onProgress = [&](WaitSession& session) {
    CountingView view;
    session.Attach(view);
    EXPECT_TRUE(Eventually([&] { return rows.Count() >= 2; }));
    EXPECT_TRUE(shell->runner().worker().Running());
    shell->Shutdown();  // the main window is closed while the dialog is up
    dialogCloses = view.closes();
    session.Detach(view);
  };
  ui.saveAnswers = {dir.File("k.rom")};
  shell->DispatchCommand(kCommandRom);
  EXPECT_TRUE(shell->IsShutDown());
  EXPECT_EQ(closedWhileWorkerRan.load(), 0);
  EXPECT_EQ(dialogCloses, 1);  // the dialog got its close from the job's end
  EXPECT_EQ(state.portHandle, nullptr);
  EXPECT_TRUE(HasCancelRow(rows.Rows()));
  EXPECT_FALSE(shell->runner().worker().Running());
  // The shutdown's wait served the worker's rows like any other wait.
  EXPECT_EQ(ui.busyRuns, 2);  // the probe, then the shutdown's wait
}

TEST_F(ShellJobs, AReceiveCancelledAtOnceStillCutsThePathBackAndKeepsItsName) {
  ASSERT_NO_FATAL_FAILURE(Start(Pausing()));
  state.remotePath = "DH0:";
  shell->DispatchCommand(kCommandUpdate);
  Select("readme [FILE]");
  ui.onProgress = [&](WaitSession& session) {
    CountingView view;
    session.Attach(view);
    session.Cancel();
    session.Detach(view);
  };
  ui.saveAnswers = {dir.File("got")};
  shell->DispatchCommand(kCommandReceive);
  EXPECT_EQ(state.remotePath, "DH0:");  // cut back while the job may still run
  EXPECT_EQ(ui.titles.back(), "VODORARAVAVIRI(v0.5)-DH0:");
  shell->runner().HoldBackWhileWorkerRuns();
  EXPECT_EQ(rows.Rows().front(), "Reception du fichier: DH0:readme");
}

TEST_F(ShellJobs, ClosingTheWindowDuringAListingEndsItWithoutAMessage) {
  std::atomic<int> closedWhileWorkerRan{-1};
  ASSERT_NO_FATAL_FAILURE(Start({}, [&](std::unique_ptr<SerialPort> inner) {
    return std::make_unique<WatchedPort>(std::move(inner), [&] {
      closedWhileWorkerRan = shell && shell->runner().worker().Running() ? 1 : 0;
    });
  }));
  state.remotePath = "DH0:";
  int busy = 0;
  ui.onBusy = [&](WaitSession& session) {
    if (++busy == 2) {  // the listing, after the probe
      CountingView view;
      session.Attach(view);
      shell->Shutdown();
      EXPECT_EQ(view.closes(), 1);  // the listing's wait ends with the thread
      session.Detach(view);
      return;
    }
    BlockUntilEnded(session);
  };
  shell->DispatchCommand(kCommandUpdate);
  EXPECT_TRUE(shell->IsShutDown());
  EXPECT_EQ(closedWhileWorkerRan.load(), 0);
  EXPECT_EQ(state.portHandle, nullptr);
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_FALSE(shell->runner().worker().Running());
}

}  // namespace
}  // namespace mivo
