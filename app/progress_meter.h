// What a job's progress figures say to a person: bytes moved, the total, the
// share done, and from the bytes seen over time the rate and the time left.
// The progress dialog's bar and the command line's progress line show the
// same figures.
#pragma once

#include <cstdint>
#include <string>

#include "link/status_list.h"

namespace mivo {

struct ProgressReading {
  bool totalKnown = false;  // the bytes lie within a total above 0
  uint64_t bytes = 0;
  uint64_t total = 0;
  int percent = 0;
  bool rateKnown = false;  // enough time and bytes seen for a rate
  double bytesPerSecond = 0;
  double secondsLeft = 0;  // with totalKnown and rateKnown
};

class ProgressMeter {
 public:
  // Reads `figures` at `nowSeconds` (any steady clock). The rate is measured
  // from the first figures of a phase: a verify's second reading starts it
  // afresh.
  ProgressReading Read(const ProgressFigures& figures, double nowSeconds);

 private:
  bool started_ = false;
  ProgressPhase phase_ = ProgressPhase::kTransfer;
  double firstAt_ = 0;
  uint64_t firstBytes_ = 0;
};

// "12.5 KiB/s", "870 B/s".
std::string RateText(double bytesPerSecond);
// "1:05".
std::string DurationText(double seconds);

}  // namespace mivo
