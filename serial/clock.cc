#include "serial/clock.h"

#include <algorithm>

namespace mivo {
namespace {

// Longest single sleep of a wait: short enough that a wait never overshoots by much.
constexpr uint32_t kWaitSliceMs = 50;

}  // namespace

void BusyWait(Clock& clock, uint32_t ms) {
  const uint32_t start = clock.NowMs();
  for (;;) {
    const uint32_t elapsed = ElapsedMs(start, clock.NowMs());
    if (elapsed >= ms) return;
    clock.SleepMs(std::min(ms - elapsed, kWaitSliceMs));
  }
}

}  // namespace mivo
