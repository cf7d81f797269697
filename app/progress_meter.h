// What a job's progress figures say to a person: bytes moved, the total, the
// share done, and from the bytes seen over time the rate and the time left,
// or, when no byte has come for a while, how long the line has waited. The
// progress dialogs of both windows and the command line's progress line show
// the same figures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "link/status_list.h"

namespace mivo {

// No byte for this long, and the rate and the time left give way to how long
// the line has been waiting: an estimate from before a stall says nothing.
inline constexpr double kWaitingAfterSeconds = 2.0;

struct ProgressReading {
  ProgressPhase phase = ProgressPhase::kTransfer;  // kVerify: the second reading
  bool totalKnown = false;                         // the bytes lie within a total above 0
  uint64_t bytes = 0;
  uint64_t total = 0;
  int percent = 0;
  bool rateKnown = false;  // enough time and bytes seen for a rate
  double bytesPerSecond = 0;
  double secondsLeft = 0;  // with totalKnown and rateKnown
  // No byte has come for kWaitingAfterSeconds or more: for waitingSeconds.
  bool waiting = false;
  double waitingSeconds = 0;
};

class ProgressMeter {
 public:
  // Reads `figures` at `nowSeconds` (any steady clock). The rate is measured
  // from the first figures of a phase: a verify's second reading starts it
  // afresh.
  ProgressReading Read(const ProgressFigures& figures, double nowSeconds);
  // The figures read last, again at `nowSeconds`: a view's timer between two
  // figures, which shows when the line has gone quiet. Nothing before the
  // first figures.
  std::optional<ProgressReading> ReadAgain(double nowSeconds) const;

 private:
  ProgressReading Reading(const ProgressFigures& figures, double nowSeconds) const;

  bool started_ = false;
  ProgressPhase phase_ = ProgressPhase::kTransfer;
  double firstAt_ = 0;
  uint64_t firstBytes_ = 0;
  std::optional<ProgressFigures> last_;
  double movedAt_ = 0;  // when the bytes last changed (or the phase began)
};

// The two lines under a progress dialog's bar.
struct ProgressLines {
  std::string figures;    // "1024 of 3000 bytes", "Verifying: 1024 of 3000 bytes"
  std::string rate;       // "2.8 KiB/s   1:11 left", "waiting for the Amiga… 0:07", or empty
  bool barMoves = false;  // no total (a raw receive): the bar only shows that bytes move
};
ProgressLines ProgressLinesOf(const ProgressReading& reading);

// "12.5 KiB/s", "870 B/s".
std::string RateText(double bytesPerSecond);
// "1:05".
std::string DurationText(double seconds);

}  // namespace mivo
