// How the POSIX port waits for the rest of a block once it has begun.
//
// The kernel wakes a poller for every piece a driver hands over (a UART's
// FIFO, a USB packet), a thousand times a second at 115,200 baud. So once a
// block has begun the port sleeps through most of the time its missing bytes
// need at the line's rate, as measured over the block so far, and waits for
// the last of them with VMIN. This is the tuning that lets a floppy read reach
// 0.98 of the line's rate with a fraction of a percent of one core: change it
// only with the transfer benchmark before and after.
//
// Pure: the port gives it the time in microseconds and does what it says.
#pragma once

#include <cstdint>

namespace mivo::posix {

class RestSleepPlanner {
 public:
  // What to do next: sleep `sleepUs` (when above 0) and look again, or let the
  // line discipline gather `gather` bytes (VMIN, 1 to 255) before poll() wakes.
  struct Step {
    int64_t sleepUs = 0;
    uint32_t gather = 1;
    friend bool operator==(const Step&, const Step&) = default;
  };

  // The port's own rate in baud (10 bits a byte): a measure is never taken
  // for slower than it. A new rate measures the line afresh.
  void SetRate(uint32_t baud);
  // The bytes held were read or dropped: what comes next is a new block.
  void NewBlock() { seen_ = false; }

  // `have` bytes are held (fewer than `wanted`) at `nowUs`, and the caller
  // waits at most `limitMs`. Before a block has begun the first byte wakes the
  // port; from the second look of a block on, the line's rate is measured.
  Step Plan(uint32_t have, uint32_t wanted, int64_t nowUs, uint32_t limitMs);

 private:
  void Measure(uint32_t have, int64_t nowUs);
  int64_t RestSleepUs(uint32_t count) const;

  uint32_t rate_ = 9600;
  bool seen_ = false;          // the bytes held have been looked at before
  int64_t seenAtUs_ = 0;       // when they were first looked at
  uint32_t seenHeld_ = 0;      // how many there were then
  double peakBytesPerUs_ = 0;  // the line's rate as measured
  int64_t peakSpanUs_ = 0;     // over how long
};

}  // namespace mivo::posix
