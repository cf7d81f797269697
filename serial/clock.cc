#include "serial/clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace mivo {
namespace {

class SteadyClock final : public Clock {
 public:
  uint32_t NowMs() override {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  }
  void SleepMs(uint32_t ms) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};

// Longest single sleep of a wait: short enough that a wait never overshoots by much.
constexpr uint32_t kWaitSliceMs = 50;

}  // namespace

Clock& SystemClock() {
  static SteadyClock clock;
  return clock;
}

void BusyWait(Clock& clock, uint32_t ms) {
  const uint32_t start = clock.NowMs();
  for (;;) {
    const uint32_t elapsed = ElapsedMs(start, clock.NowMs());
    if (elapsed >= ms) return;
    clock.SleepMs(std::min(ms - elapsed, kWaitSliceMs));
  }
}

}  // namespace mivo
