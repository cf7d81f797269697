// What the command line needs from the operating system, one file per platform.
#pragma once

#include <memory>
#include <string>

namespace mivo::cli {

bool StdinIsTerminal();
bool StdoutIsTerminal();
// Whether the terminal on standard output takes the escapes of the progress
// line ("\r" and ESC [ K): on Windows only a console whose virtual-terminal
// processing is on, which this turns on for the run where the console can
// (not before Windows 10, not when the output goes to a file or a pipe).
bool StdoutTakesEscapes();
// The running program's own file, for what is shipped beside it; empty when
// it cannot be told.
std::string ProgramPath();
// Columns of the terminal on standard output; 80 when it cannot be told.
unsigned TerminalWidth();

// Ctrl-C (and a request to end mivo) wait for the waiting loop of a transfer
// instead of ending mivo, from construction until destruction.
class StopRequests {
 public:
  StopRequests();
  ~StopRequests();
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;
  // True when a stop request came within one look (about a quarter of a
  // second); false when the look ended or Wake() cut it short.
  bool Wait();
  // Ends the current or next Wait() at once; for any thread.
  void Wake();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace mivo::cli
