// Low latency on a serial driver that buffers received bytes: a USB adapter
// holds a partly filled packet until its latency timer runs out (16 ms on
// FTDI chips), which a stop-and-wait link pays at every turn. ASYNC_LOW_LATENCY
// asks the driver to hand bytes over at once (FTDI's driver sets a 1 ms timer).
#pragma once

#include <functional>

namespace mivo::posix {

// The driver's serial flags (TIOCGSERIAL / TIOCSSERIAL), behind a seam so
// that the decisions below are testable without a device.
struct SerialFlagsAccess {
  std::function<bool(int& flags)> get;
  std::function<bool(int flags)> set;
};
SerialFlagsAccess DeviceSerialFlags(int fd);

// What opening changed, so that closing can put it back.
struct LowLatencyChange {
  bool changed = false;
  int oldFlags = 0;
};

// Sets ASYNC_LOW_LATENCY unless it is set already. A driver that has no such
// flags (a pseudo-terminal) or refuses them changes nothing.
LowLatencyChange RequestLowLatency(const SerialFlagsAccess& access);
// Clears the flag again if RequestLowLatency set it; the other flags stay as
// they are now.
void RestoreLowLatency(const SerialFlagsAccess& access, const LowLatencyChange& change);

}  // namespace mivo::posix
