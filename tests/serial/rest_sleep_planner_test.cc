// How the POSIX port waits for the rest of a block: looks at the bytes held,
// in microseconds, and what each one decides. The figures follow from the
// rules in rest_sleep_planner.cc; each row says which rule it shows.
#include "serial/posix/rest_sleep_planner.h"

#include <gtest/gtest.h>

#include <vector>

namespace mivo::posix {
namespace {

using Step = RestSleepPlanner::Step;

Step Sleep(int64_t us) { return {us, 0}; }
Step Gather(uint32_t bytes) { return {0, bytes}; }

struct Look {
  uint32_t have;
  int64_t atUs;
  uint32_t limitMs = 100;
  Step expected;
};

// Between two looks: a new block begins, or the port is set to a new rate.
struct Before {
  bool newBlock = false;
  uint32_t newRate = 0;
};

struct Case {
  const char* name;
  std::vector<std::pair<Before, Look>> looks;
};

TEST(RestSleepPlanner, EachLookSleepsOrGathers) {
  constexpr uint32_t kBlock = 1024;
  // At 115,200 baud the port's own rate is 0.01152 bytes a microsecond.
  const Case cases[] = {
      {"nothing held: the first byte wakes the port", {{{}, {0, 0, 100, Gather(1)}}}},
      {"a block's first look has no measure: VMIN gathers 255",
       {{{}, {100, 1'000'000, 100, Gather(255)}}}},
      {"fewer than 255 missing are gathered as one", {{{}, {900, 1'000'000, 100, Gather(124)}}}},
      {"a look within 16 ms of the first measures nothing",
       {{{}, {100, 0, 100, Gather(255)}}, {{}, {200, 10'000, 100, Gather(255)}}}},
      // 230 bytes in 20 ms is below the port's rate, which then counts: 694
      // bytes take 60,243 us, less 1,000 and a 64th: 58,302; a measure over
      // 20 ms sleeps at most 40 ms.
      {"a measure sleeps the rest, at most twice its span",
       {{{}, {100, 0, 100, Gather(255)}}, {{}, {330, 20'000, 100, Sleep(40'000)}}}},
      {"the caller's limit caps the sleep",
       {{{}, {100, 0, 100, Gather(255)}}, {{}, {330, 20'000, 30, Sleep(30'000)}}}},
      // 400 bytes in 20 ms: 0.02 a microsecond, faster than the port's rate:
      // 524 bytes take 26,200 us, less 1,000 and 409.
      {"a measure above the port's rate is the line's",
       {{{}, {100, 0, 100, Gather(255)}}, {{}, {500, 20'000, 100, Sleep(24'791)}}}},
      // 600 bytes in 40 ms (0.015) is slower than 0.02 but over twice the span:
      // 324 bytes take 21,600 us, less 1,000 and 337.
      {"a slower measure over twice the span replaces a faster one",
       {{{}, {100, 0, 100, Gather(255)}},
        {{}, {500, 20'000, 100, Sleep(24'791)}},
        {{}, {700, 40'000, 100, Sleep(20'263)}}}},
      // 900 bytes in 20 ms: 24 bytes take 533 us, less than the margin.
      {"a rest shorter than a millisecond is gathered",
       {{{}, {100, 0, 100, Gather(255)}}, {{}, {1000, 20'000, 100, Gather(24)}}}},
      // 974 bytes at the port's rate take 84,548 us; the span caps it at 40 ms.
      {"the next block's first look sleeps by the last block's measure",
       {{{}, {100, 0, 100, Gather(255)}},
        {{}, {330, 20'000, 100, Sleep(40'000)}},
        {{.newBlock = true}, {50, 1'000'000, 100, Sleep(40'000)}}}},
      {"a new rate forgets the measure",
       {{{}, {100, 0, 100, Gather(255)}},
        {{}, {330, 20'000, 100, Sleep(40'000)}},
        {{.newBlock = true, .newRate = 9600}, {50, 1'000'000, 100, Gather(255)}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestSleepPlanner planner;
    planner.SetRate(115200);
    int n = 0;
    for (const auto& [before, look] : c.looks) {
      if (before.newRate != 0) planner.SetRate(before.newRate);
      if (before.newBlock) planner.NewBlock();
      const Step step = planner.Plan(look.have, kBlock, look.atUs, look.limitMs);
      ++n;
      EXPECT_EQ(step.sleepUs, look.expected.sleepUs) << "look " << n;
      EXPECT_EQ(step.gather, look.expected.gather) << "look " << n;
    }
  }
}

}  // namespace
}  // namespace mivo::posix
