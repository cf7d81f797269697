// The one millisecond clock behind every pause and time-out of the link.
#pragma once

#include <cstdint>

namespace mivo {

// A 32-bit millisecond counter that wraps around, and a way to let time pass.
// Tests inject a clock of their own so that waits and wrap-around cost nothing.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint32_t NowMs() = 0;
  // Lets at least about `ms` milliseconds pass without using the processor.
  virtual void SleepMs(uint32_t ms) = 0;
};

// The machine's monotonic clock, shared by every real port.
Clock& SystemClock();

// Milliseconds from `since` to `now`, modulo 2^32, so a wrap in between does not matter.
inline uint32_t ElapsedMs(uint32_t since, uint32_t now) { return now - since; }

// Returns after at least `ms` milliseconds of `clock`. It sleeps in short slices
// instead of spinning, and reads the clock at least once more after it starts.
void BusyWait(Clock& clock, uint32_t ms);

}  // namespace mivo
