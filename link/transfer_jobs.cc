/*
 * Runs a transfer around its local file. RunTransferJob clears the report and picks RunSend, which
 * opens the local file itself, or RunReceive, which fills a part file through ReceiveFromAmiga and
 * commits it only after a complete transfer that the check accepted. Both lend the open file to
 * the context for the length of the operation and copy the final end into the context's result.
 * Disk and ROM jobs send their command word here; file jobs go through SendFile or ReceiveFile.
 */
#include "link/transfer_jobs.h"

#include <fmt/format.h>

#include <memory>

#include "files/part_file.h"
#include "link/block_receiver.h"
#include "link/block_sender.h"
#include "link/block_texts.h"
#include "link/command_words.h"
#include "link/file_transfer.h"
#include "link/link_texts.h"
#include "names/amiga_names.h"

namespace mivo {
namespace {

void SetBlockValues(TransferContext& c) {
  c.blockLength = kJobBlockLength;
  c.maxErrors = kJobMaxErrors;
}

void AddRow(TransferContext& c, const std::string& text) {
  if (c.statusList) c.statusList->Insert(c.statusList->Count(), text);
}

// A completed transfer that its check turns down becomes a failure.
void ApplyCheck(TransferContext& c, JobReport& report, const CompletedCheck& check,
                const std::string& localPath) {
  // An empty check approves everything, and a transfer that did not complete is never checked.
  // Only the report changes here, so callers copy its end into the context afterwards.
  if (report.outcome.end != Outcome::kComplete || !check) return;
  if (check(c, localPath)) return;
  report.outcome.end = Outcome::kFailed;
  report.checkFailed = true;
}

// The local file is opened before the command word goes out, so that an
// Amiga is never set sending or receiving a transfer that no one will take.

void RunReceive(TransferJob job, TransferContext& c, JobReport& report, uint32_t stallMs,
                const CompletedCheck& check) {
  PartFile part;
  if (!OpenPartFile(c.localName ? c.localName : "", part, &report.fileError)) {
    report.outcome.end = c.result = Outcome::kLocalFile;
    return;
  }
  c.file = part.file.get();
  ReceiveFromAmiga(job, c, &report.outcome, stallMs);
  // `part` owns the file and dies with this function, so the context must not keep the pointer.
  c.file = nullptr;
  ApplyCheck(c, report, check, part.part);
  if (report.outcome.end == Outcome::kComplete) {
    // A commit that fails turns a complete receive into kFailed, and the test further down then
    // tries to keep the part file as for any other failure.
    if (!CommitPartFile(part)) {
      ReplaceRow(c.statusList, 1,
                 fmt::format(texts::kWriteFailed, report.outcome.bytes, c.totalBytes));
      report.outcome.end = Outcome::kFailed;
    } else if (part.writtenInPlace) {
      AddRow(c, fmt::format(texts::kWrittenInPlace, c.localName, part.targetLinks));
    } else if (part.linkBroken) {
      AddRow(c, fmt::format(texts::kLinkBroken, c.localName, part.targetLinks, c.localName));
    }
  }
  if (!part.inTheWay.empty())
    AddRow(c, fmt::format(texts::kPartInTheWay, part.inTheWay, part.part));
  // KeepPartFile is called only for a receive that did not complete; partFile stays empty when it
  // returns false.
  if (report.outcome.end != Outcome::kComplete && KeepPartFile(part)) {
    report.partFile = part.part;
    AddRow(c, report.checkFailed ? fmt::format(texts::kPartKeptAfterCheck, part.part,
                                               c.localName ? c.localName : "")
                                 : fmt::format(texts::kPartKept, part.part));
  }
  // Set last, because the check and the commit can each still turn kComplete into kFailed.
  c.result = report.outcome.end;
}

void RunSend(TransferJob job, TransferContext& c, JobReport& report, uint32_t stallMs,
             const CompletedCheck& check) {
  std::unique_ptr<LocalFile> file =
      LocalFile::OpenForReading(c.localName ? c.localName : "", &report.fileError);
  if (!file) {
    report.outcome.end = c.result = Outcome::kLocalFile;
    return;
  }
  c.file = file.get();
  if (job == TransferJob::kDiskSend) {
    const int64_t size = file->Size();
    // Only a short image is refused. A longer one passes, and totalBytes is still set to 901120. A
    // negative size also lands here and is shown as 0.
    if (size < kAdfBytes) {
      // Refused before "SDIS": a short image would leave the floppy half written.
      AddRow(c, fmt::format(texts::kAdfTooShort, size < 0 ? 0 : size));
      report.outcome = TransferOutcome{Outcome::kFailed, 0};
    } else {
      SendCommandWord(c.port, words::kSdis);
      SetBlockValues(c);
      c.totalBytes = kAdfBytes;
      c.diskMode = 1;
      SendBlocks(c, &report.outcome, stallMs);
    }
  } else {
    SetBlockValues(c);
    SendFile(c, &report.outcome, stallMs);
  }
  c.file = nullptr;
  // The file is closed before the check runs, so the check can open the path itself. The context's
  // pointer is cleared first and never dangles.
  file.reset();
  ApplyCheck(c, report, check, c.localName ? c.localName : "");
  c.result = report.outcome.end;
}

}  // namespace

Outcome ReceiveFromAmiga(TransferJob job, TransferContext& context, TransferOutcome* outcome,
                         uint32_t stallMs) {
  TransferContext& c = context;
  switch (job) {
    // RunTransferJob hands kDiskSend to RunSend, so that label serves only callers that come here
    // directly.
    case TransferJob::kRomDump:
    case TransferJob::kDiskReceive:
    case TransferJob::kDiskSend: {
      const bool rom = job == TransferJob::kRomDump;
      SendCommandWord(c.port, rom ? words::kRrom : words::kRdis);
      SetBlockValues(c);
      c.totalBytes = rom ? kRomBytes : kAdfBytes;
      c.diskMode = rom ? 0 : 1;
      return ReceiveBlocks(c, outcome, stallMs);
    }
    default:
      // An earlier floppy job may have left diskMode at 1 in the same context.
      c.diskMode = 0;
      SetBlockValues(c);
      return ReceiveFile(c, outcome, stallMs);
  }
}

std::string JobTitle(TransferJob job, const TransferContext& context) {
  const std::string local = context.localName ? context.localName : "";
  // The rows are UTF-8 text; the Amiga path is Latin-1.
  const std::string remote = AmigaToUtf8(context.remoteName ? context.remoteName : "");
  switch (job) {
    case TransferJob::kRomDump:
      return texts::kTitleRom;
    case TransferJob::kDiskReceive:
      return texts::kTitleDiskReceive;
    case TransferJob::kDiskSend:
      return texts::kTitleDiskSend;
    case TransferJob::kFileSend:
      return fmt::format(texts::kTitleFileSend, local, remote);
    case TransferJob::kFileReceive:
      return fmt::format(texts::kTitleFileReceive, remote);
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return {};
}

void RunTransferJob(TransferJob job, TransferContext& context, JobReport& report, uint32_t stallMs,
                    const CompletedCheck& check) {
  // A fresh report keeps an earlier job's partFile, fileError or checkFailed from showing up in
  // this one.
  report = JobReport{};
  switch (job) {
    case TransferJob::kDiskSend:
    case TransferJob::kFileSend:
      RunSend(job, context, report, stallMs, check);
      break;
    default:
      RunReceive(job, context, report, stallMs, check);
      break;
  }
}

}  // namespace mivo
