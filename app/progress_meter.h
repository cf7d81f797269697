// What the progress row of a job says in numbers ("1024 octets recu sur
// 524288"): bytes moved, the total, the share done, and from the bytes seen
// over time the rate and the time left. The progress dialog's bar and the
// command line's progress line show the same figures.
#pragma once

#include <cstdint>
#include <string>

namespace mivo {

// The first two numbers of a row, if it has two.
bool ParseProgress(const std::string& row, uint64_t& bytes, uint64_t& total);

struct ProgressReading {
  bool bytesKnown = false;  // the row has a byte count and a total
  bool totalKnown = false;  // ... and the count lies within a total above 0
  uint64_t bytes = 0;
  uint64_t total = 0;
  int percent = 0;
  bool rateKnown = false;   // enough time and bytes seen for a rate
  double bytesPerSecond = 0;
  double secondsLeft = 0;   // with totalKnown and rateKnown
};

class ProgressMeter {
 public:
  // Reads `row` at `nowSeconds` (any steady clock); the rate is taken from
  // the first reading that had a total.
  ProgressReading Read(const std::string& row, double nowSeconds);

 private:
  bool started_ = false;
  double firstAt_ = 0;
  uint64_t firstBytes_ = 0;
};

// "12.5 KiB/s", "870 B/s".
std::string RateText(double bytesPerSecond);
// "1:05".
std::string DurationText(double seconds);

}  // namespace mivo
