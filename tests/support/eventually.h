// Waits for something another thread or process does, without guessing how
// long it takes: polls until it holds, within a bound that only a hang reaches.
#pragma once

#include <chrono>
#include <thread>

namespace mivo::testing {

// Polls `done` until it holds (true) or `bound` has passed (false).
template <typename Done>
bool Eventually(Done done, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace mivo::testing
