// The job procedures: every transfer runs as one of them on the worker thread
// (shell/job_runner.h) while the front end shows its progress (the GUI a modal
// dialog, the command line a waiting line) and takes the user's cancel.
#pragma once

#include <functional>
#include <string>

#include "app/program_state.h"
#include "app/ui.h"

namespace mivo {

// A job procedure: takes all it needs from the program state.
using JobProcedure = std::function<void(ProgramState&)>;

// A wait for a front end whose StatusList needs no thread of its own (the
// command line, tests): Attach, block until CloseProgress, Detach.
void BlockUntilEnded(WaitSession& session);

// The frame of every job: nothing to open in the list any more, the status
// list emptied, the title row at row 0 (cut to fit the 511 characters of
// statusText), and without a port nothing more; otherwise the input drained
// and the job's own part run. The job runner tells the view of its end.
void RunJobFrame(ProgramState& state, const std::string& title,
                 const std::function<void(ProgramState&)>& ownPart);

// The names a job works on, copied when the command starts it: the worker
// never reads a text that the window may change meanwhile.
struct JobNames {
  std::string local;  // the local path (TransferContext localName)
  std::string amiga;  // the Amiga path of a file transfer (remoteName)
};
// `job` with the context's localName and remoteName pointing at its own copy
// of `names` while it runs (an empty Amiga name leaves remoteName null).
JobProcedure WithNames(JobProcedure job, JobNames names);

// The transfer jobs.
void RomDumpJob(ProgramState& state);
void DiskReceiveJob(ProgramState& state);
void DiskSendJob(ProgramState& state);
void FileSendJob(ProgramState& state);
void FileReceiveJob(ProgramState& state);

// The raw streaming jobs, without the companion. The receive ends kRawIdleMs
// after the stream's last byte (or at the cap, or on the user's cancel); what
// came is then in the chosen file.
void RawSendJob(ProgramState& state);
void RawReceiveJob(ProgramState& state);
// The receive for a front end without a Cancel button to press once the
// Amiga's TYPE has finished: `idleMs` without a byte ends it too.
void RawReceiveJobEndingWhenIdle(ProgramState& state, uint32_t idleMs);

// `text` cut to at most `max` bytes, at a whole UTF-8 character.
std::string CutText(const std::string& text, size_t max);

}  // namespace mivo
