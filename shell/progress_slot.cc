/*
 * Keeps a mutex-guarded list of view pointers it does not own, each held once, for the worker to
 * notify.
 */
#include "shell/progress_slot.h"

#include <algorithm>

namespace mivo {

void ProgressSlot::Attach(ProgressView* view) {
  std::lock_guard lock(mutex_);
  if (view && std::find(views_.begin(), views_.end(), view) == views_.end()) {
    views_.push_back(view);
  }
}

void ProgressSlot::Detach(ProgressView* view) {
  std::lock_guard lock(mutex_);
  views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
}

void ProgressSlot::Notify() {
  std::lock_guard lock(mutex_);
  // The lock is held during the calls, so CloseProgress must not attach to or detach from this
  // slot itself.
  for (ProgressView* view : views_) view->CloseProgress();
}

ProgressView* ProgressSlot::load() const {
  std::lock_guard lock(mutex_);
  return views_.empty() ? nullptr : views_.front();
}

}  // namespace mivo
