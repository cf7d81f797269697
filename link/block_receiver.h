// Blocks from the Amiga into the local file, each confirmed with "OKOK" or
// asked for again with "NONO".
#pragma once

#include <cstdint>

#include "link/block_engine.h"
#include "link/transfer_context.h"

namespace mivo {

// Receives `totalBytes` from the Amiga into `file` in blocks of `blockLength`
// (above 8). Gives kComplete when everything arrived, kCancelled when the
// user cancelled ("TITI", the CANCEL row), kFailed at the error limit, for a
// local file that cannot be written, or an Amiga that stopped answering for
// `stallMs` (each tells the Amiga "TITI" and shows a failure row), kLineGone
// for a line that went away (at once, with its own row and nothing sent).
// `outcome`, when given, gets the same and the bytes received.
Outcome ReceiveBlocks(TransferContext& context, TransferOutcome* outcome = nullptr,
                      uint32_t stallMs = kStallTimeoutMs);

}  // namespace mivo
