// Arbitrary rates: a driver that takes the rate as asked, one that rounds it
// to what its clock can divide (the old settings then come back), and one
// that refuses the change.
#include "serial/posix/termios2_shim.h"

#include <gtest/gtest.h>

#include "tests/support/pty_pair.h"

namespace mivo::posix {
namespace {

// A UART behind a 115,200 baud clock: a rate becomes 115,200 / n, the
// divisor n rounded, as a real driver reports what it set.
struct RoundingDriver {
  LineSettings settings;
  bool refuses = false;
  int writes = 0;

  RoundingDriver() {
    settings.cflag = 0x0000'08BD;  // CS8 | CREAD | CLOCAL | B9600, as a port opens
    settings.ispeed = settings.ospeed = 9600;
    settings.cc[6] = 1;  // VMIN
  }
  static uint32_t Divided(uint32_t rate) {
    const uint32_t divisor = std::max<uint32_t>(1, (115200 + rate / 2) / rate);
    return 115200 / divisor;
  }
  LineSettingsAccess Access() {
    return {[this](LineSettings& out) {
              out = settings;
              return true;
            },
            [this](const LineSettings& in) {
              ++writes;
              if (refuses) return false;
              settings = in;
              settings.ispeed = Divided(in.ispeed);
              settings.ospeed = Divided(in.ospeed);
              return true;
            }};
  }
};

TEST(SetArbitraryBaudRate, ARateTheDriverRoundsLeavesTheOldSettings) {
  struct Case {
    uint32_t rate;
    bool taken;
  };
  // 28,800 and 19,200 divide the clock; 31,200 would become 28,800 and
  // 21,600 would become 23,040.
  const Case cases[] = {{28800, true}, {19200, true}, {31200, false}, {21600, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    RoundingDriver driver;
    const LineSettings before = driver.settings;
    EXPECT_EQ(SetArbitraryBaudRate(driver.Access(), c.rate), c.taken);
    if (c.taken) {
      EXPECT_EQ(driver.settings.ospeed, c.rate);
      EXPECT_EQ(driver.settings.ispeed, c.rate);
      EXPECT_EQ(driver.writes, 1);
    } else {
      EXPECT_EQ(driver.settings, before) << "the old rate stays, and everything else";
      EXPECT_EQ(driver.writes, 2);
    }
  }
}

TEST(SetArbitraryBaudRate, ARefusedChangeChangesNothing) {
  RoundingDriver driver;
  driver.refuses = true;
  const LineSettings before = driver.settings;
  EXPECT_FALSE(SetArbitraryBaudRate(driver.Access(), 19200));
  EXPECT_EQ(driver.settings, before);
}

TEST(SetArbitraryBaudRate, APseudoTerminalTakesAnyRateAndReadsItBack) {
  testing::PtyPair pair;
  for (uint32_t rate : {31200u, 21600u, 115200u, 9600u}) {
    EXPECT_TRUE(SetArbitraryBaudRate(pair.master(), rate)) << rate;
    uint32_t now = 0;
    ASSERT_TRUE(ReadBaudRate(pair.master(), &now));
    EXPECT_EQ(now, rate);
  }
}

}  // namespace
}  // namespace mivo::posix
