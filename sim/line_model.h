// What the line does to the simulated Amiga's bytes on their way to the PC: a
// PC that listens at another baud rate hears garbage, and a stream must not
// outrun the pseudo-terminal, whose writer the kernel holds back once its
// buffer is full until the reader has nearly emptied it (a reader that waits
// for a whole block would then wait for ever).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "serial/clock.h"
#include "sim/peer_link.h"

namespace mivo::sim {

// The bytes a receiver at `heardRate` baud makes of `count` bytes sent back to
// back at `sentRate` (8 data bits, no parity, one stop bit, the line idle
// before and after): it waits for a start edge and samples the middle of each
// of its own bit times. Equal rates give the bytes unchanged.
std::vector<uint8_t> AsHeardAt(const uint8_t* bytes, size_t count, uint32_t sentRate,
                               uint32_t heardRate);

// A link whose writes reach the PC as they would from a line running at
// `ownRate`: garbled while the PC's end is set to another rate. Where the PC's
// rate cannot be seen, the bytes pass unchanged. Only the sim's writes are
// modelled; what the PC sends reaches the sim as sent.
class RateMatchedLink final : public PeerLink {
 public:
  RateMatchedLink(PeerLink& inner, const uint32_t& ownRate) : inner_(inner), ownRate_(ownRate) {}
  size_t Read(uint8_t* dst, size_t count, uint32_t timeoutMs) override {
    if (carried_.empty()) return inner_.Read(dst, count, timeoutMs);
    const size_t n = std::min(count, carried_.size());
    std::copy_n(carried_.begin(), n, dst);
    carried_.erase(carried_.begin(), carried_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  }
  void PutBack(const uint8_t* src, size_t count) override {
    carried_.insert(carried_.begin(), src, src + count);
  }
  bool Write(const uint8_t* src, size_t count) override;
  uint32_t PcBaudRate() override { return inner_.PcBaudRate(); }
  int32_t PcQueued() override { return inner_.PcQueued(); }
  // Words put back are still read before a stop ends the serving.
  bool Stopping() const override { return carried_.empty() && inner_.Stopping(); }
  void HangUp() override { inner_.HangUp(); }

 private:
  PeerLink& inner_;
  const uint32_t& ownRate_;
  std::vector<uint8_t> carried_;
};

// At most this many bytes wait at the PC's end before a paced stream holds
// back: well above the 1,016 bytes a raw receive waits for, well below the
// pseudo-terminal's 4 KiB.
inline constexpr int32_t kPacedQueueLimit = 1536;
inline constexpr size_t kPacedChunk = 256;

// Writes a stream in chunks, each after a short pause, holding back while the
// PC's end has kPacedQueueLimit bytes or more to read. False once the link stops.
bool WritePaced(PeerLink& link, const uint8_t* src, size_t count, Clock& clock = SystemClock());

}  // namespace mivo::sim
