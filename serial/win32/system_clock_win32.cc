// The system clock on Windows: the multimedia timer's millisecond counter.
#include <windows.h>
#include <mmsystem.h>

#include "serial/clock.h"

namespace mivo {
namespace {

class MultimediaClock final : public Clock {
 public:
  // One-millisecond timer resolution for the run, so that short sleeps of the
  // polling loops last about what they ask for instead of a 15.6 ms tick.
  MultimediaClock() { timeBeginPeriod(1); }
  ~MultimediaClock() override { timeEndPeriod(1); }
  uint32_t NowMs() override { return timeGetTime(); }
  void SleepMs(uint32_t ms) override { Sleep(ms); }
};

}  // namespace

Clock& SystemClock() {
  static MultimediaClock clock;
  return clock;
}

}  // namespace mivo
