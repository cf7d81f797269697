// The own parts of the two raw streaming jobs, as the job procedures run them
// inside the application's frame: the context values, the local file and the
// operation. Neither sends anything before its operation starts.
#pragma once

#include <cstdint>

#include "link/transfer_context.h"
#include "link/transfer_jobs.h"

namespace mivo {

// Streams the file `localName` raw: totalBytes is its size when it was opened.
// `result` gets the operation's value, 2 when the file cannot be opened (or is
// too large for the 32-bit count of the stream).
void RunRawSendJob(TransferContext& context, JobReport& report);

// Stores the raw stream into the file `localName`, which is checked first but
// created only once the stream arrives, so an existing file survives a stream
// that never comes. What came when the receive ends (the cap, a cancel, or
// `idleMs` without a byte when not 0) is the result, in the file itself.
// `result` gets the operation's value, 2 when the file cannot be created.
void RunRawReceiveJob(TransferContext& context, JobReport& report, uint32_t idleMs = 0);

}  // namespace mivo
