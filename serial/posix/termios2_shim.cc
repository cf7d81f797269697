#include "serial/posix/termios2_shim.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace mivo::posix {

bool SetArbitraryBaudRate(int fd, uint32_t rate) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return false;
  tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  tio.c_ispeed = rate;
  tio.c_ospeed = rate;
  if (ioctl(fd, TCSETS2, &tio) != 0) return false;
  uint32_t now = 0;
  return ReadBaudRate(fd, &now) && now == rate;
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
