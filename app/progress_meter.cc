/*
 * Turns the byte counts of a running transfer into percent, rate, time left and waiting time, and
 * then into the lines shown. Read takes new figures and moves the reference points; ReadAgain
 * recomputes from the last figures with a later clock, so a stalled transfer can be seen to wait.
 * Both need times from the same clock in seconds.
 */
#include "app/progress_meter.h"

#include <fmt/format.h>

#include "app/app_texts.h"

namespace mivo {
namespace {

// The rate waits for this much time so that the first block does not make it jump.
constexpr double kRateAfterSeconds = 0.2;

}  // namespace

ProgressReading ProgressMeter::Read(const ProgressFigures& figures, double nowSeconds) {
  // A new phase starts its own measurement, so the bytes and time of the phase before do not enter
  // its rate.
  if (!started_ || figures.phase != phase_) {
    started_ = true;
    phase_ = figures.phase;
    firstAt_ = nowSeconds;
    firstBytes_ = figures.bytes;
    movedAt_ = nowSeconds;
  } else if (last_ && figures.bytes != last_->bytes) {
    movedAt_ = nowSeconds;
  }
  last_ = figures;
  return Reading(figures, nowSeconds);
}

std::optional<ProgressReading> ProgressMeter::ReadAgain(double nowSeconds) const {
  if (!last_) return std::nullopt;
  return Reading(*last_, nowSeconds);
}

ProgressReading ProgressMeter::Reading(const ProgressFigures& figures, double nowSeconds) const {
  ProgressReading reading;
  reading.phase = figures.phase;
  reading.bytes = figures.bytes;
  reading.total = figures.total;
  // A total of 0, or one the count has passed, is treated as unknown; this also keeps the division
  // and the subtraction below valid.
  reading.totalKnown = figures.total > 0 && figures.bytes <= figures.total;
  if (reading.totalKnown) reading.percent = static_cast<int>(figures.bytes * 100 / figures.total);
  const double elapsed = nowSeconds - firstAt_;
  // Bytes must have grown since the start of the phase, which keeps the rate above 0 for the
  // division below. From 0 to 10240 bytes in 2 s gives 5120 B/s; with a total of 20480, 2 s are
  // left.
  if (elapsed > kRateAfterSeconds && figures.bytes > firstBytes_) {
    reading.rateKnown = true;
    reading.bytesPerSecond = static_cast<double>(figures.bytes - firstBytes_) / elapsed;
    if (reading.totalKnown) {
      reading.secondsLeft =
          static_cast<double>(figures.total - figures.bytes) / reading.bytesPerSecond;
    }
  }
  const double quiet = nowSeconds - movedAt_;
  if (quiet >= kWaitingAfterSeconds) {
    reading.waiting = true;
    reading.waitingSeconds = quiet;
  }
  return reading;
}

ProgressLines ProgressLinesOf(const ProgressReading& reading) {
  ProgressLines lines;
  const bool verifying = reading.phase == ProgressPhase::kVerify;
  if (reading.totalKnown) {
    lines.figures =
        verifying ? fmt::format(texts::kProgressVerifyingOfTotal, reading.bytes, reading.total)
                  : fmt::format(texts::kProgressBytesOfTotal, reading.bytes, reading.total);
  } else {
    lines.barMoves = true;
    lines.figures = verifying ? fmt::format(texts::kProgressVerifyingOnly, reading.bytes)
                              : fmt::format(texts::kProgressBytesOnly, reading.bytes);
  }
  // Waiting hides the rate, which is an average over the phase and would still show a speed while
  // nothing moves.
  if (reading.waiting) {
    lines.rate = fmt::format(texts::kProgressWaiting, DurationText(reading.waitingSeconds));
  } else if (reading.rateKnown) {
    lines.rate = RateText(reading.bytesPerSecond);
    if (reading.totalKnown) {
      lines.rate +=
          "   " + fmt::format(texts::kProgressTimeLeft, DurationText(reading.secondsLeft));
    }
  }
  return lines;
}

std::string RateText(double bytesPerSecond) {
  if (bytesPerSecond < 1024) return fmt::format("{:.0f} B/s", bytesPerSecond);
  return fmt::format("{:.1f} KiB/s", bytesPerSecond / 1024);
}

std::string DurationText(double seconds) {
  // Rounds to the nearest second before splitting, so 59.6 gives 1:00 and 125.4 gives 2:05.
  const long s = static_cast<long>(seconds + 0.5);
  return fmt::format("{}:{:02}", s / 60, s % 60);
}

}  // namespace mivo
