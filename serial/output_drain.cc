#include "serial/output_drain.h"

#include <algorithm>

namespace mivo {

DrainEnd DrainOutputQueue(OutputQueue& queue, Clock& clock, uint32_t stallMs,
                          const std::function<bool()>& cancelled) {
  uint32_t unsent = 0;
  if (!queue.Unsent(&unsent)) return DrainEnd::kUnknown;
  uint32_t lastProgressAt = clock.NowMs();
  while (unsent > 0) {
    if (queue.Ended()) return DrainEnd::kGone;
    const uint32_t idle = ElapsedMs(lastProgressAt, clock.NowMs());
    // A cancel ends only a drain that the line does not take: bytes that flow
    // go out whole, and what the caller sends next comes after them.
    if (idle >= kDrainLookMs && cancelled && cancelled()) return DrainEnd::kCancelled;
    if (idle >= stallMs) return DrainEnd::kStalled;
    queue.AwaitSent(unsent, std::min(kDrainLookMs, stallMs - idle));
    uint32_t now = 0;
    if (!queue.Unsent(&now)) return queue.Ended() ? DrainEnd::kGone : DrainEnd::kUnknown;
    if (now < unsent) lastProgressAt = clock.NowMs();
    unsent = now;
  }
  return DrainEnd::kSent;
}

}  // namespace mivo
