// Read time-outs of a port, in the three forms the link uses.
#pragma once

#include <cstdint>

namespace mivo {

// The same three values as the Windows COMMTIMEOUTS read fields:
// - all zero: a read returns only when the full count has arrived;
// - interval: a read ends when more than this many ms pass between two bytes
//   (counted from the first byte on);
// - total: a read of n bytes ends after multiplier * n + constant ms;
// - interval at kNoWait with both totals zero: a read takes what is queued and returns.
// A short read is a result, not an error.
struct ReadTimeouts {
  static constexpr uint32_t kNoWait = 0xFFFFFFFFu;

  uint32_t intervalMs = 0;
  uint32_t totalMultiplierMs = 0;
  uint32_t totalConstantMs = 0;

  bool AllZero() const { return intervalMs == 0 && totalMultiplierMs == 0 && totalConstantMs == 0; }
  bool ReturnAtOnce() const {
    return intervalMs == kNoWait && totalMultiplierMs == 0 && totalConstantMs == 0;
  }
  // Total bound of a read of `count` bytes in ms, or 0 when there is none.
  uint64_t TotalMs(uint32_t count) const {
    return uint64_t{totalMultiplierMs} * count + totalConstantMs;
  }
  friend bool operator==(const ReadTimeouts&, const ReadTimeouts&) = default;
};

}  // namespace mivo
