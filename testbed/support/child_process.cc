/*
 * Spawns a program with redirected standard streams, waits for it under a time limit and gathers
 * its output and its cost. The constructor starts it and notes the process ID, the pipe and the
 * start time; Finish reaps it and sets pid_ to -1, so that neither a second Finish nor the
 * destructor touches a process ID the system may have reused. Terminate signals first and then
 * goes through Finish with a new deadline.
 */
#include "testbed/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace mivo::bench {

double MonotonicSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Child::Child(const ChildSpec& spec) : spec_(spec) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string io = spec.stdio.empty() ? "/dev/null" : spec.stdio;
  // Opened for both directions because descriptor 1 becomes a copy of it when output is not
  // captured. O_NOCTTY keeps a terminal device from becoming the controlling terminal.
  posix_spawn_file_actions_addopen(&actions, 0, io.c_str(), O_RDWR | O_NOCTTY, 0);
  int pipeFds[2] = {-1, -1};
  // The flag closes both pipe ends in the child at exec; the copy on descriptor 1 does not inherit
  // it and stays open.
  if (spec.captureOut && pipe2(pipeFds, O_CLOEXEC) == 0) {
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    outPipe_ = pipeFds[0];
  } else {
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
  }
  posix_spawn_file_actions_addopen(&actions, 2,
                                   spec.errFile.empty() ? "/dev/null" : spec.errFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!spec.workingDir.empty()) {
    // File actions run in order, so the relative paths opened above are resolved in the parent's
    // folder, not in this one.
    posix_spawn_file_actions_addchdir_np(&actions, spec.workingDir.c_str());
  }
  std::vector<char*> argv;
  for (const auto& arg : spec.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  startedAt_ = MonotonicSeconds();
  pid_t pid = -1;
  // posix_spawn does not search PATH, so argv[0] has to be a path, such as FindInPath returns.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this write end, the last reads in Finish would never see the end of the
  // output.
  if (pipeFds[1] >= 0) ::close(pipeFds[1]);
}

Child::~Child() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (outPipe_ >= 0) ::close(outPipe_);
}

ChildRun Child::Finish() {
  ChildRun run;
  if (pid_ <= 0) return run;
  const double deadline = startedAt_ + spec_.timeoutMs / 1000.0;
  int status = 0;
  rusage usage{};
  for (;;) {
    // Reading during the wait keeps a talkative child from blocking on a full pipe.
    if (outPipe_ >= 0) {
      pollfd pfd{outPipe_, POLLIN, 0};
      if (::poll(&pfd, 1, 20) > 0) {
        char buffer[4096];
        const ssize_t n = ::read(outPipe_, buffer, sizeof buffer);
        if (n > 0) run.out.append(buffer, static_cast<size_t>(n));
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const pid_t done = wait4(pid_, &status, WNOHANG, &usage);
    if (done == pid_) break;
    if (MonotonicSeconds() > deadline) {
      run.timedOut = true;
      ::kill(pid_, SIGKILL);
      wait4(pid_, &status, 0, &usage);
      break;
    }
  }
  run.wallSeconds = MonotonicSeconds() - startedAt_;
  if (outPipe_ >= 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(outPipe_, buffer, sizeof buffer)) > 0) run.out.append(buffer, n);
  }
  pid_ = -1;
  if (!spec_.errFile.empty()) {
    std::ifstream err(spec_.errFile);
    run.err.assign(std::istreambuf_iterator<char>(err), {});
  }
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

ChildRun Child::Terminate(int graceMs) {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    // Finish counts from the start of the child, so its age is added: after 12.5 s, a grace of
    // 5000 ms makes a limit of 17500 ms.
    spec_.timeoutMs = static_cast<int>((MonotonicSeconds() - startedAt_) * 1000) + graceMs;
  }
  return Finish();
}

ChildRun RunChild(const ChildSpec& spec) {
  Child child(spec);
  return child.Finish();
}

std::string MachineLine() {
  std::ifstream info("/proc/cpuinfo");
  std::string line, model = "unknown processor";
  while (std::getline(info, line)) {
    if (line.rfind("model name", 0) == 0) {
      model = line.substr(line.find(':') + 2);
      break;
    }
  }
  utsname name{};
  uname(&name);
  return std::to_string(std::thread::hardware_concurrency()) + " x " + model + ", Linux " +
         name.release;
}

}  // namespace mivo::bench
