#include "sim/line_model.h"

#include <algorithm>

namespace mivo::sim {

std::vector<uint8_t> AsHeardAt(const uint8_t* bytes, size_t count, uint32_t sentRate,
                               uint32_t heardRate) {
  if (sentRate == heardRate || sentRate == 0 || heardRate == 0) {
    return std::vector<uint8_t>(bytes, bytes + count);
  }
  // Time in units of 1 / (2 x sentRate x heardRate) s: a sent bit lasts
  // 2 x heardRate units, a heard bit 2 x sentRate, half a heard bit sentRate.
  const uint64_t sentBit = 2 * uint64_t{heardRate};
  const uint64_t half = sentRate;
  const uint64_t bits = uint64_t{count} * 10;
  // The line level during sent bit k: start bit 0, data bits low first, stop bit 1, then idle.
  auto level = [&](uint64_t k) -> int {
    if (k >= bits) return 1;
    const uint64_t bit = k % 10;
    if (bit == 0) return 0;
    if (bit == 9) return 1;
    return (bytes[k / 10] >> (bit - 1)) & 1;
  };
  std::vector<uint8_t> heard;
  uint64_t t = 0;
  for (;;) {
    // The next falling edge, which can only come at the start of a sent bit.
    uint64_t k = (t + sentBit - 1) / sentBit;
    while (k < bits && !(level(k) == 0 && (k == 0 || level(k - 1) == 1))) ++k;
    if (k >= bits) break;
    const uint64_t start = k * sentBit;
    uint8_t byte = 0;
    for (int i = 0; i < 8; ++i) {
      const uint64_t sample = start + half + 2 * half * static_cast<uint64_t>(i + 1);
      byte |= static_cast<uint8_t>(level(sample / sentBit) << i);
    }
    heard.push_back(byte);
    t = start + 19 * half;  // the middle of the stop bit: ready for the next start
  }
  return heard;
}

bool RateMatchedLink::Write(const uint8_t* src, size_t count) {
  const uint32_t pcRate = inner_.PcBaudRate();
  if (pcRate == 0 || ownRate_ == 0 || pcRate == ownRate_) return inner_.Write(src, count);
  const std::vector<uint8_t> heard = AsHeardAt(src, count, ownRate_, pcRate);
  return heard.empty() || inner_.Write(heard.data(), heard.size());
}

bool WritePaced(PeerLink& link, const uint8_t* src, size_t count, Clock& clock) {
  size_t done = 0;
  while (done < count) {
    if (link.Stopping()) return false;
    const int32_t queued = link.PcQueued();
    if (queued >= 0 && queued + static_cast<int32_t>(kPacedChunk) > kPacedQueueLimit) {
      clock.SleepMs(1);
      continue;
    }
    const size_t n = std::min(kPacedChunk, count - done);
    if (!link.Write(src + done, n)) return false;
    done += n;
    // Lets the PC's end take the chunk in before its queue is looked at again.
    if (done < count) clock.SleepMs(1);
  }
  return true;
}

}  // namespace mivo::sim
