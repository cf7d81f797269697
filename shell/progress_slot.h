// Where the worker finds the views waiting for it: the progress dialog of a
// job, the busy wait of a held-back command or of the shutdown. Owned by the
// job runner for the whole run, so a worker that ends late never calls a
// view that has gone: Detach waits for a call that is under way.
#pragma once

#include <mutex>
#include <vector>

#include "app/ui.h"

namespace mivo {

class ProgressSlot {
 public:
  void Attach(ProgressView* view);
  void Detach(ProgressView* view);
  // Tells every attached view that the work has ended (CloseProgress).
  void Notify();
  // The first view attached, or null.
  ProgressView* load() const;

 private:
  mutable std::mutex mutex_;
  std::vector<ProgressView*> views_;
};

}  // namespace mivo
