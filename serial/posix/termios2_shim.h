// Arbitrary baud rates through Linux's termios2 interface. Its header clashes
// with glibc's <termios.h>, so it lives alone behind these two calls.
#pragma once

#include <cstdint>

namespace mivo::posix {

// Sets input and output rate to `rate` (any value, standard or not).
bool SetArbitraryBaudRate(int fd, uint32_t rate);
// The output rate the driver really holds.
bool ReadBaudRate(int fd, uint32_t* rate);
// The count of bytes below which the line discipline does not report the
// device readable (VMIN, 1 to 255, with VTIME 0): poll() then waits for that
// many instead of waking for each byte.
bool SetReadMinimum(int fd, uint8_t count);

}  // namespace mivo::posix
