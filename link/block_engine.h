// What the block receiver and sender share: the checksum, the stall time-out,
// the way a transfer reports how it ended, and the filling of row texts.
#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/outcome.h"
#include "link/transfer_context.h"

namespace mivo {

// No byte from the Amiga for this long means it has stopped answering, and the
// transfer ends instead of waiting on a dead line. An Amiga that writes and
// verifies a floppy track, spins the motor up first and retries a bad track
// once stays silent for a few seconds; one 1,024-byte block takes about a
// second at 9600 baud. Ten seconds covers both with room to spare.
inline constexpr uint32_t kStallTimeoutMs = 10000;

// Once a block, a checksum or an answer has begun, the Amiga sends the rest in
// one go: a gap this long inside one means bytes were lost on the line, and it
// is refused at once instead of after the stall time-out. 128 byte times at
// the port's rate (10 bits a byte; 9600 baud when the rate cannot be read)
// cover a USB adapter's latency timer; 100 ms more cover a busy machine.
uint32_t BlockGapMs(SerialPort* port);

// After the PC has told the Amiga to stop ("TITI", "ABRT") on a cancel, what
// the Amiga had begun to send is still on its way: the rest of a block (a
// second at 9,600 baud), its checksum, its answer to the PC's last block.
// Reads and drops it until the line has been quiet for BlockGapMs, at most
// as long as a block of `blockLength` and its checksum take at the port's
// rate, so that the next command's probe does not take it for its answer.
void SettleAfterStop(TransferContext& context);

// How long a block of `blockLength` and its checksum take at the port's rate
// (9600 baud when it cannot be read), with BlockGapMs on top: the longest an
// exchange under way may still take after a cancel.
uint32_t BlockTimeMs(SerialPort* port, uint32_t blockLength);

// The block checksum: the bytes as unsigned values, summed modulo 2^32.
uint32_t ByteSum(const uint8_t* bytes, size_t count);

// How a transfer ended and how many bytes it moved.
struct TransferOutcome {
  Outcome end = Outcome::kFailed;
  uint32_t bytes = 0;
  // Blocks that went again after a "NONO" (either way): the byte sum let
  // damage through once, it can let it through again, and the copy is worth
  // reading back.
  uint32_t resends = 0;
};

// A row with a transfer's two figures, the bytes moved and the bytes due,
// checked against them where it is named.
using FiguresRow = fmt::format_string<uint32_t, uint32_t>;
// `row` with its figures.
std::string FiguresText(FiguresRow row, uint32_t moved, uint32_t due);

// Why a transfer stopped, in either direction.
enum class TransferStop {
  kNone,  // still going
  kComplete,
  kCancelled,  // the user's cancel
  kStalled,    // the Amiga stopped answering
  kOutOfTurn,  // an answer other than the protocol's
  kRefused,    // the Amiga said no to the name or the size: nothing more goes out
  kLineGone,   // nothing more can go out
  kFailed,     // the error limit, a local file that cannot be read or written: its own row
};

// What one direction says when it ends: the word that tells the Amiga to
// stop, and the rows, each with the bytes moved and the bytes due.
struct TransferDirection {
  const char* stopWord;
  FiguresRow doneRow;
  FiguresRow cancelRow;
  FiguresRow stalledRow;
  FiguresRow lineGoneRow;
};
extern const TransferDirection kSending;
extern const TransferDirection kReceiving;

// Ends a transfer of `moved` bytes (of the context's totalBytes) the way
// `stop` says, in one place for both directions: tells the Amiga to stop
// unless it completed, was refused or the line is gone; writes the end row
// (row 1; a cancel inserts its row, the others replace it; kFailed
// writes `failureRow`; an answer out of turn keeps the progress row and
// adds its reason below); lets the line settle after a cancel. Gives the
// outcome.
Outcome EndTransfer(TransferContext& context, const TransferDirection& way, TransferStop stop,
                    uint32_t moved, const std::string& failureRow = {});

// The Amiga's four-byte answer to a block, a checksum or a name.
enum class Answer { kOkok, kNono, kOther, kSilent, kCancelled, kLineGone };

// Waits for the answer under the stall time-out: kSilent when nothing at all
// came, kOther for any other four bytes or for an answer that stopped part-way
// (for longer than BlockGapMs), kLineGone as soon as the port says the line is
// gone before the answer is whole. A cancel lets an answer that is due come
// (for BlockTimeMs from the start of the wait), so that the word that tells
// the Amiga to stop goes where it waits for one; kCancelled when it does not
// come in that time.
Answer ReadAnswer(TransferContext& context, uint32_t stallMs);

}  // namespace mivo
