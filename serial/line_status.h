// The line status of a port: its error word and the number of received bytes waiting.
#pragma once

#include <cstdint>

namespace mivo {

// Error word bits. The values are the ones the Windows driver reports, so the
// classes below read the same on every platform.
inline constexpr uint32_t kLineRxOver = 0x0001;   // the input queue overflowed
inline constexpr uint32_t kLineOverrun = 0x0002;  // the UART lost a byte
inline constexpr uint32_t kLineParity = 0x0004;
inline constexpr uint32_t kLineFrame = 0x0008;
inline constexpr uint32_t kLineBreak = 0x0010;

struct LineStatus {
  uint32_t errors = 0;  // accumulated since the previous query, cleared by this one
  uint32_t queued = 0;  // received bytes waiting to be read
};

enum class LineClass { kClean, kOverflowOnly, kLineError };

constexpr LineClass ClassifyErrors(uint32_t errors) {
  if (errors == 0) return LineClass::kClean;
  if (errors == kLineRxOver) return LineClass::kOverflowOnly;
  return LineClass::kLineError;
}

}  // namespace mivo
