/*
 * Makes pseudo-terminal pairs whose two descriptors belong to the PseudoTerminal they are written
 * into, and builds raw line settings that a caller can hand to the opening call. The destructor
 * closes whichever ends are still held, with -1 marking an end that is not.
 */
#include "serial/posix/pseudo_terminal.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace mivo::posix {
namespace {

bool NonBlockingAndClosedOnExec(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
         fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

}  // namespace

PseudoTerminal::~PseudoTerminal() {
  for (int fd : {slave, master}) {
    if (fd >= 0) ::close(fd);
  }
}

bool OpenPseudoTerminal(PseudoTerminal& pty, const termios* settings, std::string* error) {
  char name[PATH_MAX] = {};
  if (openpty(&pty.master, &pty.slave, name, settings, nullptr) != 0 ||
      !NonBlockingAndClosedOnExec(pty.master) || !NonBlockingAndClosedOnExec(pty.slave)) {
    // The message is built before the closes below, since close() may overwrite errno.
    if (error) *error = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
    for (int* fd : {&pty.slave, &pty.master}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
    return false;
  }
  pty.slavePath = name;
  return true;
}

termios RawSettings(speed_t speed) {
  termios tio{};
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  cfsetspeed(&tio, speed);
  return tio;
}

}  // namespace mivo::posix
