// Waiting until written bytes have left the port, bounded: a line that takes
// nothing (an adapter that hangs, a far end that holds the line) ends the wait
// once nothing has gone out for the stall time, or for one look once the
// operation is cancelled; a device that went away ends it at once.
#pragma once

#include <cstdint>
#include <functional>

#include "serial/clock.h"

namespace mivo {

// What a backend tells the drain about its output.
class OutputQueue {
 public:
  virtual ~OutputQueue() = default;
  // Bytes written but not yet sent; false when the device cannot tell.
  virtual bool Unsent(uint32_t* count) = 0;
  // Idles until some of `unsent` bytes may have gone or `ms` have passed; may
  // return early, never spins.
  virtual void AwaitSent(uint32_t unsent, uint32_t ms) = 0;
  // The device went away: nothing queued will go out.
  virtual bool Ended() = 0;
};

enum class DrainEnd { kSent, kUnknown, kStalled, kCancelled, kGone };

// The longest single wait of a drain, so that a cancel is seen within it.
inline constexpr uint32_t kDrainLookMs = 100;

// Waits until the queue is empty. "Progress" is any drop of the unsent count:
// a slow line that keeps sending never stalls, and a cancel ends the drain
// only once nothing has gone for one look. kUnknown when the device cannot
// tell its count (the caller falls back to the platform's own drain).
DrainEnd DrainOutputQueue(OutputQueue& queue, Clock& clock, uint32_t stallMs,
                          const std::function<bool()>& cancelled);

}  // namespace mivo
