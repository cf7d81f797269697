/*
 * Switches one driver flag on and later back through a pair of callbacks. The record
 * RequestLowLatency returns must be kept for RestoreLowLatency, while the descriptor captured by
 * the callbacks is still open.
 */
#include "serial/posix/low_latency.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

namespace mivo::posix {

SerialFlagsAccess DeviceSerialFlags(int fd) {
  SerialFlagsAccess access;
  access.get = [fd](int& flags) {
    serial_struct info{};
    if (ioctl(fd, TIOCGSERIAL, &info) != 0) return false;
    flags = info.flags;
    return true;
  };
  access.set = [fd](int flags) {
    serial_struct info{};
    // TIOCSSERIAL takes the whole structure, so the current one is read first and only its flags
    // are replaced.
    if (ioctl(fd, TIOCGSERIAL, &info) != 0) return false;
    info.flags = flags;
    return ioctl(fd, TIOCSSERIAL, &info) == 0;
  };
  return access;
}

LowLatencyChange RequestLowLatency(const SerialFlagsAccess& access) {
  LowLatencyChange change;
  int flags = 0;
  // Unreadable flags or a bit already set leave `changed` false, which makes the later restore do
  // nothing.
  if (!access.get(flags) || (flags & ASYNC_LOW_LATENCY) != 0) return change;
  if (!access.set(flags | ASYNC_LOW_LATENCY)) return change;
  change.changed = true;
  change.oldFlags = flags;
  return change;
}

void RestoreLowLatency(const SerialFlagsAccess& access, const LowLatencyChange& change) {
  if (!change.changed) return;
  int flags = 0;
  if (!access.get(flags)) return;
  // Only this bit comes from oldFlags; the rest is read afresh, so flags changed in the meantime
  // survive.
  access.set((flags & ~ASYNC_LOW_LATENCY) | (change.oldFlags & ASYNC_LOW_LATENCY));
}

}  // namespace mivo::posix
