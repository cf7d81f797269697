#include "mount/port_link.h"

#include <filesystem>
#include <system_error>

#include "app/navigation.h"
#include "app/status_rows.h"
#include "browser/listings.h"
#include "link/part_file.h"

namespace mivo::mount {
namespace {

// Points the context's status list at `rows` for one request.
class RowsFor {
 public:
  RowsFor(TransferContext& context, StatusRows& rows) : context_(context) {
    context_.statusList = &rows;
  }
  ~RowsFor() { context_.statusList = nullptr; }
  RowsFor(const RowsFor&) = delete;
  RowsFor& operator=(const RowsFor&) = delete;

 private:
  TransferContext& context_;
};

}  // namespace

bool PortLink::Ready() {
  PrepareContext(state_);
  DrainInput(state_.portHandle.get(), state_.transferBuffer.data());
  return ProbeLink(state_);
}

std::optional<std::vector<std::string>> PortLink::Volumes() {
  if (!Ready()) return std::nullopt;
  StatusRows rows;
  RowsFor scope(state_.context, rows);
  if (ListVolumes(state_.context) != 1) return std::nullopt;
  std::vector<std::string> names;
  for (std::string row : rows.Rows()) {
    if (!row.empty() && row.back() == ':') row.pop_back();
    names.push_back(row);
  }
  return names;
}

std::optional<std::vector<RawEntry>> PortLink::Directory(const std::string& amigaPath) {
  if (!Ready()) return std::nullopt;
  StatusRows rows;
  RowsFor scope(state_.context, rows);
  std::vector<RawEntry> entries;
  EntryParser parser([&entries](const RawEntry& entry) { entries.push_back(entry); });
  state_.context.localName = amigaPath.c_str();
  const int listed = ListDirectoryWith(state_.context, parser);
  state_.context.localName = nullptr;
  if (listed != 1) return std::nullopt;
  return entries;
}

LinkResult PortLink::RunJob(TransferJob job, const std::string& localPath,
                            const std::string& amigaPath) {
  if (!Ready()) return LinkResult::kFailed;
  StatusRows rows;
  RowsFor scope(state_.context, rows);
  TransferContext& c = state_.context;
  c.localName = localPath.c_str();
  c.remoteName = amigaPath.c_str();
  RunTransferJob(job, c, state_.jobReport, stallMs_);
  c.localName = nullptr;
  c.remoteName = nullptr;
  const JobReport& report = state_.jobReport;
  if (!report.partFile.empty()) {
    std::error_code ignored;
    std::filesystem::remove(report.partFile, ignored);  // a cache has no use for half a file
  }
  if (c.result == 2) return LinkResult::kLocalError;
  switch (report.outcome.end) {
    case TransferEnd::kComplete:
      return LinkResult::kDone;
    case TransferEnd::kRefused:
      return LinkResult::kRefused;
    default:
      return LinkResult::kFailed;
  }
}

LinkResult PortLink::Receive(Fetch what, const std::string& amigaPath,
                             const std::string& localPath) {
  const TransferJob job = what == Fetch::kRom    ? TransferJob::kRomDump
                          : what == Fetch::kDisk ? TransferJob::kDiskReceive
                                                 : TransferJob::kFileReceive;
  return RunJob(job, localPath, amigaPath);
}

LinkResult PortLink::Send(const std::string& localPath, const std::string& amigaPath) {
  return RunJob(TransferJob::kFileSend, localPath, amigaPath);
}

}  // namespace mivo::mount
