// A clock that moves only when told to, or when the code under test sleeps.
#pragma once

#include <cstdint>

#include "serial/clock.h"

namespace mivo::testing {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(uint32_t start = 0) : now_(start) {}
  uint32_t NowMs() override {
    ++reads_;
    return now_;
  }
  void SleepMs(uint32_t ms) override {
    now_ += ms;
    slept_ += ms;
  }
  void Set(uint32_t now) { now_ = now; }
  void Advance(uint32_t ms) { now_ += ms; }
  uint32_t now() const { return now_; }
  uint64_t reads() const { return reads_; }
  uint64_t slept() const { return slept_; }

 private:
  uint32_t now_;
  uint64_t reads_ = 0;
  uint64_t slept_ = 0;
};

}  // namespace mivo::testing
