/*
 * Takes what is already there, then waits and reads in turn until the count is full, a time-out
 * runs out or the source ends. Each wait is the shortest of the look, the total time left and the
 * interval time left.
 */
#include "serial/timed_read.h"

#include <algorithm>

namespace mivo {
namespace {

// The longest single wait of a read, so that a line that ends is noticed.
constexpr uint64_t kLookMs = 200;

}  // namespace

uint32_t ReadWithTimeouts(TimedReadSource& source, Clock& clock, const ReadTimeouts& t,
                          uint8_t* dst, uint32_t count) {
  if (count == 0) return 0;
  uint32_t got = source.ReadNow(dst, count);
  if (got == count || t.ReturnAtOnce()) return got;
  const uint32_t start = clock.NowMs();
  uint32_t lastByteAt = start;
  const uint64_t totalMs = t.TotalMs(count);
  const bool useInterval = t.intervalMs != 0 && t.intervalMs != ReadTimeouts::kNoWait;
  while (!source.Ended()) {
    const uint32_t now = clock.NowMs();
    uint64_t waitMs = kLookMs;
    if (totalMs > 0) {
      const uint64_t elapsed = ElapsedMs(start, now);
      if (elapsed >= totalMs) break;
      waitMs = std::min(waitMs, totalMs - elapsed);
    }
    if (useInterval && got > 0) {
      const uint32_t gap = ElapsedMs(lastByteAt, now);
      if (gap > t.intervalMs) break;
      // The extra millisecond carries the next look past the limit, as only a gap above the
      // interval ends the read: interval 50 and gap 20 wait 31, up to a gap of 51.
      waitMs = std::min<uint64_t>(waitMs, uint64_t{t.intervalMs} - gap + 1);
    }
    source.AwaitInput(static_cast<uint32_t>(waitMs));
    const uint32_t n = source.ReadNow(dst + got, count - got);
    if (n > 0) {
      got += n;
      lastByteAt = clock.NowMs();
      if (got == count) break;
    }
  }
  return got;
}

}  // namespace mivo
