// Arbitrary baud rates through Linux's termios2 interface. Its header clashes
// with glibc's <termios.h>, so it lives alone behind these calls.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace mivo::posix {

// A line's whole termios2 record, copied out of the clashing header.
struct LineSettings {
  uint32_t iflag = 0, oflag = 0, cflag = 0, lflag = 0;
  uint8_t line = 0;
  std::array<uint8_t, 32> cc{};  // the driver's NCCS entries; the rest stay 0
  uint32_t ispeed = 0, ospeed = 0;
  friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// A device's line settings (TCGETS2 / TCSETS2), behind a seam so that a
// driver that rounds a rate can be played in a test.
struct LineSettingsAccess {
  std::function<bool(LineSettings& settings)> read;
  std::function<bool(const LineSettings& settings)> write;
};
// `afterOutput`: the write waits until what was written has gone out, so that
// the last bytes do not leave at the new settings.
LineSettingsAccess DeviceLineSettings(int fd, bool afterOutput = false);

// Sets input and output rate to `rate` (any value, standard or not). A driver
// that holds another rate than the one asked (it rounded it to what its clock
// can divide) gets its old settings back, and the answer is false: the old
// rate stays.
bool SetArbitraryBaudRate(const LineSettingsAccess& line, uint32_t rate);
bool SetArbitraryBaudRate(int fd, uint32_t rate);
// The output rate the driver really holds.
bool ReadBaudRate(int fd, uint32_t* rate);
// The count of bytes below which the line discipline does not report the
// device readable (VMIN, 1 to 255, with VTIME 0): poll() then waits for that
// many instead of waking for each byte.
bool SetReadMinimum(int fd, uint8_t count);

}  // namespace mivo::posix
