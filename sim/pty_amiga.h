// The simulated Amiga on a pseudo-terminal pair: the PC side opens DevicePath()
// as its serial port, the companion serves the other end on its own thread.
#pragma once

#include <memory>
#include <string>

#include "sim/sim_config.h"

namespace mivo::sim {

class PtyAmiga {
 public:
  // Gives null and fills `error` when no pseudo-terminal can be made.
  static std::unique_ptr<PtyAmiga> Start(SimConfig config, std::string* error = nullptr);
  ~PtyAmiga();
  PtyAmiga(const PtyAmiga&) = delete;
  PtyAmiga& operator=(const PtyAmiga&) = delete;

  const std::string& DevicePath() const;
  void Stop();

 private:
  struct State;
  explicit PtyAmiga(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace mivo::sim
