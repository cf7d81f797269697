// The local file to the Amiga in blocks, each answered by the Amiga with
// "OKOK" or "NONO" after its bytes and again after its checksum.
#pragma once

#include <cstdint>

#include "link/block_engine.h"
#include "link/transfer_context.h"

namespace mivo {

// Sends `totalBytes` of `file` in blocks of at most `blockLength`. Gives
// kComplete when all were accepted, kCancelled on the user's cancel ("ABRT",
// the ABORT row), kFailed after an answer other than "OKOK" or "NONO", after
// `maxErrors` "NONO"s for one block (with a failure row), when the local file
// ends early or when the Amiga stays silent for `stallMs` ("ABRT" in each
// case; the last two with a failure row), kLineGone when the line goes away
// (at once, with its own row and nothing sent). `outcome`, when given, gets
// the same and the bytes sent.
Outcome SendBlocks(TransferContext& context, TransferOutcome* outcome = nullptr,
                   uint32_t stallMs = kStallTimeoutMs);

}  // namespace mivo
