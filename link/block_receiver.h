// Blocks from the Amiga into the local file, each confirmed with "OKOK" or
// asked for again with "NONO".
#pragma once

#include <cstdint>

#include "link/block_engine.h"
#include "link/transfer_context.h"

namespace mivo {

// Receives `totalBytes` from the Amiga into `file` in blocks of `blockLength`
// (above 8). Gives 1 when everything arrived or the user cancelled ("TITI",
// the CANCEL row), -1 when the receive failed: the error limit, a local file
// that cannot be written, or an Amiga that stopped answering for `stallMs`
// (each tells the Amiga "TITI" and shows a failure row), or a line that went
// away (at once, with its own row and nothing sent). `outcome`, when given,
// tells complete, cancelled, failed and line gone apart.
int ReceiveBlocks(TransferContext& context, TransferOutcome* outcome = nullptr,
                  uint32_t stallMs = kStallTimeoutMs);

}  // namespace mivo
