#include "app/progress_meter.h"

#include <fmt/format.h>

namespace mivo {
namespace {

// The rate waits for this much time so that the first block does not make it jump.
constexpr double kRateAfterSeconds = 0.2;

}  // namespace

ProgressReading ProgressMeter::Read(const ProgressFigures& figures, double nowSeconds) {
  ProgressReading reading;
  reading.bytes = figures.bytes;
  reading.total = figures.total;
  reading.totalKnown = figures.total > 0 && figures.bytes <= figures.total;
  if (reading.totalKnown) reading.percent = static_cast<int>(figures.bytes * 100 / figures.total);
  if (!started_ || figures.phase != phase_) {
    started_ = true;
    phase_ = figures.phase;
    firstAt_ = nowSeconds;
    firstBytes_ = figures.bytes;
  }
  const double elapsed = nowSeconds - firstAt_;
  if (elapsed > kRateAfterSeconds && figures.bytes > firstBytes_) {
    reading.rateKnown = true;
    reading.bytesPerSecond = static_cast<double>(figures.bytes - firstBytes_) / elapsed;
    if (reading.totalKnown) {
      reading.secondsLeft =
          static_cast<double>(figures.total - figures.bytes) / reading.bytesPerSecond;
    }
  }
  return reading;
}

std::string RateText(double bytesPerSecond) {
  if (bytesPerSecond < 1024) return fmt::format("{:.0f} B/s", bytesPerSecond);
  return fmt::format("{:.1f} KiB/s", bytesPerSecond / 1024);
}

std::string DurationText(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  return fmt::format("{}:{:02}", s / 60, s % 60);
}

}  // namespace mivo
