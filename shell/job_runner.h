// The one worker thread of the program and what waits for it: a transfer job
// behind the progress dialog, port work (the probe, the listings, the
// negotiation) behind a busy wait, the hold-back of a command while a
// cancelled worker finishes its pass, and the shutdown. The windows and the
// command line run their jobs through it.
//
// Threads: every function here runs on the user-interface thread, except
// where it says otherwise. The worker changes the list only through the
// StatusList seam, whose calls must reach the GUI thread synchronously and in
// order; the GUI thread never blocks on the worker.
#pragma once

#include <atomic>
#include <functional>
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
  bool Start(ProgramState& state, JobProcedure job);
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
  // Port work that the navigation and the dialogs run (ProgramState's
  // runPortWork) goes through RunBlocking from now on.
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

  // Waits (Ui::RunBusy) until no worker thread runs any more.
  void HoldBackWhileWorkerRuns();

  // A running job is cancelled as the progress dialog's Cancel does and the
  // worker's end awaited inside Ui::RunBusy (its row calls served), then the
  // port is closed. At most once; may be called from inside a running
  // RunProgress (the main window closed during a job): that dialog then gets
  // its CloseProgress too.
  void Shutdown();
  bool IsShutDown() const { return shutDown_; }
  // For a Ui that goes silent after the shutdown.
  const bool& shutDownFlag() const { return shutDown_; }

  JobThread& worker() { return worker_; }

 private:
  ProgramState& state_;
  Ui& ui_;
  bool shutDown_ = false;
  JobThread worker_;
};

}  // namespace mivo
