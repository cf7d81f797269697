/*
 * Holds what both directions of a block transfer share: byte sums, waits scaled to the port's
 * rate, reading the Amiga's answers, and the ending. The sender gets each answer from ReadAnswer,
 * and both transfer loops hand their stop reason to EndTransfer, which turns it into a word on the
 * line, a status row and an Outcome. State lives in the caller's TransferContext; the functions
 * here keep none between calls.
 */
#include "link/block_engine.h"

#include <algorithm>
#include <cstring>

#include "link/block_texts.h"
#include "link/command_words.h"
#include "link/link_texts.h"
#include "serial/serial_ops.h"

namespace mivo {

// The fields are filled by position and the four rows share one type, so two swapped rows would
// still compile.
const TransferDirection kSending{words::kAbrt, texts::kSendDone, texts::kSendAbort,
                                 texts::kSendStalled, texts::kSendLineGone};
const TransferDirection kReceiving{words::kTiti, texts::kReceiveDone, texts::kReceiveCancel,
                                   texts::kReceiveStalled, texts::kReceiveLineGone};

Outcome EndTransfer(TransferContext& context, const TransferDirection& way, TransferStop stop,
                    uint32_t moved, const std::string& failureRow) {
  TransferContext& c = context;
  StatusList* list = c.statusList;
  switch (stop) {
    case TransferStop::kComplete:
      ReplaceRow(list, 1, FiguresText(way.doneRow, moved, c.totalBytes));
      ReportProgress(list, moved, c.totalBytes);
      return Outcome::kComplete;
    case TransferStop::kCancelled:
      // The stop word goes out before the settling, which then drops whatever the Amiga had
      // already begun to send.
      SendCommandWord(c.port, way.stopWord);
      if (list) list->Insert(1, FiguresText(way.cancelRow, moved, c.totalBytes));
      SettleAfterStop(c);
      return Outcome::kCancelled;
    case TransferStop::kRefused:
      // Nothing more goes out, and the title stays alone.
      return Outcome::kRefused;
    case TransferStop::kLineGone:
      // Nothing goes out on a line that is gone.
      ReplaceRow(list, 1, FiguresText(way.lineGoneRow, moved, c.totalBytes));
      return Outcome::kLineGone;
    case TransferStop::kOutOfTurn:
      SendCommandWord(c.port, way.stopWord);
      return Outcome::kFailed;
    case TransferStop::kFailed:
      SendCommandWord(c.port, way.stopWord);
      ReplaceRow(list, 1, failureRow);
      return Outcome::kFailed;
    case TransferStop::kStalled:
    // Both transfer loops run until the reason is no longer kNone, so in practice only a stall
    // gets here.
    case TransferStop::kNone:
      break;
  }
  SendCommandWord(c.port, way.stopWord);
  ReplaceRow(list, 1, FiguresText(way.stalledRow, moved, c.totalBytes));
  return Outcome::kFailed;
}

uint32_t ByteSum(const uint8_t* bytes, size_t count) {
  uint32_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum += bytes[i];
  return sum;
}

std::string FiguresText(FiguresRow row, uint32_t moved, uint32_t due) {
  // The row was checked against two uint32_t where it was named, so it can be filled at run time
  // here: 2048 and 4096 in "{} octets recu sur {}" give "2048 octets recu sur 4096".
  return fmt::vformat(row, fmt::make_format_args(moved, due));
}

uint32_t BlockGapMs(SerialPort* port) {
  constexpr uint32_t kGapBytes = 128;
  constexpr uint32_t kSlackMs = 100;
  constexpr uint32_t kUnknownRate = 9600;
  uint32_t rate = port ? port->GetBaudRate() : 0;
  if (rate == 0) rate = kUnknownRate;
  // Rounds up: at 9600 baud 1,280,000 / 9600 gives 134, so the gap is 234 ms.
  return kSlackMs + static_cast<uint32_t>((uint64_t{kGapBytes} * 10 * 1000 + rate - 1) / rate);
}

uint32_t BlockTimeMs(SerialPort* port, uint32_t blockLength) {
  constexpr uint32_t kUnknownRate = 9600;
  uint32_t rate = port ? port->GetBaudRate() : 0;
  if (rate == 0) rate = kUnknownRate;
  // 64 bits keep the product below from overflowing for large blocks. A 1,024-byte block at 9600
  // baud gives 1,075 ms, plus the 234 ms gap: 1,309 ms.
  const uint64_t blockBytes = uint64_t{blockLength} + 8;
  return BlockGapMs(port) + static_cast<uint32_t>((blockBytes * 10 * 1000 + rate - 1) / rate);
}

void SettleAfterStop(TransferContext& context) {
  SerialPort* port = context.port;
  if (!port) return;
  const uint32_t quietMs = BlockGapMs(port);
  const uint32_t longestMs = BlockTimeMs(port, context.blockLength);
  Clock& clock = port->clock();
  const uint32_t start = clock.NowMs();
  uint32_t heardAt = start;
  uint8_t scratch[256];
  for (;;) {
    const uint32_t queued = port->QueryStatus().queued;
    const uint32_t now = clock.NowMs();
    if (queued > 0) {
      ReadQueued(port, scratch, std::min<uint32_t>(queued, sizeof scratch));
      // Each byte heard restarts the quiet time but not the total, so a line that never falls
      // quiet still ends at longestMs.
      heardAt = now;
    }
    const uint32_t quiet = ElapsedMs(heardAt, now);
    const uint32_t spent = ElapsedMs(start, now);
    // Returning here also keeps both unsigned subtractions in the wait below from wrapping.
    if (quiet >= quietMs || spent >= longestMs) return;
    if (queued == 0) port->WaitForInput(0, std::min(quietMs - quiet, longestMs - spent));
  }
}

// The time an answer that is due still has after a cancel.
uint32_t CancelGraceMs(TransferContext& context) {
  return BlockTimeMs(context.port, context.blockLength);
}

Answer ReadAnswer(TransferContext& context, uint32_t stallMs) {
  if (context.port) context.port->DrainOutput();
  uint8_t answer[4] = {0, 0, 0, 0};
  const BoundedRead read = ReadBounded(
      context.port, answer, 4,
      {stallMs, &context.cancelRequested, BlockGapMs(context.port), CancelGraceMs(context)});
  // The end is looked at before the count: a cancelled read without bytes would otherwise pass for
  // kSilent and be reported as a stall.
  if (read.end == ReadEnd::kCancelled) return Answer::kCancelled;
  if (read.end == ReadEnd::kLineGone) return Answer::kLineGone;
  if (read.count == 0) return Answer::kSilent;
  if (read.count < 4) return Answer::kOther;
  if (std::memcmp(answer, words::kOkok, 4) == 0) return Answer::kOkok;
  if (std::memcmp(answer, words::kNono, 4) == 0) return Answer::kNono;
  return Answer::kOther;
}

}  // namespace mivo
