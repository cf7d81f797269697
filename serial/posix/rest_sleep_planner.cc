#include "serial/posix/rest_sleep_planner.h"

#include <algorithm>

namespace mivo::posix {
namespace {

// The most that VMIN can ask the line discipline to gather before poll() wakes.
constexpr uint32_t kLargestReadMinimum = 255;
// Below this the missing bytes are awaited with VMIN instead of a sleep.
constexpr int64_t kShortestRestSleepUs = 1000;
// The rate of the line is measured over the bytes of a block that came
// between its first look and a later one at least this far apart: over a
// shorter span the pieces a driver hands over would make it look faster.
constexpr int64_t kRateSampleUs = 16000;
// A driver hands bytes over in pieces (a UART's FIFO, a USB packet, about a
// millisecond apart), so a sleep ends this much before the last byte is due,
// plus a share of the time slept, and VMIN catches the last piece on time.
constexpr int64_t kRestMarginUs = 1000;
constexpr int64_t kRestMarginShare = 64;

}  // namespace

void RestSleepPlanner::SetRate(uint32_t baud) {
  rate_ = baud;
  peakBytesPerUs_ = 0;
  peakSpanUs_ = 0;
}

RestSleepPlanner::Step RestSleepPlanner::Plan(uint32_t have, uint32_t wanted, int64_t nowUs,
                                              uint32_t limitMs) {
  if (have > 0) {
    if (!seen_) {
      seen_ = true;
      seenAtUs_ = nowUs;
      seenHeld_ = have;
    } else {
      Measure(have, nowUs);
    }
    const int64_t restUs = std::min<int64_t>(RestSleepUs(wanted - have), int64_t{limitMs} * 1000);
    if (restUs >= kShortestRestSleepUs) return {restUs, 0};
  }
  // Before a block has begun the first byte wakes the port: the kernel wakes
  // a poller for every piece anyway, and the sleep above is cheaper from then on.
  return {0, have == 0 ? 1 : std::min(wanted - have, kLargestReadMinimum)};
}

// Every byte held beyond those of the block's first look came after it: a
// lower bound of the line's rate, within a piece. The highest seen is the
// line's rate, unless one over a span twice as long says otherwise: the
// longer the span, the smaller a piece's share of it.
void RestSleepPlanner::Measure(uint32_t have, int64_t nowUs) {
  const int64_t since = nowUs - seenAtUs_;
  if (since < kRateSampleUs || have <= seenHeld_) return;
  const double rate = (have - seenHeld_) / static_cast<double>(since);
  if (rate > peakBytesPerUs_ || since >= 2 * peakSpanUs_) {
    peakBytesPerUs_ = rate;
    peakSpanUs_ = since;
  }
}

// The time `count` more bytes take at the line's rate as measured, or at the
// port's (10 bits a byte) when that is faster, less a margin. Before there
// is a measure there is no sleep: VMIN's looks, a piece of up to 255 bytes
// apart, take one. A measure over a short span only sleeps twice that span,
// so that if it came out low the next look says so.
int64_t RestSleepPlanner::RestSleepUs(uint32_t count) const {
  if (peakBytesPerUs_ <= 0) return 0;
  const double bytesPerUs = std::max(peakBytesPerUs_, rate_ / 10.0 / 1e6);
  const auto needUs = static_cast<int64_t>(count / bytesPerUs);
  return std::min(needUs - kRestMarginUs - needUs / kRestMarginShare, 2 * peakSpanUs_);
}

}  // namespace mivo::posix
