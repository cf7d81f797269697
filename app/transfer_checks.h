// What makes sure a copy is good: the image's own checks after a ROM dump or
// a floppy read (and before a floppy write), and, when the program state asks
// for it, a second reading of the same bytes from the Amiga compared with the
// local file.
#pragma once

#include <cstdint>
#include <string>

#include "link/block_engine.h"
#include "link/status_list.h"
#include "link/transfer_jobs.h"
#include "media/image_report.h"

namespace mivo {

struct ProgramState;

enum class VerifyEnd { kNotRun, kSame, kDiffers, kIncomplete, kCancelled };

struct VerifyOutcome {
  VerifyEnd end = VerifyEnd::kNotRun;
  uint64_t firstDifference = 0;  // when it differs
  uint32_t amigaBytes = 0;       // what the second reading brought
  int64_t localBytes = 0;
};

// What the checks of the last transfer job found.
struct CheckReport {
  bool imageChecked = false;
  media::ImageReport image;
  VerifyOutcome verify;
};

// Local images this large are neither a ROM nor an ADF, and are not read whole.
inline constexpr int64_t kLargestImageBytes = 16 * 1024 * 1024;

// Reads the file at `path` and checks it as `kind` (guessed from its bytes and
// name when unknown). A file that cannot be read gives one row that says so.
media::ImageReport CheckImageFile(const std::string& path,
                                  media::ImageKind kind = media::ImageKind::kUnknown);

// The check of an ADF image before it goes onto a floppy, shown in the status
// list (emptied first) before the question that asks for the floppy.
media::ImageReport ShowImageCheck(StatusList* list, const std::string& path,
                                  media::ImageKind kind = media::ImageKind::kAdf);

// Reads the bytes of `job` from the Amiga once more ("RROM", "RDIS", or
// "RFIL" of `remoteName`) and holds them against the file at `localPath`
// without storing them. Its rows follow the rows already in the list: a title,
// the reading's progress, then the verdict in place of the progress.
// The verdict names the file as the context's `localName`.
VerifyOutcome VerifyPass(TransferJob job, TransferContext& context, const std::string& localPath,
                         uint32_t stallMs = kStallTimeoutMs);

// The check that the transfer job procedures give RunTransferJob: the image
// check after a ROM dump or a floppy read (its rows appended), then, when
// `verifyAfterTransfer` is on, the verify pass, whose verdict approves the
// transfer. What they found goes into `checkReport`.
CompletedCheck MakeTransferCheck(TransferJob job, ProgramState& state,
                                 uint32_t stallMs = kStallTimeoutMs);

}  // namespace mivo
