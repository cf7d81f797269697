/*
 * Drives BusyWait on a fake clock whose time moves by its sleeps, so the readings counted and the
 * milliseconds slept show how the wait was made, and checks ElapsedMs across the wrap. The last
 * test runs the same wait on the system clock.
 */
#include "serial/clock.h"

#include <gtest/gtest.h>

#include "tests/support/fake_clock.h"

namespace mivo {
namespace {

using testing::FakeClock;

TEST(BusyWait, ZeroReturnsAfterOneFurtherClockReading) {
  FakeClock clock(1234);
  BusyWait(clock, 0);
  EXPECT_EQ(clock.reads(), 2u);
  EXPECT_EQ(clock.slept(), 0u);
}

TEST(BusyWait, LastsTheFullTimeAcrossTheWrapOfTheClock) {
  // From 0xFFFFFF00 the count reaches zero after 256 ms and the wait ends near 0x2E8.
  for (uint32_t start : {0xFFFFFF00u, 0xFFFFFFFFu, 0u, 0x7FFFFFF0u}) {
    FakeClock clock(start);
    BusyWait(clock, 1000);
    EXPECT_GE(ElapsedMs(start, clock.now()), 1000u) << "start " << start;
    EXPECT_LT(ElapsedMs(start, clock.now()), 1100u) << "start " << start;
  }
}

TEST(BusyWait, SleepsInsteadOfSpinning) {
  FakeClock clock;
  BusyWait(clock, 2000);
  // Every reading but the first follows a sleep: a spinning wait would read
  // the clock without letting time pass.
  EXPECT_EQ(clock.slept(), 2000u);
  EXPECT_LE(clock.reads(), 2000u / 10);
}

TEST(ElapsedMs, CountsModulo2To32) {
  EXPECT_EQ(ElapsedMs(0xFFFFFFF0u, 0x10u), 0x20u);
  EXPECT_EQ(ElapsedMs(5, 5), 0u);
}

TEST(SystemClock, MovesForwardWhenItSleeps) {
  Clock& clock = SystemClock();
  const uint32_t start = clock.NowMs();
  BusyWait(clock, 20);
  EXPECT_GE(ElapsedMs(start, clock.NowMs()), 20u);
}

}  // namespace
}  // namespace mivo
