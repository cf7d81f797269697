#include "app/transfer_checks.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/check_texts.h"
#include "app/program_state.h"
#include "files/local_file.h"
#include "media/adf_check.h"
#include "serial/serial_ops.h"

namespace mivo {
namespace {

// The status list seen from one of its rows on: the verify pass runs the
// block receiver, which writes its rows from row 1, below the rows of the
// transfer before it.
class RowsFrom final : public StatusList {
 public:
  // Row numbers are moved by `first`: with first 4, the receiver's row 1 is row 5 of the list
  // beneath. That list is only referenced and must outlive this view.
  RowsFrom(StatusList& under, int first) : under_(under), first_(first) {}
  // Passing this on would wipe the rows of the transfer that is being verified.
  void Reset() override {}
  void Insert(int row, const std::string& text) override { under_.Insert(row + first_, text); }
  void Delete(int row) override { under_.Delete(row + first_); }
  int Count() const override { return std::max(0, under_.Count() - first_); }
  std::string Text(int row) const override { return under_.Text(row + first_); }
  int Selected() const override { return -1; }
  void Diagnostic(const std::string& text) override { under_.Diagnostic(text); }
  void Progress(const ProgressFigures& figures) override {
    ProgressFigures shifted = figures;
    // The separate phase makes ProgressMeter start its rate afresh instead of averaging over the
    // transfer too.
    shifted.phase = ProgressPhase::kVerify;
    shifted.row = figures.row + first_;
    under_.Progress(shifted);
  }

 private:
  StatusList& under_;
  int first_;
};

// Without a list the row is dropped, so the checks also run with no display.
void AddRow(StatusList* list, const std::string& text) {
  if (list) list->Insert(list->Count(), text);
}

bool IsFloppy(TransferJob job) {
  return job == TransferJob::kDiskReceive || job == TransferJob::kDiskSend;
}

// The verdict of a second reading that completed.
std::string Verdict(TransferJob job, const VerifyOutcome& v, const std::string& name) {
  switch (v.end) {
    case VerifyEnd::kSame:
      return fmt::format(texts::kVerifySame, v.amigaBytes, name);
    case VerifyEnd::kDiffers:
      break;
    default:
      return texts::kVerifyIncomplete;
  }
  if (static_cast<int64_t>(v.amigaBytes) != v.localBytes) {
    return fmt::format(texts::kVerifyLength, v.amigaBytes, name, v.localBytes, v.firstDifference);
  }
  if (IsFloppy(job)) {
    const media::FloppyPlace place = media::PlaceOf(v.firstDifference);
    return fmt::format(texts::kVerifyDiffersOnFloppy, name, v.firstDifference, place.track,
                       place.side);
  }
  return fmt::format(texts::kVerifyDiffers, name, v.firstDifference);
}

}  // namespace

media::ImageReport CheckImageFile(const std::string& path, media::ImageKind kind) {
  std::string error;
  auto file = LocalFile::OpenForReading(path, &error);
  media::ImageReport report;
  if (!file) {
    report.rows.push_back(fmt::format(texts::kImageCannotRead, error));
    return report;
  }
  const int64_t size = file->Size();
  if (size > kLargestImageBytes) {
    report.rows.push_back(fmt::format(texts::kImageTooLarge, path));
    report.damaged = true;  // no image of either kind is this large
    return report;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(size, 0)));
  if (file->Read(bytes.data(), static_cast<uint32_t>(bytes.size())) != bytes.size()) {
    report.rows.push_back(fmt::format(texts::kImageCannotRead, path));
    return report;
  }
  return media::CheckImage(bytes, kind, path);
}

media::ImageReport ShowImageCheck(StatusList* list, const std::string& path,
                                  media::ImageKind kind) {
  media::ImageReport report = CheckImageFile(path, kind);
  if (list) {
    list->Reset();
    for (const auto& row : report.rows) AddRow(list, row);
  }
  return report;
}

VerifyOutcome VerifyPass(TransferJob job, TransferContext& context, const std::string& localPath,
                         uint32_t stallMs) {
  TransferContext& c = context;
  const std::string name = c.localName ? c.localName : localPath;
  VerifyOutcome verify;
  StatusList* const list = c.statusList;
  AddRow(list, texts::kVerifyTitle);
  if (c.cancelRequested != 0) {
    // Nothing has gone out for the second reading, so nothing is to be stopped.
    verify.end = VerifyEnd::kCancelled;
    AddRow(list, texts::kVerifyCancelled);
    return verify;
  }
  std::string error;
  auto held = LocalFile::OpenForComparing(localPath, &error);
  if (!held) {
    AddRow(list, fmt::format(texts::kVerifyCannotRead, error));
    verify.end = VerifyEnd::kIncomplete;
    return verify;
  }
  verify.localBytes = held->Size();
  // Of a longer image only the first 901,120 bytes went onto the floppy.
  if (job == TransferJob::kDiskSend)
    verify.localBytes = std::min<int64_t>(verify.localBytes, kAdfBytes);

  std::unique_ptr<RowsFrom> rows;
  if (list) rows = std::make_unique<RowsFrom>(*list, list->Count() - 1);
  LocalFile* const before = c.file;
  c.statusList = rows.get();
  c.file = held.get();
  DrainInput(c.port, c.buffer);  // nothing of the transfer may pass for the new bytes
  TransferOutcome outcome;
  ReceiveFromAmiga(job, c, &outcome, stallMs);
  c.file = before;
  c.statusList = list;

  verify.amigaBytes = c.totalBytes;
  switch (outcome.end) {
    case Outcome::kCancelled:
      verify.end = VerifyEnd::kCancelled;
      AddRow(list, texts::kVerifyCancelled);
      return verify;
    case Outcome::kComplete:
      break;
    default:
      verify.end = VerifyEnd::kIncomplete;
      AddRow(list, texts::kVerifyIncomplete);
      return verify;
  }
  const int64_t first = held->firstDifference();
  const bool sameLength = static_cast<int64_t>(verify.amigaBytes) == verify.localBytes;
  if (first < 0 && sameLength) {
    verify.end = VerifyEnd::kSame;
  } else {
    verify.end = VerifyEnd::kDiffers;
    verify.firstDifference =
        first >= 0 ? static_cast<uint64_t>(first)
                   : static_cast<uint64_t>(std::min<int64_t>(verify.amigaBytes, verify.localBytes));
  }
  // The verdict takes the place of the reading's last progress row.
  if (rows) ReplaceRow(rows.get(), 1, Verdict(job, verify, name));
  return verify;
}

CompletedCheck MakeTransferCheck(TransferJob job, ProgramState& state, uint32_t stallMs) {
  return [job, &state, stallMs](TransferContext& c, const std::string& localPath) {
    CheckReport& report = state.checkReport;
    if (job == TransferJob::kRomDump || job == TransferJob::kDiskReceive) {
      report.imageChecked = true;
      report.image =
          CheckImageFile(localPath, job == TransferJob::kRomDump ? media::ImageKind::kRom
                                                                 : media::ImageKind::kAdf);
      for (const auto& row : report.image.rows) AddRow(c.statusList, row);
    }
    // A transfer that needed blocks again has met the kind of line whose
    // damage the byte sum can miss: it is read back by itself. A clean one
    // costs nothing more.
    const uint32_t resends = state.jobReport.outcome.resends;
    if (!state.verifyAfterTransfer && (state.neverVerify || resends == 0)) return true;
    if (!state.verifyAfterTransfer) {
      AddRow(c.statusList, fmt::format(texts::kVerifyAfterResends, resends));
    }
    report.verify = VerifyPass(job, c, localPath, stallMs);
    return report.verify.end == VerifyEnd::kSame;
  };
}

}  // namespace mivo
