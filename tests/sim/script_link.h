// The PC's end of the simulated Amiga's line, played from a script on a fake
// clock: what the PC sends arrives at set times, and the rate the PC's end is
// set to may change as the exchange goes on.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "sim/peer_link.h"
#include "tests/support/fake_clock.h"

namespace mivo::sim {

class ScriptLink final : public PeerLink {
 public:
  explicit ScriptLink(const std::string& fromPc = "") { Send(fromPc); }

  // Bytes that reach the sim `atMs` after the start (at once by default).
  void Send(const std::string& bytes, uint32_t atMs = 0) {
    if (!bytes.empty()) arrivals_.push_back({atMs, bytes});
  }
  // The PC's rate, given the count of bytes the sim has read so far.
  void SetPcRate(std::function<uint32_t(size_t read)> rate) { pcRate_ = std::move(rate); }

  size_t Read(uint8_t* dst, size_t count, uint32_t timeoutMs) override {
    if (arrivals_.empty()) {
      over_ = true;  // the script is played out: the link stops
      return 0;
    }
    Arrival& next = arrivals_.front();
    if (static_cast<int32_t>(next.at - clock.now()) > 0) {
      // Nothing yet: the wait passes, up to the next arrival.
      clock.Advance(std::min(timeoutMs, next.at - clock.now()));
      if (static_cast<int32_t>(next.at - clock.now()) > 0) return 0;
    }
    const size_t n = std::min(count, next.bytes.size());
    std::copy_n(next.bytes.begin(), n, dst);
    next.bytes.erase(0, n);
    if (next.bytes.empty()) arrivals_.pop_front();
    read_ += n;
    return n;
  }
  bool Write(const uint8_t* src, size_t count) override {
    output.append(reinterpret_cast<const char*>(src), count);
    writes.push_back({clock.now(), count});
    return true;
  }
  int32_t PcQueued() override { return pcQueued ? pcQueued() : -1; }
  uint32_t PcBaudRate() override { return pcRate_ ? pcRate_(read_) : 9600; }
  // Once the sim has looked for more after the script's last byte.
  bool Stopping() const override { return over_; }

  struct Written {
    uint32_t at;
    size_t count;
  };
  testing::FakeClock clock;
  std::string output;           // everything the sim sent
  std::vector<Written> writes;  // when each write came, and its size
  std::function<int32_t()> pcQueued;

 private:
  struct Arrival {
    uint32_t at;
    std::string bytes;
  };
  std::deque<Arrival> arrivals_;
  std::function<uint32_t(size_t)> pcRate_;
  size_t read_ = 0;
  bool over_ = false;
};

}  // namespace mivo::sim
