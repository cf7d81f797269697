/*
 * Reads leftover input off the line until it has been silent long enough, or a cancel, a limit or
 * a lost line ends the wait. Each pass reads what is queued, then tests the reasons to end,
 * silence first. It sleeps only when nothing was queued.
 */
#include "link/line_settle.h"

#include <algorithm>

#include "serial/serial_ops.h"

namespace mivo {
namespace {

// How long one wait idles at most: a cancel is felt this soon.
constexpr uint32_t kSliceMs = 100;
constexpr uint32_t kNoticeEveryMs = 1000;

}  // namespace

Settled SettleLine(SerialPort* port, uint8_t* buffer, const SettleLimits& limits) {
  Settled settled;
  if (!port) return settled;
  LineStatus status = port->QueryStatus();
  if (status.errors != 0) status = port->QueryStatus();
  if (status.queued == 0) return settled;
  Clock& clock = port->clock();
  const uint32_t start = clock.NowMs();
  uint32_t heardAt = start;
  uint32_t toldAt = start;
  for (;;) {
    const uint32_t queued = port->QueuedBytes();
    if (queued > 0) {
      const uint32_t got =
          ReadQueued(port, buffer, std::min<uint32_t>(queued, kTransferBufferSize));
      settled.bytes += got;
      heardAt = clock.NowMs();
    }
    const uint32_t now = clock.NowMs();
    if (ElapsedMs(heardAt, now) >= limits.quietMs) return settled;
    if (limits.cancel && limits.cancel->load() != 0) {
      settled.end = SettleEnd::kCancelled;
      return settled;
    }
    // A limit of 0 does not mean unlimited: bytes >= 0 already holds in the first pass.
    if (settled.bytes >= limits.byteLimit || ElapsedMs(start, now) >= limits.timeLimitMs) {
      settled.end = SettleEnd::kStillSending;
      return settled;
    }
    if (queued == 0 && port->LineGone()) {
      settled.end = SettleEnd::kLineGone;
      return settled;
    }
    if (limits.stillSending && ElapsedMs(toldAt, now) >= kNoticeEveryMs) {
      limits.stillSending(settled.bytes);
      toldAt = now;
    }
    if (queued == 0) {
      // The subtraction cannot wrap, since a full quietMs of silence has returned above. With
      // quietMs 250 and 180 ms silent, the wait is 70 ms.
      port->WaitForInput(0, std::min(kSliceMs, limits.quietMs - ElapsedMs(heardAt, now)));
    }
  }
}

}  // namespace mivo
