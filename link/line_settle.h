// What waits on the line before a command: the rest of an earlier exchange
// (a listing cut short by a long pause, a listing the user stopped while the
// Amiga goes on sending it) or noise. Read away, and the line watched until
// it is quiet, so that the probe's answer is the Amiga's answer to it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "serial/serial_port.h"

namespace mivo {

struct SettleLimits {
  // No byte for this long and the line is quiet (the longest pause a listing makes).
  uint32_t quietMs = 0;
  // Past this many bytes or this long the Amiga is taken to be still sending.
  uint32_t byteLimit = 0;
  uint32_t timeLimitMs = 0;
  const std::atomic<uint8_t>* cancel = nullptr;
  // Told the bytes read away so far, about once a second while they keep coming.
  std::function<void(uint32_t bytes)> stillSending;
};

enum class SettleEnd { kQuiet, kStillSending, kCancelled, kLineGone };

struct Settled {
  SettleEnd end = SettleEnd::kQuiet;
  uint32_t bytes = 0;  // read away
};

// With nothing waiting it returns at once, having read nothing: a line that
// is quiet costs nothing. Otherwise it reads into `buffer` (kTransferBufferSize
// bytes) until no byte has come for `quietMs`, or a limit is reached.
Settled SettleLine(SerialPort* port, uint8_t* buffer, const SettleLimits& limits);

}  // namespace mivo
