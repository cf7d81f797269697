// What the command line needs from the operating system, one file per platform.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace mivo::cli {

bool StdinIsTerminal();
bool StdoutIsTerminal();
// Whether the terminal on standard output takes the escapes of the progress
// line ("\r" and ESC [ K): on Windows only a console whose virtual-terminal
// processing is on, which this turns on for the run where the console can
// (not before Windows 10, not when the output goes to a file or a pipe).
bool StdoutTakesEscapes();
// Columns of the terminal on standard output; 80 when it cannot be told.
unsigned TerminalWidth();
// True once standard output is a pipe whose reader has gone (`| head`), seen
// without writing to it; false for a terminal, a file or where it cannot be told.
bool StdoutGone();

// What asked mivo to stop.
enum class StopReason {
  kNone,
  kInterrupt,     // Ctrl-C (SIGINT; Ctrl-Break on Windows)
  kTerminate,     // SIGTERM
  kHangUp,        // SIGHUP: the terminal went away (the console closed on Windows)
  kOutputClosed,  // the reader of standard output went away (a closed pipe)
};

// Ctrl-C, SIGTERM, SIGHUP and a closed output pipe do not end mivo while a
// command runs, from construction until destruction: each is taken as a
// request to stop, which calls the action given to Watch (the command's
// cancel), so that what runs ends the protocol's way and the port's settings
// are put back when it closes. Made before any other thread starts: the
// threads inherit that the signals are kept for it.
class StopRequests {
 public:
  StopRequests();
  ~StopRequests();
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;

  // What a request does (on the thread that notes it).
  void Watch(std::function<void()> onStop);
  // A request from mivo itself: its output has gone away.
  void Request(StopReason reason);
  // The first request of the run, or kNone.
  StopReason Reason() const { return static_cast<StopReason>(reason_.load()); }

  // True when a request came since the last Wait() that said so, within one
  // look (about a quarter of a second); false when the look ended or Wake()
  // cut it short.
  bool Wait();
  // Ends the current or next Wait() at once; for any thread.
  void Wake();

 private:
  struct Source;  // the platform's way of taking the signals
  std::unique_ptr<Source> source_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> onStop_;
  std::atomic<int> reason_{0};
  uint64_t requests_ = 0;
  uint64_t reported_ = 0;
  bool woken_ = false;
};

// How the stop reads in mivo's last line: "Ctrl-C", "SIGTERM", ...
const char* StopReasonText(StopReason reason);

}  // namespace mivo::cli
