#include "app/progress_meter.h"

#include <cstdio>

namespace mivo {
namespace {

// The rate waits for this much time so that the first block does not make it jump.
constexpr double kRateAfterSeconds = 0.2;

}  // namespace

bool ParseProgress(const std::string& row, uint64_t& bytes, uint64_t& total) {
  uint64_t numbers[2] = {0, 0};
  int found = 0;
  size_t i = 0;
  while (i < row.size() && found < 2) {
    if (row[i] >= '0' && row[i] <= '9') {
      uint64_t value = 0;
      while (i < row.size() && row[i] >= '0' && row[i] <= '9') {
        value = value * 10 + static_cast<uint64_t>(row[i++] - '0');
      }
      numbers[found++] = value;
    } else {
      ++i;
    }
  }
  if (found < 2) return false;
  bytes = numbers[0];
  total = numbers[1];
  return true;
}

ProgressReading ProgressMeter::Read(const std::string& row, double nowSeconds) {
  ProgressReading reading;
  reading.bytesKnown = ParseProgress(row, reading.bytes, reading.total);
  if (!reading.bytesKnown || reading.total == 0 || reading.bytes > reading.total) return reading;
  reading.totalKnown = true;
  reading.percent = static_cast<int>(reading.bytes * 100 / reading.total);
  if (!started_) {
    started_ = true;
    firstAt_ = nowSeconds;
    firstBytes_ = reading.bytes;
  }
  const double elapsed = nowSeconds - firstAt_;
  if (elapsed > kRateAfterSeconds && reading.bytes > firstBytes_) {
    reading.rateKnown = true;
    reading.bytesPerSecond = static_cast<double>(reading.bytes - firstBytes_) / elapsed;
    reading.secondsLeft =
        static_cast<double>(reading.total - reading.bytes) / reading.bytesPerSecond;
  }
  return reading;
}

std::string RateText(double bytesPerSecond) {
  char text[32];
  if (bytesPerSecond < 1024) {
    std::snprintf(text, sizeof text, "%.0f B/s", bytesPerSecond);
  } else {
    std::snprintf(text, sizeof text, "%.1f KiB/s", bytesPerSecond / 1024);
  }
  return text;
}

std::string DurationText(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

}  // namespace mivo
