// The five transfers that need the Amiga companion, as the job procedures run
// them: the title row, and the job's own part (the local file, the command
// word, the context values, the operation). The frame around them (worker,
// status list, progress) belongs to the application.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "link/block_engine.h"
#include "link/transfer_context.h"

namespace mivo {

enum class TransferJob { kRomDump, kDiskReceive, kDiskSend, kFileSend, kFileReceive };

inline constexpr uint32_t kRomBytes = 524288;
inline constexpr uint32_t kAdfBytes = 901120;
// Every transfer uses these, whatever the Properties last showed.
inline constexpr uint32_t kJobBlockLength = 1024;
inline constexpr uint32_t kJobMaxErrors = 4;

// What a job leaves: how it ended (the same as the context's `result`) and
// the bytes it moved, and what the front ends say about its local file.
struct JobReport {
  TransferOutcome outcome;
  std::string fileError;     // why the local file could not be opened (kLocalFile)
  std::string partFile;      // where the bytes of an unfinished receive stay, or empty
  bool checkFailed = false;  // every byte moved, but the check turned the transfer down
};

// Looks at a transfer that has completed, with the local file's path (for a
// receive, the part file still waiting to take the target's place). False
// turns the job into a failure: a receive then keeps its part file.
using CompletedCheck = std::function<bool(TransferContext& context, const std::string& localPath)>;

// The receiving operation of `job` on `file` as it is: "RROM" or "RDIS" and
// the blocks, or `ReceiveFile` of `remoteName`. For a floppy write it reads the
// floppy back, for a file send the file just sent.
Outcome ReceiveFromAmiga(TransferJob job, TransferContext& context, TransferOutcome* outcome,
                         uint32_t stallMs = kStallTimeoutMs);

// The job's title row, before it is cut to fit the status text.
std::string JobTitle(TransferJob job, const TransferContext& context);

// The job's own part, on a context with an open port: opens the local file
// (`localName`), sends the command word, sets the context values and runs the
// operation; how it ended goes into `result` and the report, kLocalFile when
// the local file cannot be opened. A receive goes into a part file beside the target, moved over
// the target only when complete (and, when `check` is given, approved by it). The local file is
// closed when this returns.
void RunTransferJob(TransferJob job, TransferContext& context, JobReport& report,
                    uint32_t stallMs = kStallTimeoutMs, const CompletedCheck& check = {});

}  // namespace mivo
