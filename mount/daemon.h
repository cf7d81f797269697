// A mount that goes to the background: the program forks before it opens
// anything, the parent waits until the child has mounted (or failed) and
// exits with its code, and the child serves on, detached from the terminal.
#pragma once

namespace mivo::mount {

class Daemon {
 public:
  Daemon() = default;
  ~Daemon();
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;

  // Forks. The parent waits for the child's report and gives its exit code
  // (1 when the child ended without one); the child gives -1 and goes on.
  int Start();
  // In the child: 0 once mounted, or the exit code of a run that ended before.
  // The parent exits with it. After 0 the child leaves the terminal's
  // session, its standard input, output and error go to /dev/null and it
  // leaves its folder for "/". Only the first report counts.
  void Report(int code);
  bool active() const { return reportFd_ >= 0; }

 private:
  int reportFd_ = -1;
};

}  // namespace mivo::mount
