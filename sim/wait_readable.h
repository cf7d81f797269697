// The POSIX simulated Amigas' wait for the PC's next bytes.
#pragma once

#include <cstdint>

#include "sim/peer_link.h"

namespace mivo::sim {

// Waits at most `timeoutMs` until `fd` has bytes to read, in slices of 50 ms
// so that a stop (the emulator ended, the adapter pulled in a test) never
// waits out a long silence the companion is prepared to sit through. False
// after the time-out, on a poll error, or once `link` is stopping.
bool WaitReadable(int fd, uint32_t timeoutMs, const PeerLink& link);

}  // namespace mivo::sim
