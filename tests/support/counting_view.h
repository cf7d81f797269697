// A progress view that counts how often it was told to close, as a dialog
// whose close requests arrive from the worker's thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/ui.h"

namespace mivo::testing {

class CountingView final : public ProgressView {
 public:
  void CloseProgress() override {
    std::lock_guard lock(mutex_);
    ++closes_;
    changed_.notify_all();
  }
  int closes() {
    std::lock_guard lock(mutex_);
    return closes_;
  }
  // True once closed, false after 10 s without.
  bool WaitClosed() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return closes_ > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int closes_ = 0;
};

}  // namespace mivo::testing
