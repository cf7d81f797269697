// Programs run by the benchmarks and the soak: their exit, their processor
// time and their wall time, with standard input and output where asked.
#pragma once

#include <string>
#include <vector>

namespace mivo::bench {

struct ChildRun {
  int exitCode = -1;      // -1 when killed by a signal or not started
  int signal = 0;         // the signal that ended it, if any
  bool timedOut = false;  // killed after the time limit
  double wallSeconds = 0;
  double cpuSeconds = 0;  // user + system of the child
  std::string out;        // standard output, when captured
  std::string err;        // standard error, when captured
};

struct ChildSpec {
  std::vector<std::string> argv;
  std::string stdio;        // a device for standard input and output; empty: /dev/null
  bool captureOut = false;  // standard output into ChildRun::out instead (stdio is input only)
  std::string errFile;      // standard error into this file, and then into ChildRun::err
  std::string workingDir;   // empty: the current one
  int timeoutMs = 600000;
};

// Starts a child; Finish waits for it (killing it after its time limit).
class Child {
 public:
  explicit Child(const ChildSpec& spec);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool started() const { return pid_ > 0; }
  ChildRun Finish();
  // Asks it to end (SIGTERM) and waits for it, killing it after `graceMs`.
  ChildRun Terminate(int graceMs = 5000);

 private:
  ChildSpec spec_;
  int pid_ = -1;
  int outPipe_ = -1;
  double startedAt_ = 0;
};

ChildRun RunChild(const ChildSpec& spec);

double MonotonicSeconds();

// The machine a figure was measured on: processors and their model.
std::string MachineLine();

}  // namespace mivo::bench
