// Background jobs: every transfer runs on one worker thread while the front
// end shows its progress (the GUI a modal dialog, the command line a waiting
// line) and takes the user's cancel.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "app/program_state.h"
#include "app/ui.h"

namespace mivo {

// A job procedure: takes all it needs from the program state.
using JobProcedure = std::function<void(ProgramState&)>;

// The one worker thread. Destroying it while a job runs cancels the job and
// waits for its end.
class JobThread {
 public:
  JobThread() = default;
  ~JobThread();
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;

  // The start of a job: marks it in `worker`, then starts the thread on `job`.
  // The caller has filled the context and cleared `cancelRequested`. False,
  // with nothing started, while an earlier worker (a cancelled one finishing
  // its pass) has not ended.
  bool Start(ProgramState& state, JobProcedure job);
  // True until the thread's procedure has returned.
  bool Running() const;
  // Waits for the thread's end.
  void Wait();
  // True when called on the worker thread itself.
  bool IsCurrentThread() const;

 private:
  std::thread thread_;
  ProgramState* state_ = nullptr;
  std::atomic<bool> running_{false};
  std::atomic<std::thread::id> workerId_{};
};

// The view's side of the hand-shake. When it is shown: it is stored, then
// `worker` is looked at; true means the job has already ended and the view
// closes at once. The job's end does the same the other way round, so at least
// one side always sees the other.
bool ShowProgress(ProgramState& state, ProgressView& view);
// The user's cancel: asks the job to stop, at its next check or inside a wait.
void CancelJob(ProgramState& state);
// Once the view has ended.
void ForgetProgress(ProgramState& state);

// A wait for a front end whose StatusList needs no thread of its own (the
// command line, tests): Attach, block until CloseProgress, Detach.
void BlockUntilEnded(WaitSession& session);

// The frame of every job: nothing to open in the list any more, the status
// list emptied, the title row at row 0 (cut to fit the 511 characters of
// statusText), and without a port nothing more; otherwise the input drained
// and the job's own part run. At the end, whichever way it came there: `worker`
// cleared and the view told.
void RunJobFrame(ProgramState& state, const std::string& title,
                 const std::function<void(ProgramState&)>& ownPart);

// The transfer jobs.
void RomDumpJob(ProgramState& state);
void DiskReceiveJob(ProgramState& state);
void DiskSendJob(ProgramState& state);
void FileSendJob(ProgramState& state);
void FileReceiveJob(ProgramState& state);

// The raw streaming jobs, without the companion. The receive's normal end is
// the user's cancel (or the cap); what came is then in the chosen file.
void RawSendJob(ProgramState& state);
void RawReceiveJob(ProgramState& state);
// The receive for a front end without a Cancel button to press once the
// Amiga's TYPE has finished: `idleMs` without a byte ends it too.
void RawReceiveJobEndingWhenIdle(ProgramState& state, uint32_t idleMs);

// `text` cut to fit `size` - 1 bytes and a NUL, at a whole UTF-8 character.
void CopyCut(char* dst, size_t size, const std::string& text);

}  // namespace mivo
