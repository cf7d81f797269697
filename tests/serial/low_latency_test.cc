// Low latency on open: asked for where the driver has it, tolerated where it
// does not, and put back as it was on close.
#include "serial/posix/low_latency.h"

#include <gtest/gtest.h>
#include <linux/serial.h>

#include "serial/posix/posix_serial_port.h"
#include "tests/support/pty_pair.h"

namespace mivo::posix {
namespace {

// A driver's serial flags in memory, with the calls it saw.
struct FakeDriver {
  bool hasFlags = true;
  bool refusesSet = false;
  int flags = 0;
  std::vector<int> sets;

  // Both functions point back at this driver, which must outlive them. Only accepted values reach
  // sets, so its size counts the changes that took effect.
  SerialFlagsAccess Access() {
    return {[this](int& out) {
              if (!hasFlags) return false;
              out = flags;
              return true;
            },
            [this](int value) {
              if (!hasFlags || refusesSet) return false;
              sets.push_back(value);
              flags = value;
              return true;
            }};
  }
};

// Stands for a setting that is not the port's business and has to survive both the open and the
// close.
constexpr int kOtherFlag = ASYNC_SKIP_TEST;

TEST(LowLatency, IsSetOnOpenAndClearedAgainOnClose) {
  FakeDriver driver;
  driver.flags = kOtherFlag;
  const LowLatencyChange change = RequestLowLatency(driver.Access());
  EXPECT_TRUE(change.changed);
  EXPECT_EQ(driver.flags, kOtherFlag | ASYNC_LOW_LATENCY);
  driver.flags |= ASYNC_SPD_HI;  // something else changed the driver meanwhile
  RestoreLowLatency(driver.Access(), change);
  // Restoring clears the one low latency bit in the flags as they are now. Writing back the value
  // saved on open would lose ASYNC_SPD_HI.
  EXPECT_EQ(driver.flags, kOtherFlag | ASYNC_SPD_HI);
  EXPECT_EQ(driver.sets.size(), 2u);
}

TEST(LowLatency, ADriverThatHasItAlreadyIsLeftAlone) {
  FakeDriver driver;
  driver.flags = ASYNC_LOW_LATENCY;
  const LowLatencyChange change = RequestLowLatency(driver.Access());
  EXPECT_FALSE(change.changed);
  // With changed false this does nothing; clearing the bit here would take away a setting that was
  // there before the open.
  RestoreLowLatency(driver.Access(), change);
  EXPECT_TRUE(driver.sets.empty());
  EXPECT_EQ(driver.flags, ASYNC_LOW_LATENCY);
}

TEST(LowLatency, ARefusalChangesNothingAndNothingIsPutBack) {
  for (const bool hasFlags : {false, true}) {
    SCOPED_TRACE(hasFlags ? "refuses the change" : "has no serial flags");
    FakeDriver driver;
    driver.hasFlags = hasFlags;
    driver.refusesSet = true;
    const LowLatencyChange change = RequestLowLatency(driver.Access());
    EXPECT_FALSE(change.changed);
    // The driver accepts changes again in the round that has flags, so an empty sets list proves
    // that the restore did not even try.
    driver.refusesSet = false;
    RestoreLowLatency(driver.Access(), change);
    EXPECT_TRUE(driver.sets.empty());
    EXPECT_EQ(driver.flags, 0);
  }
}

// A pseudo-terminal has no UART behind it to take the flag, and the open must not fail over that.
TEST(LowLatency, APseudoTerminalOpensAllTheSame) {
  testing::PtyPair pair;
  OpenError error;
  auto port = OpenPosixSerialPort(pair.slavePath(), &error);
  EXPECT_NE(port, nullptr) << error.message;
}

}  // namespace
}  // namespace mivo::posix
