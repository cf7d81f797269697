#include "mount/daemon.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace mivo::mount {

Daemon::~Daemon() {
  if (reportFd_ >= 0) close(reportFd_);
}

int Daemon::Start() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return 1;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return 1;
  }
  if (pid == 0) {
    close(fds[0]);
    reportFd_ = fds[1];
    // Until it has mounted, the child is the parent's errand: a parent that
    // ends first (Ctrl-C while it waits, a kill) takes the child with it, so
    // that no mount appears, and no port stays held, after the command failed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    return -1;
  }
  close(fds[1]);
  unsigned char code = 1;
  ssize_t got;
  do {
    got = read(fds[0], &code, 1);
  } while (got < 0 && errno == EINTR);
  close(fds[0]);
  if (got != 1) {
    int status = 0;
    waitpid(pid, &status, 0);  // it ended without a word: its end is the answer
    return WIFEXITED(status) && WEXITSTATUS(status) != 0 ? WEXITSTATUS(status) : 1;
  }
  return code;
}

void Daemon::Report(int code) {
  if (reportFd_ < 0) return;
  if (code == 0) {
    prctl(PR_SET_PDEATHSIG, 0);
    // Until now a Ctrl-C at the terminal ended both; from here on the mount
    // is on its own, and only unmounting or a signal sent to it ends it.
    setsid();
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      close(null);
    }
    if (chdir("/") != 0) {
      // Only keeps the folder it was started in from being busy; nothing depends on it.
    }
  }
  const unsigned char byte = static_cast<unsigned char>(code);
  ssize_t put;
  do {
    put = write(reportFd_, &byte, 1);
  } while (put < 0 && errno == EINTR);
  close(reportFd_);
  reportFd_ = -1;
}

}  // namespace mivo::mount
