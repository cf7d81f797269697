#include "app/jobs.h"

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "link/raw_jobs.h"
#include "link/raw_stream_texts.h"
#include "serial/serial_ops.h"

namespace mivo {

namespace {

class BlockingView final : public ProgressView {
 public:
  void CloseProgress() override {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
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
  session.Detach(view);
}

void CopyCut(char* dst, size_t size, const std::string& text) {
  if (size == 0) return;
  size_t n = std::min(text.size(), size - 1);
  if (n < text.size()) {
    // Step back over continuation bytes so no character is cut in half.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(dst, text.data(), n);
  dst[n] = '\0';
}

void RunJobFrame(ProgramState& state, const std::string& title,
                 const std::function<void(ProgramState&)>& ownPart) {
  TransferContext& c = state.context;
  state.listingState = 0;
  if (c.statusList) c.statusList->Reset();
  CopyCut(state.statusText.data(), state.statusText.size(), title);
  if (c.statusList) c.statusList->Insert(0, state.statusText.data());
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
    c.localName = nullptr;
    c.remoteName = nullptr;
  };
}

namespace {

// A raw stream bypasses the companion: it tells only that the line went away.
void NoteLineGone(ProgramState& state) {
  if (state.context.port->LineGone()) state.linkAnswer = LinkAnswer::kLineGone;
}

void RunTransfer(ProgramState& state, TransferJob job) {
  state.jobReport = JobReport{};
  state.checkReport = CheckReport{};
  RunJobFrame(state, JobTitle(job, state.context), [job](ProgramState& s) {
    RunTransferJob(job, s.context, s.jobReport, kStallTimeoutMs, MakeTransferCheck(job, s));
    s.linkAnswer = LinkAnswerAfter(s.context.result, s.context.port->LineGone(), s.linkAnswer);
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
  RunJobFrame(state, texts::kTitleRawSend, [](ProgramState& s) {
    RunRawSendJob(s.context, s.jobReport);
    NoteLineGone(s);
  });
}

void RawReceiveJob(ProgramState& state) { RawReceiveJobEndingWhenIdle(state, 0); }

void RawReceiveJobEndingWhenIdle(ProgramState& state, uint32_t idleMs) {
  state.jobReport = JobReport{};
  RunJobFrame(state, texts::kTitleRawReceive, [idleMs](ProgramState& s) {
    RunRawReceiveJob(s.context, s.jobReport, idleMs);
    NoteLineGone(s);
  });
}

}  // namespace mivo
