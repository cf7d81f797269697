#include "link/raw_stream.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "link/raw_stream_texts.h"
#include "serial/serial_ops.h"

namespace mivo {
namespace {

// Longest idle between two looks at the input queue while the stream is awaited.
constexpr uint32_t kReceiveSliceMs = 20;
// Longest idle between two looks at the line while the sender pauses.
constexpr uint32_t kPauseLookMs = 100;

void Insert(StatusList* list, int row, const std::string& text) {
  if (list) list->Insert(row, text);
}

// The pause after a block sent, in looks at the line, so that a line that goes
// away meanwhile ends the send at once; false then.
bool PauseWhileTheLineStays(SerialPort* port, uint32_t ms) {
  Clock& clock = port->clock();
  const uint32_t start = clock.NowMs();
  for (;;) {
    if (port->LineGone()) return false;
    const uint32_t elapsed = ElapsedMs(start, clock.NowMs());
    if (elapsed >= ms) return true;
    port->WaitForInput(port->QueuedBytes(), std::min(ms - elapsed, kPauseLookMs));
  }
}

// The upper bound keeps a block inside the buffer. The lower one keeps the loops moving: with a
// length of 0 a send would ask for nothing each time and never reach its total.
uint32_t BlockLengthOf(const TransferContext& context) {
  return std::clamp<uint32_t>(context.blockLength, 1, static_cast<uint32_t>(kTransferBufferSize));
}

}  // namespace

Outcome RawSend(TransferContext& context) {
  SerialPort* port = context.port;
  if (!port) return Outcome::kFailed;
  std::array<uint8_t, kTransferBufferSize> scratch{};
  uint8_t* buffer = context.buffer ? context.buffer : scratch.data();
  const uint32_t blockLength = BlockLengthOf(context);
  const uint32_t total = context.totalBytes;

  port->PurgeOutput();
  port->PurgeInput();
  port->DrainOutput();

  uint32_t sent = 0;
  bool shrank = false;
  bool gone = false;
  ReportProgress(context.statusList, 0, total);
  while (context.cancelRequested.load() == 0) {
    if (port->LineGone()) {
      gone = true;
      break;
    }
    const LineClass line = ClassifyErrors(port->QueryStatus().errors);
    if (line == LineClass::kOverflowOnly) continue;
    if (line == LineClass::kLineError) {
      port->QueryStatus();
      continue;
    }
    // Never more than the size taken at the start: a file that grows meanwhile
    // does not send its new bytes.
    const uint32_t want = std::min(blockLength, total - sent);
    const uint32_t n = PortRead(context.file, buffer, want);
    if (n == 0 && want > 0) {
      shrank = true;
      break;
    }
    port->DrainOutput();
    PortWrite(port, buffer, n);
    const bool stays = PauseWhileTheLineStays(port, kRawSendPauseMs);
    sent += n;  // on its way before the line went, if it went
    if (!stays) {
      gone = true;
      break;
    }
    ReplaceRow(context.statusList, 1, fmt::format(texts::kRawSent, sent, total));
    ReportProgress(context.statusList, sent, total);
    if (sent >= total) break;
  }

  if (shrank || gone) {
    ReplaceRow(context.statusList, 1,
               gone ? fmt::format(texts::kRawSendLineGone, sent, total)
                    : fmt::format(texts::kRawSendShrank, sent, total));
    return gone ? Outcome::kLineGone : Outcome::kFailed;
  }
  const bool cancelled = context.cancelRequested.load() != 0;
  ReplaceRow(context.statusList, 1,
             cancelled ? fmt::format(texts::kRawSendCanceled, sent, total)
                       : fmt::format(texts::kRawSendDone, sent, total));
  return cancelled ? Outcome::kCancelled : Outcome::kComplete;
}

Outcome RawReceive(TransferContext& context, const RawReceiveOptions& options) {
  SerialPort* port = context.port;
  if (!port) return Outcome::kFailed;
  std::array<uint8_t, kTransferBufferSize> scratch{};
  uint8_t* buffer = context.buffer ? context.buffer : scratch.data();
  const uint32_t blockLength = BlockLengthOf(context);
  const uint32_t total = context.totalBytes;
  const bool idleEnds = options.idleMs > 0;
  StatusList* list = context.statusList;
  Clock& clock = port->clock();

  LocalFile* file = context.file;
  uint32_t received = 0;
  Outcome outcome = Outcome::kComplete;
  ReportProgress(list, 0, 0);
  // Stores what came; false (with `outcome` set) when the file cannot take it.
  auto store = [&](uint32_t count) {
    if (count == 0) return true;
    if (!file && options.openFile) {
      file = options.openFile();
      if (!file) {
        outcome = Outcome::kLocalFile;
        return false;
      }
    }
    if (!FileWrite(file, buffer, count)) {
      outcome = Outcome::kFailed;
      return false;
    }
    received += count;
    return true;
  };

  // What waits now came before the receive began (an earlier stream, noise):
  // the user starts the Amiga's TYPE once it has.
  DrainInput(port, buffer);
  port->PurgeInput();
  port->DrainOutput();
  uint32_t lastByteAt = clock.NowMs();
  bool idle = false;
  bool gone = false;
  while (context.cancelRequested.load() == 0) {
    const LineStatus status = port->QueryStatus();
    const LineClass line = ClassifyErrors(status.errors);
    if (line == LineClass::kOverflowOnly) continue;
    if (line == LineClass::kLineError) {
      Insert(list, 1, texts::kRawOverrun);
      continue;
    }
    if (status.queued == 0) {
      // Nothing more can come: what came is the stream.
      if (port->LineGone()) {
        gone = true;
        break;
      }
      // The quiet time counts once bytes have come: before, TYPE has not begun.
      const uint32_t silent = ElapsedMs(lastByteAt, clock.NowMs());
      const bool counting = idleEnds && received > 0;
      if (counting && silent >= options.idleMs) {
        idle = true;
        break;
      }
      port->WaitForInput(
          0, counting ? std::min(kReceiveSliceMs, options.idleMs - silent) : kReceiveSliceMs);
      continue;
    }
    // Every byte is stored as it arrives, a block at most at a time, never past the cap.
    const uint32_t want = std::min({status.queued, blockLength, total - received});
    const uint32_t got = PortRead(port, buffer, want);
    if (!store(got)) break;
    if (got > 0) {
      ReplaceRow(list, 1, fmt::format(texts::kRawReceived, received));
      ReportProgress(list, received, 0);
      lastByteAt = clock.NowMs();
    }
    if (received >= total) break;
  }

  const bool cancelled = context.cancelRequested.load() != 0 && !gone;
  if (outcome == Outcome::kComplete && (cancelled || idle || gone)) {
    // The end of the stream seldom fills a whole block: take what waits now.
    uint32_t left = port->QueuedBytes();
    const uint32_t before = received;
    while (left > 0 && received < total) {
      const uint32_t want = std::min({left, blockLength, total - received});
      const uint32_t got = PortRead(port, buffer, want);
      if (got == 0 || !store(got)) break;
      left -= std::min(left, got);
    }
    if (received != before) {
      ReplaceRow(list, 1, fmt::format(texts::kRawReceived, received));
      ReportProgress(list, received, 0);
    }
  }

  if (outcome == Outcome::kFailed) {
    Insert(list, 1, fmt::format(texts::kRawWriteFailed, received));
  } else if (outcome == Outcome::kComplete && gone) {
    Insert(list, 1, fmt::format(texts::kRawReceiveLineGone, received));
    outcome = Outcome::kLineGone;
  } else if (outcome == Outcome::kComplete) {
    Insert(list, 1,
           cancelled ? fmt::format(texts::kRawReceiveCancel, received)
                     : fmt::format(texts::kRawReceiveDone, received));
    if (cancelled) outcome = Outcome::kCancelled;
  }
  if (options.received) *options.received = received;
  return outcome;
}

}  // namespace mivo
