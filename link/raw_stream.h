// Raw streaming without the companion: the bytes of a file are the whole stream,
// taken by the Amiga shell's "TYPE SER: TO <FILENAME>" or sent by its
// "TYPE <FILENAME> TO SER:". No command word, acknowledgement, checksum or size.
#pragma once

#include <cstdint>
#include <functional>

#include "files/local_file.h"
#include "link/block_engine.h"
#include "link/transfer_context.h"

namespace mivo {

// The sender's own pace: a pause after every block, whatever the baud rate.
inline constexpr uint32_t kRawSendPauseMs = 2000;
// A raw receive stops by itself at 1,760 blocks of 1,024 bytes.
inline constexpr uint32_t kRawReceiveCap = 1802240;
// A raw receive ends once the stream has been quiet this long after its bytes
// began: the Amiga's TYPE sends without pause until the file is out.
inline constexpr uint32_t kRawIdleMs = 5000;

// Sends totalBytes bytes of `file` (its size when it was opened), one block per
// pass with kRawSendPauseMs after each; progress in row 1. Gives kComplete when
// sent in full, kCancelled, kFailed when the file ran out before totalBytes (it
// shrank), kLineGone when the line went away.
Outcome RawSend(TransferContext& context);

struct RawReceiveOptions {
  // No byte for this many ms, once bytes have come, ends the receive
  // normally; 0 leaves it to the cancel or the cap.
  uint32_t idleMs = 0;
  // Opens the local file when the first bytes are to be stored, so that an
  // existing file is only replaced once the stream has started to arrive.
  // Without it the context's `file` is used.
  std::function<LocalFile*()> openFile;
  // When given, gets the count of bytes stored.
  uint32_t* received = nullptr;
};

// Throws away what waits on the line first (it came before the receive), then
// stores every byte as it arrives until totalBytes have come, a cancel or the
// idle time after the first bytes. On a cancel, the idle end or a line that
// went away the bytes still waiting are stored too: what came is the result. Gives
// kComplete (the cap or the idle end) or kCancelled; kFailed when the local
// file refused a write, kLineGone when the line went away (at once, not at the
// idle time), kLocalFile when `openFile` could not open it. Progress in row 1,
// the final row inserted above the last progress row.
Outcome RawReceive(TransferContext& context, const RawReceiveOptions& options = {});

}  // namespace mivo
