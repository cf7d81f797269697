// The one worker thread of the program and what waits for it: a transfer job
// behind the progress dialog, port work (the probes, the listings, the
// negotiation) that the window does not wait for, port work whose caller
// needs the answer at once (the command line, a drag out of the window)
// behind a busy wait, the hold-back of a command while a cancelled worker
// finishes its pass, and the shutdown. The windows and the command line run
// their jobs through it.
//
// Threads: every function here runs on the user-interface thread, except
// where it says otherwise. The worker changes the list only through the
// StatusList seam, whose calls reach the GUI thread in order without the
// worker waiting for them (a view keeps the rows the worker reads back in a
// model of its own); the GUI thread never blocks on the worker. Port work
// that a window starts (a listing, the probe before it) ends with a call
// posted to the Ui's event loop that runs the rest of the command; no event
// loop is nested for it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "app/jobs.h"
#include "app/program_state.h"
#include "app/ui.h"
#include "shell/progress_slot.h"

namespace mivo {

// The worker thread and its hand-shake with the view that waits for it.
// Destroying it while a job runs cancels the job and waits for its end.
class JobThread {
 public:
  JobThread() = default;
  ~JobThread();
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;

  // The start of a job: marks it as running, then starts the thread on `job`.
  // The caller has filled the context and cleared `cancelRequested`. False,
  // with nothing started, while an earlier worker (a cancelled one finishing
  // its pass) has not ended. When `job` returns, the mark is cleared and then
  // the views are told, so that a view shown at the same moment never misses
  // the end.
  // `onEnd`, when given, is called on the worker after the views, as the
  // thread's last act.
  bool Start(ProgramState& state, JobProcedure job, std::function<void()> onEnd = {});
  // True until the thread's procedure has returned.
  bool Running() const;
  // True while the job is marked: from Start until it ends or is cancelled.
  bool Marked() const { return mark_.load() != nullptr; }
  // Waits for the thread's end.
  void Wait();
  // True when called on the worker thread itself.
  bool IsCurrentThread() const;

  // The view's side of the hand-shake. When it is shown it is stored, then
  // the mark is looked at; true means the job has already ended and the view
  // closes at once. The job's end does the same the other way round, so at
  // least one side always sees the other.
  bool ShowProgress(ProgressView& view);
  // Once the view has ended.
  void ForgetProgress(ProgressView& view);
  // The user's cancel: asks the job to stop at its next check or inside a
  // wait, and clears the mark. Nothing when no job is marked.
  void Cancel();

  // The views waiting for the thread itself to end (a held-back command, the
  // shutdown); told on the worker thread when the procedure has returned.
  ProgressSlot& endWaiters() { return endWaiters_; }
  // The views waiting for the job (its progress dialog).
  const ProgressSlot& progressViews() const { return progressViews_; }

 private:
  std::thread thread_;
  ProgramState* state_ = nullptr;
  std::atomic<bool> running_{false};
  std::atomic<std::thread::id> workerId_{};
  std::atomic<const void*> mark_{nullptr};  // the running job, or null
  ProgressSlot progressViews_;
  ProgressSlot endWaiters_;
};

class JobRunner {
 public:
  // Port work that the navigation and the dialogs run goes through it from
  // now on: ProgramState's runPortWork through RunBlocking, its
  // startPortWork through StartPortWork.
  JobRunner(ProgramState& state, Ui& ui);
  // Runs Shutdown() when not done yet.
  ~JobRunner();
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  // Starts `job` on the worker and runs the progress dialog (Ui::RunProgress)
  // until the job ends or the user cancels. The caller has filled the context
  // (PrepareContext and the job's fields). Holds back while an earlier worker
  // finishes; does nothing after the shutdown.
  void StartJob(JobProcedure job);

  // Runs `step` (port work) on the worker while the Ui shows RunBusy; returns
  // once the worker has ended, so that the window repaints meanwhile. On the
  // worker itself, or after the shutdown (no port any more), it runs at once.
  void RunBlocking(const std::function<void()>& step);

  // Port work that nothing waits for (ProgramState's startPortWork): starts
  // `work` on the worker and returns at once; `then` runs on the
  // user-interface thread, posted to the Ui's event loop after the worker's
  // rows, once the worker has ended. Where the Ui takes no posted calls (the
  // command line, tests), on the worker itself or after the shutdown it runs
  // as RunBlocking and `then` follows at once. After the shutdown `then` is
  // not called for work that was running.
  void StartPortWork(std::function<void()> work, std::function<void()> then);
  // From the first StartPortWork of a command until its last `then` has
  // returned without starting more.
  bool PortWorkPending() const { return pending_ > 0; }
  // The user's Stop (Escape): the port work of the command running now
  // stops at its next check; ProgramState::portWorkStopped tells the rest.
  void StopPortWork();
  // `then` once no worker runs any more (a cancelled job finishing its
  // pass): posted to the Ui's event loop when that worker ends, counted as
  // port work meanwhile (PortWorkPending). At once when none runs or the Ui
  // takes no posted calls (after HoldBackWhileWorkerRuns).
  void AfterWorker(std::function<void()> then);
  // Called on the user-interface thread when the last `then` of a command
  // has returned (the command's end), not after the shutdown.
  std::function<void()> onPortWorkEnded;

  // Waits (Ui::RunBusy) until no worker thread runs any more. For a Ui that
  // takes no posted calls; the others go through AfterWorker.
  void HoldBackWhileWorkerRuns();

  // A running job is cancelled as the progress dialog's Cancel does and the
  // worker's end awaited inside Ui::RunBusy (its row calls served), then the
  // port is closed. At most once; may be called from inside a running
  // RunProgress (the main window closed during a job): that dialog then gets
  // its CloseProgress too.
  void Shutdown();
  // The same without a wait, where the Ui takes posted calls (the window
  // closed during a transfer): the job is cancelled and everything refused
  // from now on (IsShutDown); at the worker's end, posted to the Ui's event
  // loop, the port is closed and `closed` called. Elsewhere as Shutdown, then
  // `closed`.
  void ShutdownAfterWorker(std::function<void()> closed);
  bool IsShutDown() const { return shutDown_; }
  // For a Ui that goes silent after the shutdown.
  const bool& shutDownFlag() const { return shutDown_; }

  JobThread& worker() { return worker_; }

 private:
  ProgramState& state_;
  Ui& ui_;
  // Posts the end of the wait for a worker that nothing of ours started.
  class EndCall;
  // The end of port work on the user-interface thread: `then`, and the
  // command's end when nothing else is pending.
  void PortWorkEnded(const std::function<void()>& then);

  bool shutDown_ = false;
  int pending_ = 0;
  std::unique_ptr<EndCall> endCall_;
  std::unique_ptr<EndCall> shutdownCall_;
  // False once the runner is gone: a posted end that comes later does nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  JobThread worker_;
};

}  // namespace mivo
