#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "cli/platform.h"

namespace mivo::cli {
namespace {

// Ends the thread that takes the signals, when the command is over.
constexpr int kWakeSignal = SIGUSR1;

}  // namespace

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
bool StdoutTakesEscapes() { return StdoutIsTerminal(); }

bool StdoutGone() {
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  return poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0;
}

unsigned TerminalWidth() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// SIGINT, SIGTERM and SIGHUP are blocked from before any other thread starts
// (they inherit the mask) and taken with sigwait by a thread of their own,
// which Wake's signal also ends. SIGPIPE is ignored, so that a write to a
// closed pipe fails instead of ending mivo; the writer notices the failure.
struct StopRequests::Source {
  sigset_t set{};
  sigset_t before{};
  struct sigaction pipeBefore {};
  std::atomic<bool> ending{false};
  std::thread taker;
};

StopRequests::StopRequests() : source_(std::make_unique<Source>()) {
  Source& s = *source_;
  sigemptyset(&s.set);
  sigaddset(&s.set, SIGINT);
  sigaddset(&s.set, SIGTERM);
  sigaddset(&s.set, SIGHUP);
  sigaddset(&s.set, kWakeSignal);
  pthread_sigmask(SIG_BLOCK, &s.set, &s.before);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &s.pipeBefore);
  s.taker = std::thread([this] {
    Source& source = *source_;
    for (;;) {
      int taken = 0;
      if (sigwait(&source.set, &taken) != 0) continue;
      if (source.ending.load()) return;
      switch (taken) {
        case SIGINT:
          Request(StopReason::kInterrupt);
          break;
        case SIGTERM:
          Request(StopReason::kTerminate);
          break;
        case SIGHUP:
          Request(StopReason::kHangUp);
          break;
        default:
          break;
      }
    }
  });
}

StopRequests::~StopRequests() {
  Source& s = *source_;
  s.ending = true;
  pthread_kill(s.taker.native_handle(), kWakeSignal);
  s.taker.join();
  // A signal that came after the command ended is spent here, not on mivo.
  const timespec now{0, 0};
  while (sigtimedwait(&s.set, nullptr, &now) > 0) {
  }
  sigaction(SIGPIPE, &s.pipeBefore, nullptr);
  pthread_sigmask(SIG_SETMASK, &s.before, nullptr);
}

}  // namespace mivo::cli
