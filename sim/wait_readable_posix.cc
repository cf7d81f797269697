/*
 * Counts the time-out down in poll slices, looking for a stop before each; a zero time-out still
 * polls once.
 */
#include <poll.h>

#include <algorithm>

#include "sim/wait_readable.h"

namespace mivo::sim {

bool WaitReadable(int fd, uint32_t timeoutMs, const PeerLink& link) {
  constexpr uint32_t kStopLookMs = 50;
  pollfd pfd{fd, POLLIN, 0};
  int ready = 0;
  for (uint32_t waited = 0; ready == 0;) {
    if (link.Stopping()) return false;
    // 120 ms goes as 50, 50 and 20.
    const uint32_t slice = std::min(timeoutMs - waited, kStopLookMs);
    ready = ::poll(&pfd, 1, static_cast<int>(slice));
    waited += slice;
    if (waited >= timeoutMs) break;
  }
  return ready > 0;
}

}  // namespace mivo::sim
