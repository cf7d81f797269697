/*
 * Wraps the raw send and the raw receive in the handling of their local file and fills a
 * JobReport. Both lend the open file to the context through c.file and take the pointer back
 * before the unique_ptr frees it. Sending opens the file first, as its size sets totalBytes, while
 * receiving leaves that to a callback.
 */
#include "link/raw_jobs.h"

#include <fmt/format.h>

#include <memory>
#include <string>

#include "link/raw_stream.h"
#include "link/raw_stream_texts.h"

namespace mivo {

void RunRawSendJob(TransferContext& c, JobReport& report) {
  report = JobReport{};
  const std::string path = c.localName ? c.localName : "";
  c.blockLength = kJobBlockLength;
  c.maxErrors = kJobMaxErrors;
  std::unique_ptr<LocalFile> file = LocalFile::OpenForReading(path, &report.fileError);
  if (!file) {
    report.outcome.end = c.result = Outcome::kLocalFile;
    return;
  }
  const int64_t size = file->Size();
  if (size > int64_t{UINT32_MAX}) {
    // Its low 32 bits would send a fraction of it and call that done.
    report.fileError = path + texts::kRawSendTooLarge;
    report.outcome.end = c.result = Outcome::kLocalFile;
    return;
  }
  c.diskMode = 0;
  c.totalBytes = static_cast<uint32_t>(size < 0 ? 0 : size);
  c.file = file.get();
  c.result = RawSend(c);
  c.file = nullptr;
  report.outcome = TransferOutcome{c.result, EndedCleanly(c.result) ? c.totalBytes : 0};
}

void RunRawReceiveJob(TransferContext& c, JobReport& report, uint32_t idleMs) {
  report = JobReport{};
  const std::string path = c.localName ? c.localName : "";
  c.blockLength = kJobBlockLength;
  c.maxErrors = kJobMaxErrors;
  // For a receive this is an upper bound, not an expected size: RawReceive stops once it has
  // stored this many bytes.
  c.totalBytes = kRawReceiveCap;
  // A bad destination is refused now, not once the stream has come and gone.
  if (!CanCreateFile(path, &report.fileError)) {
    report.outcome.end = c.result = Outcome::kLocalFile;
    return;
  }
  c.diskMode = 0;
  c.file = nullptr;
  std::unique_ptr<LocalFile> file;
  uint32_t received = 0;
  RawReceiveOptions options;
  options.idleMs = idleMs;
  options.received = &received;
  // RawReceive calls this when it holds its first bytes; a null return ends it with kLocalFile.
  options.openFile = [&]() -> LocalFile* {
    file = LocalFile::CreateAnew(path, &report.fileError);
    c.file = file.get();
    return c.file;
  };
  c.result = RawReceive(c, options);
  c.file = nullptr;
  if (file) {
    // The bytes are only the result once they are on the device.
    const bool stored = file->Sync();
    // Kept apart from the test below so that a failed Sync does not skip the Close.
    const bool closed = file->Close();
    // An outcome such as kLineGone stays as it is, since RawReceive has already given its reason.
    if ((!stored || !closed) && EndedCleanly(c.result)) {
      if (c.statusList) {
        c.statusList->Insert(1, fmt::format(texts::kRawWriteFailed, received));
      }
      c.result = Outcome::kFailed;
    }
  }
  report.outcome = TransferOutcome{c.result, received};
}

}  // namespace mivo
