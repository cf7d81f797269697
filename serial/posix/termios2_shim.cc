/*
 * Reads and writes a descriptor's termios2 record through ioctl, translating it to and from
 * LineSettings so that callers never see the kernel's struct. Changes start from the record as
 * read, so settings other than those being changed survive.
 */
#include "serial/posix/termios2_shim.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <algorithm>

namespace mivo::posix {
namespace {

// From() and To() copy c_cc whole, so cc must have room for all of it.
static_assert(sizeof(termios2{}.c_cc) <= sizeof(LineSettings{}.cc));

LineSettings From(const termios2& tio) {
  LineSettings s;
  s.iflag = tio.c_iflag;
  s.oflag = tio.c_oflag;
  s.cflag = tio.c_cflag;
  s.lflag = tio.c_lflag;
  s.line = tio.c_line;
  std::copy(std::begin(tio.c_cc), std::end(tio.c_cc), s.cc.begin());
  s.ispeed = tio.c_ispeed;
  s.ospeed = tio.c_ospeed;
  return s;
}

termios2 To(const LineSettings& s) {
  termios2 tio{};
  tio.c_iflag = s.iflag;
  tio.c_oflag = s.oflag;
  tio.c_cflag = s.cflag;
  tio.c_lflag = s.lflag;
  tio.c_line = s.line;
  std::copy_n(s.cc.begin(), sizeof tio.c_cc, std::begin(tio.c_cc));
  tio.c_ispeed = s.ispeed;
  tio.c_ospeed = s.ospeed;
  return tio;
}

}  // namespace

LineSettingsAccess DeviceLineSettings(int fd, bool afterOutput) {
  return {[fd](LineSettings& settings) {
            termios2 tio{};
            if (ioctl(fd, TCGETS2, &tio) != 0) return false;
            settings = From(tio);
            return true;
          },
          [fd, afterOutput](const LineSettings& settings) {
            const termios2 tio = To(settings);
            return ioctl(fd, afterOutput ? TCSETSW2 : TCSETS2, &tio) == 0;
          }};
}

bool SetArbitraryBaudRate(const LineSettingsAccess& line, uint32_t rate) {
  LineSettings old;
  if (!line.read(old)) return false;
  LineSettings wanted = old;
  // The input rate has its own bits, IBSHIFT above the output ones; both fields get BOTHER so that
  // the kernel takes the numbers in ispeed and ospeed.
  wanted.cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  wanted.cflag |= BOTHER | (BOTHER << IBSHIFT);
  wanted.ispeed = rate;
  wanted.ospeed = rate;
  if (!line.write(wanted)) return false;
  LineSettings now;
  // A successful write does not prove the rate was taken: asked for 250000, a driver that holds
  // 249600 fails this check, and so does a failed read; either way the old record is written back.
  if (line.read(now) && now.ospeed == rate) return true;
  line.write(old);
  return false;
}

bool SetArbitraryBaudRate(int fd, uint32_t rate) {
  return SetArbitraryBaudRate(DeviceLineSettings(fd), rate);
}

bool ReadBaudRate(int fd, uint32_t* rate) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return false;
  *rate = tio.c_ospeed;
  return true;
}

bool SetReadMinimum(int fd, uint8_t count) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return false;
  if (tio.c_cc[VMIN] == count && tio.c_cc[VTIME] == 0) return true;
  tio.c_cc[VMIN] = count;
  tio.c_cc[VTIME] = 0;
  return ioctl(fd, TCSETS2, &tio) == 0;
}

}  // namespace mivo::posix
