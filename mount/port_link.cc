#include "mount/port_link.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/navigation.h"
#include "app/status_rows.h"
#include "app/transfer_checks.h"
#include "browser/listings.h"
#include "files/part_file.h"
#include "link/command_words.h"
#include "link/link_texts.h"
#include "serial/serial_ops.h"

namespace mivo::mount {
namespace {

// After a request that ended part-way (a cancel with a block under way), the
// companion takes the "ABRT" or "TITI" it was sent as the end only when the
// line stays quiet after it: a probe that follows at once would read to it as
// the rest of the block. A second of quiet, longer than any gap a block may
// have, lets it see the end first.
constexpr uint32_t kSettleQuietMs = 1000;
// How long the line may go on talking before the next request speaks anyway.
constexpr uint32_t kLongestSettleMs = 5000;
constexpr uint32_t kSettleLookMs = 50;
// What a cut listing adds to the quiet time of the listings after it, at
// least: a floppy's seek or a busy Amiga may pause that much longer.
constexpr uint32_t kCutQuietStepMs = 1000;

// The rows of one request, kept as the link writes them, and its progress
// figures handed to the mount.
class RequestRows final : public StatusList {
 public:
  explicit RequestRows(const FetchProgress* progress = nullptr) : progress_(progress) {}
  void Reset() override { rows_.Reset(); }
  void Insert(int row, const std::string& text) override { rows_.Insert(row, text); }
  void Delete(int row) override { rows_.Delete(row); }
  int Count() const override { return rows_.Count(); }
  std::string Text(int row) const override { return rows_.Text(row); }
  int Selected() const override { return -1; }
  void Diagnostic(const std::string& text) override { rows_.Diagnostic(text); }
  void Progress(const ProgressFigures& figures) override {
    if (progress_ && *progress_ && figures.phase == ProgressPhase::kTransfer) {
      (*progress_)(figures.bytes, figures.total);
    }
  }

 private:
  StatusRows rows_;
  const FetchProgress* progress_;
};

// Points the context's status list at `rows` for one request.
class RowsFor {
 public:
  RowsFor(TransferContext& context, StatusList& rows) : context_(context) {
    context_.statusList = &rows;
  }
  ~RowsFor() { context_.statusList = nullptr; }
  RowsFor(const RowsFor&) = delete;
  RowsFor& operator=(const RowsFor&) = delete;

 private:
  TransferContext& context_;
};

}  // namespace

void PortLink::WaitForQuiet() {
  SerialPort* port = state_.portHandle.get();
  if (!port) return;
  Clock& clock = port->clock();
  const uint32_t quietMs = std::max(BlockGapMs(port), kSettleQuietMs);
  const uint32_t start = clock.NowMs();
  uint32_t heardAt = start;
  // Looks now and then instead of waiting for a byte: a line that went away
  // may report input at every look.
  // After a listing over its bounds the Amiga may go on for as long again.
  const uint32_t longest = std::max(kLongestSettleMs, std::exchange(settleLongMs_, 0u));
  while (ElapsedMs(heardAt, clock.NowMs()) < quietMs && ElapsedMs(start, clock.NowMs()) < longest &&
         !cancelled_) {
    if (port->QueuedBytes() > 0) {
      DrainInput(port, state_.transferBuffer.data());
      heardAt = clock.NowMs();
    }
    PortWait(port, kSettleLookMs);
  }
}

void PortLink::ListingWasCut() {
  // The rest of an answer that paused longer than the quiet time: it is
  // listed again, and every listing from now on waits longer for the Amiga.
  cut_.push_back(listed_);
  quietMs_ = std::max(2 * quietMs_, quietMs_ + kCutQuietStepMs);
  unsettled_ = true;
}

uint64_t PortLink::FinishCheaplyBytes() const {
  // What the line carries in the quiet spell after a cancel and a block:
  // ten bits a byte.
  SerialPort* port = state_.portHandle.get();
  const uint32_t baud = port ? port->GetBaudRate() : 0;
  return uint64_t{baud} / 10 * kSettleQuietMs / 1000 + state_.settings.bufferLength;
}

bool PortLink::Idle() {
  SerialPort* port = state_.portHandle.get();
  if (!afterListing_ || !port) return false;
  if (port->QueuedBytes() == 0) {
    // Past a few quiet times nothing more comes of that listing.
    if (ElapsedMs(listedAt_, port->clock().NowMs()) > 4 * std::max(quietMs_, kCutQuietStepMs)) {
      afterListing_ = false;
    }
    return afterListing_;
  }
  afterListing_ = false;
  ListingWasCut();
  return false;
}

Outcome PortLink::Listing(const std::string& amigaPath, const std::function<Outcome()>& list) {
  if (quietMs_ == 0) quietMs_ = state_.settings.waitTimeMs;
  state_.context.waitTimeMs = std::max(state_.settings.waitTimeMs, quietMs_);
  const Outcome listed = list();
  state_.context.waitTimeMs = state_.settings.waitTimeMs;
  afterListing_ = listed == Outcome::kComplete && state_.context.cancelRequested == 0;
  listed_ = amigaPath;
  if (SerialPort* port = state_.portHandle.get()) listedAt_ = port->clock().NowMs();
  return listed;
}

bool PortLink::Reopen() {
  state_.context.port = nullptr;
  state_.portHandle.reset();  // lets the device go, so that it can be opened again
  OpenError error;
  state_.portHandle = OpenPortAt(state_, state_.currentPortIndex, &error);
  if (!state_.portHandle) return false;
  if (rate_ != 0) state_.portHandle->SetBaudRate(rate_);
  PrepareContext(state_);
  unsettled_ = false;
  inStep_ = false;
  afterListing_ = false;
  return true;
}

bool PortLink::Ready() {
  PrepareContext(state_);
  if (SerialPort* now = state_.portHandle.get(); now && !now->LineGone()) {
    hadPort_ = true;
    if (rate_ == 0) rate_ = now->GetBaudRate();
  } else if (hadPort_ && !Reopen()) {
    return false;
  }
  // After a listing that ended by quiet, bytes on the line, or a probe that
  // is not answered, mean that it was cut: the probe is never skipped then.
  const bool afterListing = std::exchange(afterListing_, false);
  const size_t cutsBefore = cut_.size();
  SerialPort* const line = state_.portHandle.get();
  if (afterListing && line && line->QueuedBytes() > 0) ListingWasCut();
  // A cancel that came while the request was being prepared still holds.
  if (cancelled_) state_.context.cancelRequested = 1;
  if (state_.context.cancelRequested != 0) return false;
  if (unsettled_) {
    WaitForQuiet();
    unsettled_ = false;
    inStep_ = false;
  }
  SerialPort* port = state_.portHandle.get();
  DrainInput(port, state_.transferBuffer.data());
  if (inStep_ && !afterListing && port &&
      ElapsedMs(answeredAt_, port->clock().NowMs()) < kProbeAfterQuietMs) {
    return true;
  }
  ++probes_;
  inStep_ = ProbeLink(state_);
  if (afterListing && cut_.size() == cutsBefore) {
    // The probe lets the line settle first: bytes it had to wait out came
    // after the listing's end, from an Amiga that paused in it and went on
    // (a request that follows a listing at once meets that pause).
    if (!inStep_) {
      ListingWasCut();
    } else if (state_.stillSendingBytes > 0) {
      ListingWasCut();
      unsettled_ = false;  // the probe was answered on a quiet line
    }
  }
  if (inStep_ && port) answeredAt_ = port->clock().NowMs();
  return inStep_;
}

void PortLink::Ended(Outcome outcome) {
  SerialPort* port = state_.portHandle.get();
  inStep_ = port && (outcome == Outcome::kComplete || outcome == Outcome::kRefused);
  if (inStep_) answeredAt_ = port->clock().NowMs();
}

std::optional<std::vector<VolumeEntry>> PortLink::Volumes() {
  if (!Ready()) return std::nullopt;
  RequestRows rows;
  RowsFor scope(state_.context, rows);
  TransferContext& c = state_.context;
  // "DINF" as the list box asks for it, with the whole line of each volume kept.
  std::vector<VolumeEntry> volumes;
  VolumeParser parser(volumes);
  const Outcome listed = Listing("", [&] { return ListVolumesWith(c, parser); });
  if (c.cancelRequested != 0 || listed != Outcome::kComplete) {
    unsettled_ = true;  // the Amiga may still be talking
    Ended(Outcome::kFailed);
    return std::nullopt;
  }
  Ended(Outcome::kComplete);
  return volumes;
}

Outcome PortLink::Directory(const std::string& amigaPath, std::vector<RawEntry>* entries) {
  if (!Ready()) return cancelled_ ? Outcome::kCancelled : Outcome::kFailed;
  RequestRows rows;
  RowsFor scope(state_.context, rows);
  entries->clear();
  EntryParser parser([entries](const RawEntry& entry) { entries->push_back(entry); });
  state_.context.localName = amigaPath.c_str();
  const Outcome listed =
      Listing(amigaPath, [&] { return ListDirectoryWith(state_.context, parser); });
  state_.context.localName = nullptr;
  if (state_.context.cancelRequested != 0) {
    unsettled_ = true;
    Ended(Outcome::kCancelled);
    return Outcome::kCancelled;
  }
  // An answer that did not end: the Amiga may still be talking.
  if (listed != Outcome::kComplete && listed != Outcome::kRefused) unsettled_ = true;
  if (listed == Outcome::kOverLimit) settleLongMs_ = kListingTimeLimitMs;
  Ended(listed);
  return listed;
}

Outcome PortLink::RunJob(TransferJob job, const std::string& localPath,
                         const std::string& amigaPath, const FetchProgress& progress) {
  if (!Ready()) return cancelled_ ? Outcome::kCancelled : Outcome::kFailed;
  RequestRows rows(&progress);
  RowsFor scope(state_.context, rows);
  TransferContext& c = state_.context;
  c.localName = localPath.c_str();
  c.remoteName = amigaPath.c_str();
  const CompletedCheck check =
      job == TransferJob::kFileSend ? MakeTransferCheck(job, state_, stallMs_) : CompletedCheck{};
  RunTransferJob(job, c, state_.jobReport, stallMs_, check);
  c.localName = nullptr;
  c.remoteName = nullptr;
  const JobReport& report = state_.jobReport;
  if (!report.partFile.empty()) {
    std::error_code ignored;
    std::filesystem::remove(report.partFile, ignored);  // a cache has no use for half a file
  }
  const Outcome end = c.result;
  if (end == Outcome::kLocalFile) return end;
  unsettled_ = end != Outcome::kComplete && end != Outcome::kRefused;
  Ended(end);
  return end;
}

Outcome PortLink::Receive(Fetch what, const std::string& amigaPath, const std::string& localPath,
                          const FetchProgress& progress) {
  const TransferJob job = what == Fetch::kRom    ? TransferJob::kRomDump
                          : what == Fetch::kDisk ? TransferJob::kDiskReceive
                                                 : TransferJob::kFileReceive;
  return RunJob(job, localPath, amigaPath, progress);
}

Outcome PortLink::Send(const std::string& localPath, const std::string& amigaPath) {
  return RunJob(TransferJob::kFileSend, localPath, amigaPath, {});
}

}  // namespace mivo::mount
