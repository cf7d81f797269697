/*
 * Runs each transfer or raw stream inside RunJobFrame, which resets the list, shows the title and
 * calls the job's own part only when there is a port. The jobs clear jobReport before entering the
 * frame, so a run without a port leaves an empty report, not the previous job's. WithNames wraps a
 * job to lend it its names, and BlockUntilEnded holds the calling thread until the session closes
 * its view.
 */
#include "app/jobs.h"

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "link/raw_jobs.h"
#include "link/raw_stream.h"
#include "link/raw_stream_texts.h"
#include "serial/serial_ops.h"

namespace mivo {

namespace {

class BlockingView final : public ProgressView {
 public:
  void CloseProgress() override {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // Notified with the lock held, so the waiter cannot return and destroy this view before the
    // call is done.
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    // The flag keeps a close that came before the wait from being lost.
    changed_.wait(lock, [this] { return closed_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool closed_ = false;
};

}  // namespace

void BlockUntilEnded(WaitSession& session) {
  BlockingView view;
  if (!session.Attach(view)) view.Wait();
  // The view lives on this stack, so it is detached before returning, whether or not there was a
  // wait.
  session.Detach(view);
}

std::string CutText(const std::string& text, size_t max) {
  if (text.size() <= max) return text;
  // Step back over continuation bytes so no character is cut in half.
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  // With max 4, "abcé" has 5 bytes and text[4] is the second byte of "é": n drops to 3, leaving
  // "abc".
  return text.substr(0, n);
}

void RunJobFrame(ProgramState& state, const std::string& title,
                 const std::function<void(ProgramState&)>& ownPart) {
  TransferContext& c = state.context;
  state.listingKind = ListingKind::kNothing;
  if (c.statusList) c.statusList->Reset();
  state.statusText = CutText(title, kStatusTextMax);
  if (c.statusList) c.statusList->Insert(0, state.statusText);
  if (c.port) {
    DrainInput(c.port, c.buffer);
    ownPart(state);
  }
}

JobProcedure WithNames(JobProcedure job, JobNames names) {
  return [job = std::move(job), names = std::move(names)](ProgramState& state) {
    TransferContext& c = state.context;
    c.localName = names.local.c_str();
    c.remoteName = names.amiga.empty() ? nullptr : names.amiga.c_str();
    job(state);
    // Both pointers borrow from the closure's strings, so they must not outlast the run.
    c.localName = nullptr;
    c.remoteName = nullptr;
  };
}

namespace {

void RunTransfer(ProgramState& state, TransferJob job) {
  state.jobReport = JobReport{};
  state.checkReport = CheckReport{};
  RunJobFrame(state, JobTitle(job, state.context), [job](ProgramState& s) {
    RunTransferJob(job, s.context, s.jobReport, kStallTimeoutMs, MakeTransferCheck(job, s));
  });
}

}  // namespace

void RomDumpJob(ProgramState& state) { RunTransfer(state, TransferJob::kRomDump); }
void DiskReceiveJob(ProgramState& state) { RunTransfer(state, TransferJob::kDiskReceive); }
void DiskSendJob(ProgramState& state) { RunTransfer(state, TransferJob::kDiskSend); }
void FileSendJob(ProgramState& state) { RunTransfer(state, TransferJob::kFileSend); }
void FileReceiveJob(ProgramState& state) { RunTransfer(state, TransferJob::kFileReceive); }

void RawSendJob(ProgramState& state) {
  state.jobReport = JobReport{};
  RunJobFrame(state, texts::kTitleRawSend,
              [](ProgramState& s) { RunRawSendJob(s.context, s.jobReport); });
}

void RawReceiveJob(ProgramState& state) { RawReceiveJobEndingWhenIdle(state, kRawIdleMs); }

void RawReceiveJobEndingWhenIdle(ProgramState& state, uint32_t idleMs) {
  state.jobReport = JobReport{};
  RunJobFrame(state, texts::kTitleRawReceive,
              [idleMs](ProgramState& s) { RunRawReceiveJob(s.context, s.jobReport, idleMs); });
}

}  // namespace mivo
