// Runs the project's programs from a test, with their output captured and a
// time limit, so a hang fails one test instead of holding the suite.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace mivo::testing {

struct ProcessResult {
  int exitCode = -1;  // -1 when killed or not started
  bool timedOut = false;
  std::string out;
  std::string err;
  double seconds = 0;
};

// Runs `argv` to its end, feeding `input` on its standard input. While it
// runs, `whileRunning` (when given) is called with its pid about every 50 ms.
ProcessResult RunProcess(const std::vector<std::string>& argv, int timeoutMs = 30000,
                         const std::string& input = "",
                         const std::function<void(pid_t pid)>& whileRunning = {});

// Runs `argv` on a pseudo-terminal of its own, as a user at a terminal would:
// standard input, output and error are the terminal, `input` is typed on it,
// and `out` holds everything the terminal showed.
ProcessResult RunOnTerminal(const std::vector<std::string>& argv, const std::string& input,
                            int timeoutMs = 30000);

// A program that runs beside the test until Stop() (SIGTERM) or destruction.
// `ignoreBrokenPipe` starts it with SIGPIPE ignored, for a server that would
// otherwise die when a client hangs up while it writes (FS-UAE's serial port
// on TCP does, when a probe ends during AROS's boot log).
class BackgroundProcess {
 public:
  explicit BackgroundProcess(const std::vector<std::string>& argv, bool ignoreBrokenPipe = false);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;
  // Sends SIGTERM and gives the exit code (-1 if it had to be killed).
  int Stop(int timeoutMs = 5000);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// Waits until `path` exists and is not empty, then gives its first line.
std::string WaitForFileLine(const std::string& path, int timeoutMs = 5000);

// A fresh directory under the test's temporary folder, removed at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace mivo::testing
