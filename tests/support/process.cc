/*
 * Starts programs with fork and execv, collects what they print and reaps them within a time
 * limit. Both foreground runners read output until it ends or the deadline passes, then hand the
 * remaining time to WaitExit, which kills a program that outlasts it. A background program goes
 * through the same wait once it has been sent SIGTERM.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace mivo::testing {
namespace {

std::vector<char*> Argv(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, which must outlive the result.
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Gives the exit code, -1 for a program ended by a signal, or -2 when the time ran out and it was
// killed here. The status is looked at before the clock, so even a timeout of 0 collects a program
// that has already ended.
int WaitExit(pid_t pid, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // Waits without WNOHANG, so the killed program leaves no zombie.
      waitpid(pid, &status, 0);
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& args, int timeoutMs,
                         const std::string& input,
                         const std::function<void(pid_t pid)>& whileRunning) {
  ProcessResult result;
  int outPipe[2], errPipe[2], inPipe[2];
  // O_CLOEXEC closes the original descriptors at exec, while the copies made by dup2 stay open. A
  // child that kept the write end of its own input would never see that input end.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0 ||
      pipe2(inPipe, O_CLOEXEC) != 0) {
    return result;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    auto argv = Argv(args);
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and stdio buffers inherited
    // from the test.
    _exit(127);
  }
  // The parent gives up the child's ends, since a write end left open here would keep read from
  // ever reporting the end of output.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  if (!input.empty()) (void)!write(inPipe[1], input.data(), input.size());
  close(inPipe[1]);

  const auto deadline = start + std::chrono::milliseconds(timeoutMs);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    if (whileRunning) whileRunning(pid);
    // The 50 ms limit brings the loop back to whileRunning and the deadline even when the program
    // is silent.
    if (poll(fds, 2, 50) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A finished stream has fd -1, which poll ignores. POLLHUP can come without POLLIN, and the
      // read that follows then returns 0 and closes the stream.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
  // With a limit of 30000 ms and output that ended after 12000, 18000 remain for the exit; a
  // deadline already passed counts as 0.
  const int code = WaitExit(pid, static_cast<int>(std::max<long>(left, 0)));
  result.timedOut = code == -2;
  result.exitCode = code < 0 ? -1 : code;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

ProcessResult RunOnTerminal(const std::vector<std::string>& args, const std::string& input,
                            int timeoutMs) {
  ProcessResult result;
  const auto start = std::chrono::steady_clock::now();
  int master = -1;
  // The terminal is all three standard streams of the child, so error output lands in `out` and
  // `err` stays empty.
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return result;
  if (pid == 0) {
    auto argv = Argv(args);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (!input.empty()) (void)!write(master, input.data(), input.size());
  const auto deadline = start + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd pfd{master, POLLIN, 0};
    if (poll(&pfd, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program and its terminal are gone
    result.out.append(buffer, static_cast<size_t>(n));
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
  const int code = WaitExit(pid, static_cast<int>(std::max<long>(left, 0)));
  // Closed only after the wait, because closing the master hangs up the terminal and could end a
  // program still running.
  close(master);
  result.timedOut = code == -2;
  result.exitCode = code < 0 ? -1 : code;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& args, bool ignoreBrokenPipe) {
  pid_ = fork();
  if (pid_ == 0) {
    if (ignoreBrokenPipe) signal(SIGPIPE, SIG_IGN);  // kept across exec
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    // Standard error is left alone, so the program's complaints show among the test's own output.
    dup2(devnull, 1);
    auto argv = Argv(args);
    execv(argv[0], argv.data());
    _exit(127);
  }
}

BackgroundProcess::~BackgroundProcess() {
  if (pid_ > 0) Stop();
}

int BackgroundProcess::Stop(int timeoutMs) {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  const int code = WaitExit(pid_, timeoutMs);
  // Forgetting the pid makes a second Stop or the destructor do nothing, rather than signal a
  // process that has since been given the same number.
  pid_ = -1;
  return code < 0 ? -1 : code;
}

std::string WaitForFileLine(const std::string& path, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    // Opened afresh each round, so a file created later is found.
    std::ifstream file(path);
    std::string line;
    if (file && std::getline(file, line) && !line.empty()) return line;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/mivo-test-XXXXXX";
  // mkdtemp replaces the X's in place, so `pattern` then holds the real name; on failure path_
  // stays empty and the destructor removes nothing.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace mivo::testing
