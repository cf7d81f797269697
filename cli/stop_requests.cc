// The part of StopRequests that every platform shares: what a request does
// and the wait of a transfer's loop for one.
#include <chrono>

#include "cli/cli_texts.h"
#include "cli/platform.h"

namespace mivo::cli {
namespace {

// The longest one Wait sleeps when nothing happens, and so the pace at which a progress loop
// around it redraws its rows.
constexpr auto kLook = std::chrono::milliseconds(250);

}  // namespace

void StopRequests::Watch(std::function<void()> onStop) {
  std::lock_guard<std::mutex> lock(mutex_);
  onStop_ = std::move(onStop);
}

void StopRequests::Request(StopReason reason) {
  int none = static_cast<int>(StopReason::kNone);
  // The exchange succeeds only from kNone, so the first reason stays: an interrupt followed by a
  // closed output still reads as an interrupt.
  reason_.compare_exchange_strong(none, static_cast<int>(reason));
  std::function<void()> onStop;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++requests_;
    // Copied under the lock but called after it is released, so a callback that comes back into
    // this object does not deadlock on the mutex.
    onStop = onStop_;
  }
  if (onStop) onStop();
  changed_.notify_all();
}

bool StopRequests::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The flag and the count outlast the notification, so a wake or request that came before this
  // wait still ends it at once.
  changed_.wait_for(lock, kLook, [this] { return woken_ || requests_ != reported_; });
  woken_ = false;
  if (requests_ == reported_) return false;
  // Requests since the last report merge into one: with 3 requests and 1 reported, this call gives
  // true and the next gives false unless another arrives.
  reported_ = requests_;
  return true;
}

void StopRequests::Wake() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
  }
  changed_.notify_all();
}

const char* StopReasonText(StopReason reason) {
  switch (reason) {
    case StopReason::kInterrupt:
      return texts::kStopInterrupt;
    case StopReason::kTerminate:
      return texts::kStopTerminate;
    case StopReason::kHangUp:
      return texts::kStopHangUp;
    case StopReason::kOutputClosed:
      return texts::kStopOutputClosed;
    case StopReason::kNone:
      break;
  }
  return "";
}

}  // namespace mivo::cli
