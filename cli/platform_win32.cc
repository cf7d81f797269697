#include <windows.h>
#include <io.h>

#include "cli/platform.h"

namespace mivo::cli {
namespace {

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

// The console's output mode as mivo found it, put back when mivo ends.
class ConsoleMode {
 public:
  // True when the console on standard output takes escapes now.
  bool TurnOnEscapes() {
    if (tried_) return on_;
    tried_ = true;
    out_ = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!GetConsoleMode(out_, &before_)) return false;  // a file, a pipe, NUL
    if (before_ & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return on_ = true;
    on_ = SetConsoleMode(out_, before_ | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    changed_ = on_;
    return on_;
  }
  ~ConsoleMode() {
    if (changed_) SetConsoleMode(out_, before_);
  }

 private:
  bool tried_ = false;
  bool on_ = false;
  bool changed_ = false;
  HANDLE out_ = nullptr;
  DWORD before_ = 0;
};

// The console's control handler runs on a thread of its own and has no
// argument: it finds the requests of the run here, while they exist.
std::atomic<StopRequests*> runRequests{nullptr};

BOOL WINAPI OnConsoleControl(DWORD type) {
  StopRequests* requests = runRequests.load();
  if (!requests) return FALSE;
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      requests->Request(StopReason::kInterrupt);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      requests->Request(StopReason::kHangUp);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

bool StdinIsTerminal() { return _isatty(_fileno(stdin)) != 0; }

bool StdoutIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

bool StdoutTakesEscapes() {
  static ConsoleMode mode;
  return mode.TurnOnEscapes();
}

bool StdoutGone() { return false; }

unsigned TerminalWidth() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    if (width > 0) return static_cast<unsigned>(width);
  }
  return 80;
}

struct StopRequests::Source {};

StopRequests::StopRequests() : source_(std::make_unique<Source>()) {
  runRequests = this;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

StopRequests::~StopRequests() {
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  runRequests = nullptr;
}

}  // namespace mivo::cli
