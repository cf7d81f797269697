#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>


#include "cli/platform.h"

namespace mivo::cli {
namespace {

constexpr long kLookNs = 250'000'000;
// Sent by Wake() to the waiting thread, and taken there like the others.
constexpr int kWakeSignal = SIGUSR1;

}  // namespace

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

std::string ProgramPath() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}
bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
bool StdoutTakesEscapes() { return StdoutIsTerminal(); }

unsigned TerminalWidth() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// SIGINT and SIGTERM are blocked from before the worker starts (it inherits
// the mask) and taken with sigtimedwait by the thread that made this.
struct StopRequests::State {
  sigset_t set{};
  sigset_t before{};
  pthread_t waiter{};
};

StopRequests::StopRequests() : state_(std::make_unique<State>()) {
  sigemptyset(&state_->set);
  sigaddset(&state_->set, SIGINT);
  sigaddset(&state_->set, SIGTERM);
  sigaddset(&state_->set, kWakeSignal);
  state_->waiter = pthread_self();
  pthread_sigmask(SIG_BLOCK, &state_->set, &state_->before);
}

StopRequests::~StopRequests() {
  // A signal that came after the job ended is spent here, not on mivo.
  const timespec now{0, 0};
  while (sigtimedwait(&state_->set, nullptr, &now) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &state_->before, nullptr);
}

bool StopRequests::Wait() {
  const timespec look{0, kLookNs};
  const int taken = sigtimedwait(&state_->set, nullptr, &look);
  return taken == SIGINT || taken == SIGTERM;
}

void StopRequests::Wake() { pthread_kill(state_->waiter, kWakeSignal); }

}  // namespace mivo::cli
