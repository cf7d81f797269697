// mivo-amiga-sim running beside a test, and mivo run against it as a user
// would run it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace mivo::testing {

class SimProcess {
 public:
  // Starts the simulator with `args` and waits until it says where it listens.
  SimProcess(const TempDir& dir, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {MIVO_SIM_BINARY, "--path-file", dir.File("device")};
    argv.insert(argv.end(), args.begin(), args.end());
    process_ = std::make_unique<BackgroundProcess>(argv);
    device_ = WaitForFileLine(dir.File("device"));
    std::remove(dir.File("device").c_str());  // the next simulator writes its own
    EXPECT_FALSE(device_.empty()) << "the simulator did not say where it listens";
  }
  const std::string& device() const { return device_; }
  // Ends the simulator (SIGTERM): its pseudo-terminal or connection goes with it.
  void Stop() { process_->Stop(); }

  ProcessResult Mivo(const std::vector<std::string>& command,
                     const std::function<void(pid_t)>& whileRunning = {}) const {
    std::vector<std::string> argv = {MIVO_BINARY, "--port", device_};
    argv.insert(argv.end(), command.begin(), command.end());
    return RunProcess(argv, 60000, "", whileRunning);
  }

 private:
  std::unique_ptr<BackgroundProcess> process_;
  std::string device_;
};

}  // namespace mivo::testing
