#include "serial/output_drain.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/fake_clock.h"

namespace mivo {
namespace {

// An output queue whose unsent count is a function of the time since the
// drain began; its waits let the fake clock run.
class ScriptedQueue final : public OutputQueue {
 public:
  ScriptedQueue(testing::FakeClock& clock, std::function<uint32_t(uint32_t)> unsent,
                uint32_t goneAt, bool knows)
      : clock_(clock),
        start_(clock.now()),
        unsent_(std::move(unsent)),
        goneAt_(goneAt),
        knows_(knows) {}
  bool Unsent(uint32_t* count) override {
    *count = unsent_(elapsed());
    return knows_;
  }
  void AwaitSent(uint32_t unsent, uint32_t ms) override {
    EXPECT_GT(unsent, 0u) << "an empty queue is not waited for";
    EXPECT_GT(ms, 0u) << "a wait of 0 ms spins";
    EXPECT_LE(ms, kDrainLookMs) << "a cancel must be seen within one look";
    ++waits_;
    clock_.SleepMs(ms);
  }
  bool Ended() override { return elapsed() >= goneAt_; }
  uint32_t elapsed() const { return clock_.now() - start_; }
  int waits() const { return waits_; }

 private:
  testing::FakeClock& clock_;
  uint32_t start_;
  std::function<uint32_t(uint32_t)> unsent_;
  uint32_t goneAt_;
  bool knows_;
  int waits_ = 0;
};

constexpr uint32_t kStallMs = 10000;
constexpr uint32_t kNever = 0xFFFFFFFFu;

TEST(DrainOutputQueue, EndsWhenSentStalledCancelledOrGone) {
  struct Case {
    const char* what;
    std::function<uint32_t(uint32_t)> unsent;  // by ms since the drain began
    uint32_t cancelAt = kNever;
    uint32_t goneAt = kNever;
    bool knows = true;
    DrainEnd end;
    uint32_t endsFrom;  // the drain ends in [endsFrom, endsFrom + one look]
  };
  const Case cases[] = {
      {"nothing queued", [](uint32_t) { return 0u; }, kNever, kNever, true, DrainEnd::kSent, 0},
      {"a line that sends", [](uint32_t t) { return t < 700 ? 700 - t : 0; }, kNever, kNever, true,
       DrainEnd::kSent, 700},
      // One byte every 9 s: slow, never still for the stall time.
      {"a slow line is no stall", [](uint32_t t) { return t < 27000 ? 3 - t / 9000 : 0; }, kNever,
       kNever, true, DrainEnd::kSent, 27000},
      {"a line that takes nothing", [](uint32_t) { return 64u; }, kNever, kNever, true,
       DrainEnd::kStalled, kStallMs},
      // The stall counts from the last byte that went.
      {"a line that stops", [](uint32_t t) { return t < 2000 ? 64 - t / 1000 : 62u; }, kNever,
       kNever, true, DrainEnd::kStalled, 2000 + kStallMs},
      {"a cancel", [](uint32_t) { return 64u; }, 300, kNever, true, DrainEnd::kCancelled, 300},
      // The bytes of a block that is going out go whole, cancel or not.
      {"a cancel while the line sends", [](uint32_t t) { return t < 700 ? 700 - t : 0; }, 100,
       kNever, true, DrainEnd::kSent, 700},
      {"a cancel once the line stops", [](uint32_t t) { return t < 400 ? 700 - t : 300u; }, 100,
       kNever, true, DrainEnd::kCancelled, 400 + kDrainLookMs},
      {"a cancel before a drain", [](uint32_t) { return 64u; }, 0, kNever, true,
       DrainEnd::kCancelled, kDrainLookMs},
      {"a device that went away", [](uint32_t) { return 64u; }, kNever, 500, true, DrainEnd::kGone,
       500},
      {"a device that cannot tell", [](uint32_t) { return 64u; }, kNever, kNever, false,
       DrainEnd::kUnknown, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::FakeClock clock(0xFFFFF000u);  // the wrap of the clock changes nothing
    ScriptedQueue queue(clock, c.unsent, c.goneAt, c.knows);
    const auto cancelled = [&] { return queue.elapsed() >= c.cancelAt; };
    EXPECT_EQ(DrainOutputQueue(queue, clock, kStallMs, cancelled), c.end);
    EXPECT_GE(queue.elapsed(), c.endsFrom);
    EXPECT_LE(queue.elapsed(), c.endsFrom + kDrainLookMs);
  }
}

TEST(DrainOutputQueue, WithoutACancelFlagOnlyTheLineEndsIt) {
  testing::FakeClock clock;
  ScriptedQueue queue(
      clock, [](uint32_t) { return 1u; }, kNever, true);
  EXPECT_EQ(DrainOutputQueue(queue, clock, 250, nullptr), DrainEnd::kStalled);
  EXPECT_EQ(queue.elapsed(), 250u) << "the last wait is cut to the stall";
  EXPECT_EQ(queue.waits(), 3);
}

}  // namespace
}  // namespace mivo
