// The texts under the progress bar, from the figures and the time they came
// at: the time is the meter's argument, so the clock is the table's.
#include "app/progress_meter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace mivo {
namespace {

// One moment of a job: new figures, or (without them) a view's timer.
struct Moment {
  double at;
  std::optional<ProgressFigures> figures;
  std::string figuresLine;
  std::string rateLine;
};

ProgressFigures Sent(uint64_t bytes, uint64_t total = 30000,
                     ProgressPhase phase = ProgressPhase::kTransfer) {
  return {bytes, total, phase, 1};
}

TEST(ProgressMeter, TheLinesSayTheRateTheWaitAndTheVerify) {
  const ProgressPhase verify = ProgressPhase::kVerify;
  const struct {
    const char* name;
    std::vector<Moment> moments;
  } cases[] = {
      {"a steady transfer",
       {{0, Sent(0), "0 of 30000 bytes", ""},
        {0.1, Sent(1024), "1024 of 30000 bytes", ""},  // too soon for a rate
        {1, Sent(3072), "3072 of 30000 bytes", "3.0 KiB/s   0:09 left"},
        {2, Sent(6144), "6144 of 30000 bytes", "3.0 KiB/s   0:08 left"}}},
      {"a stall of ten seconds, and the bytes again",
       {{0, Sent(0), "0 of 30000 bytes", ""},
        {1, Sent(2900), "2900 of 30000 bytes", "2.8 KiB/s   0:09 left"},
        {2.5, {}, "2900 of 30000 bytes", "1.1 KiB/s   0:23 left"},  // not long enough yet
        {3, {}, "2900 of 30000 bytes", "waiting for the Amiga… 0:02"},
        {8, {}, "2900 of 30000 bytes", "waiting for the Amiga… 0:07"},
        // The same figures again (a block sent again) are no sign of life.
        {9, Sent(2900), "2900 of 30000 bytes", "waiting for the Amiga… 0:08"},
        {11, Sent(3900), "3900 of 30000 bytes", "355 B/s   1:14 left"},
        {12, {}, "3900 of 30000 bytes", "325 B/s   1:20 left"}}},
      {"the verify's second reading",
       {{0, Sent(0, 2048), "0 of 2048 bytes", ""},
        {1, Sent(2048, 2048), "2048 of 2048 bytes", "2.0 KiB/s   0:00 left"},
        {1.5, Sent(0, 2048, verify), "Verifying: 0 of 2048 bytes", ""},
        {2, Sent(1024, 2048, verify), "Verifying: 1024 of 2048 bytes", "2.0 KiB/s   0:01 left"},
        {4.5, {}, "Verifying: 1024 of 2048 bytes", "waiting for the Amiga… 0:03"}}},
      {"no total (a raw receive)",
       {{0, Sent(0, 0), "0 bytes", ""},
        {1, Sent(500, 0), "500 bytes", "500 B/s"},
        {3.5, {}, "500 bytes", "waiting for the Amiga… 0:03"}}},
      {"a verify with no total", {{0, Sent(10, 0, verify), "Verifying: 10 bytes", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgressMeter meter;
    for (const Moment& m : c.moments) {
      SCOPED_TRACE(m.at);
      const std::optional<ProgressReading> reading =
          m.figures ? std::optional(meter.Read(*m.figures, m.at)) : meter.ReadAgain(m.at);
      ASSERT_TRUE(reading.has_value());
      const ProgressLines lines = ProgressLinesOf(*reading);
      EXPECT_EQ(lines.figures, m.figuresLine);
      EXPECT_EQ(lines.rate, m.rateLine);
      EXPECT_EQ(lines.barMoves, m.figures ? m.figures->total == 0 : reading->total == 0);
    }
  }
}

TEST(ProgressMeter, ATimerBeforeTheFirstFiguresShowsNothing) {
  ProgressMeter meter;
  EXPECT_FALSE(meter.ReadAgain(5).has_value());
}

}  // namespace
}  // namespace mivo
