// File transfers: the Amiga file is named and its size exchanged before the
// blocks move.
#pragma once

#include <cstdint>

#include "link/block_engine.h"
#include "link/transfer_context.h"

namespace mivo {

// Sizes travel in 32 bits: a file must be smaller than this to be sent.
inline constexpr uint64_t kLargestFileSize = 0xFFFFFFFFull;

// "SFIL", `remoteName` and NUL, "OKOK", the size of `file`, "OKOK", then the
// blocks. Sets `totalBytes` to the file's size. Gives kRefused when the Amiga
// refuses the name or the size, kFailed when the file is 4 GiB or larger
// (before "SFIL" goes out), else what SendBlocks gives. A silent Amiga ends
// the send with "ABRT", a failure row and kFailed; a cancel with "ABRT", the
// ABORT row and kCancelled; a line that goes away with its own row, nothing
// sent, and kLineGone.
Outcome SendFile(TransferContext& context, TransferOutcome* outcome = nullptr,
                 uint32_t stallMs = kStallTimeoutMs);

// "RFIL", `remoteName` and NUL, "OKOK", the size from the Amiga, then the
// blocks. Sets `totalBytes` to the announced size and `diskMode` to 0. Gives
// kRefused when the Amiga refuses the name, else what ReceiveBlocks gives. A
// silent Amiga ends it with "TITI", a failure row and kFailed; a cancel with
// "TITI", the CANCEL row and kCancelled; a line that goes away with its own
// row, nothing sent, and kLineGone.
Outcome ReceiveFile(TransferContext& context, TransferOutcome* outcome = nullptr,
                    uint32_t stallMs = kStallTimeoutMs);

}  // namespace mivo
