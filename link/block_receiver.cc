#include "link/block_receiver.h"

#include <algorithm>

#include "link/block_texts.h"
#include "link/command_words.h"
#include "link/link_texts.h"
#include "serial/serial_ops.h"

namespace mivo {
namespace {

// Longest idle between two looks at the queue while a block is awaited: the
// port wakes as soon as a byte comes, so this only bounds how long a cancel
// waits to be felt.
constexpr uint32_t kPollSliceMs = 100;

using Stop = TransferStop;

// How a bounded read that did not end whole ends the receive, if it does.
Stop StopFor(ReadEnd end) {
  switch (end) {
    case ReadEnd::kCancelled:
      return Stop::kCancelled;
    case ReadEnd::kLineGone:
      return Stop::kLineGone;
    default:
      return Stop::kNone;
  }
}

// One receive: the counters and the last moment the Amiga was heard, or was
// spoken to (its answer is due from then on).
struct Receive {
  TransferContext& c;
  uint32_t stallMs;
  uint32_t gapMs = BlockGapMs(c.port);
  uint32_t received = 0;
  uint32_t errorCount = 0;
  uint32_t resends = 0;  // every "NONO", line errors too
  uint32_t lastHeardAt = 0;
  uint32_t seenQueued = 0;
  std::string failureRow{};  // the row of a kFailed end

  Stop Fail(FiguresRow row) {
    failureRow = FiguresText(row, received, c.totalBytes);
    return Stop::kFailed;
  }

  uint32_t Now() { return c.port->clock().NowMs(); }
  void Heard() { lastHeardAt = Now(); }
  void Say(const char* word) {
    SendCommandWord(c.port, word);
    seenQueued = 0;
    Heard();
  }
  void Pause() {
    PortWait(c.port, c.waitTimeMs);
    Heard();
  }
  void Row(const char* text) { ReplaceRow(c.statusList, 1, text); }
  void Progress(FiguresRow row) {
    ReplaceRow(c.statusList, 1, FiguresText(row, received, c.totalBytes));
    ReportProgress(c.statusList, received, c.totalBytes);
  }

  // A block that came short, or stopped part-way: refused, and counted.
  Stop ShortBlock() {
    if (++errorCount > c.maxErrors) return Fail(texts::kErrorLimit);
    c.port->PurgeInput();
    ++resends;
    Say(words::kNono);
    Pause();
    return Stop::kNone;
  }

  Stop LineError() {
    PortWait(c.port, c.waitTimeMs);
    Row(texts::kOverrun);
    c.port->QueryStatus();
    c.port->PurgeInput();
    c.port->PurgeOutput();
    c.port->DrainOutput();
    ++resends;
    Say(words::kNono);
    Pause();
    return Stop::kNone;
  }

  // A block whose checksum did not match, or that a byte over shows to be
  // shifted: refused, and counted.
  Stop BadBlock() {
    if (++errorCount >= c.maxErrors) return Fail(texts::kErrorLimit);
    SerialPort* port = c.port;
    port->QueryStatus();
    port->PurgeOutput();
    port->PurgeInput();
    port->DrainOutput();
    ++resends;
    Say(words::kNono);
    Pause();
    return Stop::kNone;
  }

  // The Amiga sends nothing after a block, nor after its checksum, until it has
  // the PC's answer: a byte queued then was not sent as part of the block (a
  // noise byte shifted it), and the byte sum may not show it.
  bool ByteOver() { return c.port->QueuedBytes() > 0; }

  Stop WholeBlock() {
    SerialPort* port = c.port;
    // Nothing is purged here: a byte over is the only trace of a shift.
    if (ByteOver()) return BadBlock();
    Say(words::kOkok);
    WaitLineClear(port);
    uint8_t sumBytes[4] = {0, 0, 0, 0};
    const BoundedRead read = ReadBounded(port, sumBytes, 4, {stallMs, &c.cancelRequested, gapMs});
    if (const Stop stop = StopFor(read.end); stop != Stop::kNone) return stop;
    if (read.count == 0) return Stop::kStalled;
    Heard();
    // Bytes that did not come stay 0, which makes the compare fail.
    const uint32_t checksum = BigEndian32(sumBytes);
    if (checksum != ByteSum(c.buffer, c.blockLength)) {
      if (c.statusList) {
        c.statusList->Diagnostic(fmt::format(texts::kErrorSum, static_cast<int32_t>(checksum)));
      }
      return BadBlock();
    }
    if (ByteOver()) return BadBlock();
    // The last block carries padding beyond totalBytes: only the bytes owed are stored.
    const uint32_t left = c.totalBytes - received;
    const uint32_t n = std::min(c.blockLength, left);
    if (FileWrite(c.file, c.buffer, n) == 0) return Fail(texts::kWriteFailed);
    port->PurgeInput();
    port->PurgeOutput();
    Say(words::kOkok);
    errorCount = 0;
    received += n;
    Progress(texts::kReceived);
    return received >= c.totalBytes ? Stop::kComplete : Stop::kNone;
  }

  // One pass: a look at the line, then whatever it calls for.
  Stop Pass() {
    SerialPort* port = c.port;
    const LineStatus status = port->QueryStatus();
    if (status.queued > seenQueued) Heard();
    seenQueued = status.queued;
    switch (ClassifyErrors(status.errors)) {
      case LineClass::kOverflowOnly:
        return Stop::kNone;
      case LineClass::kLineError:
        return LineError();
      case LineClass::kClean:
        break;
    }
    port->DrainOutput();
    if (status.queued < c.blockLength - 8) {
      // The rest of a block, or the next one, can no longer come.
      if (port->LineGone()) return Stop::kLineGone;
      // The long wait is for the start of a block; once it has begun, the
      // Amiga sends the rest in one go and a gap means bytes were lost.
      const uint32_t limit = status.queued == 0 ? stallMs : gapMs;
      const uint32_t silent = ElapsedMs(lastHeardAt, Now());
      if (silent < limit) {
        // Inside a block the wait may last up to the gap: the port wakes
        // when the rest is due, and a cancel is felt once the block is in.
        const uint32_t slice = status.queued == 0 ? kPollSliceMs : limit - silent;
        port->WaitForQueued(c.blockLength, std::min(slice, limit - silent));
        return Stop::kNone;
      }
      if (status.queued == 0) {
        // Nothing was owed for an empty file; an Amiga that sends no block for it is done.
        return c.totalBytes == 0 ? Stop::kComplete : Stop::kStalled;
      }
      ReadQueued(port, c.buffer, status.queued);
      return ShortBlock();
    }
    const BoundedRead read =
        ReadBounded(port, c.buffer, c.blockLength, {stallMs, &c.cancelRequested, gapMs});
    if (const Stop stop = StopFor(read.end); stop != Stop::kNone) return stop;
    if (read.count != c.blockLength) return ShortBlock();
    return WholeBlock();
  }
};

}  // namespace

Outcome ReceiveBlocks(TransferContext& context, TransferOutcome* outcome, uint32_t stallMs) {
  Receive r{context, stallMs};
  TransferOutcome ended;
  Stop stop = Stop::kNone;
  if (!context.port) {
    stop = Stop::kStalled;
  } else {
    context.port->DrainOutput();
    r.Heard();
    ReportProgress(context.statusList, 0, context.totalBytes);
    if (context.cancelRequested != 0) stop = Stop::kCancelled;
    while (stop == Stop::kNone) {
      stop = r.Pass();
      if (stop == Stop::kNone && context.cancelRequested != 0) stop = Stop::kCancelled;
    }
  }
  ended.bytes = r.received;
  ended.resends = r.resends;
  ended.end = EndTransfer(context, kReceiving, stop, r.received, r.failureRow);
  if (outcome) *outcome = ended;
  return ended.end;
}

}  // namespace mivo
