// One run of the mivo command: its global options, its port and the program state.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/program_state.h"
#include "shell/startup.h"

namespace mivo::cli {

struct GlobalOptions {
  std::string port;   // --port DEVICE: the device at COM1
  bool demo = false;  // --demo: the built-in simulated Amiga
  // --wait-ms N: the wait time of the listings and the negotiation, when given.
  std::optional<uint32_t> waitMs;
  // --baud RATE: the rate the port opens at (0: 9,600), for an Amiga that an
  // earlier run moved there.
  uint32_t baud = 0;
  // --raw-names: the listings print the Amiga's bytes as they are.
  bool rawNames = false;
};

// The port of this run: the built-in simulated Amiga, the device named with
// --port, or the first of COM1 to COM5 that opens.
class Session {
 public:
  Session(const GlobalOptions& options, std::ostream& err);
  ~Session();

  // Opens the port and loads the context; false (with the reason on `err`) when no port opens.
  bool Open();

  ProgramState& state() { return state_; }
  // A stop request of the run: what runs on the port is cancelled, and every
  // operation that starts from now on finds its cancel set.
  void Stop();
  const GlobalOptions& options() const { return options_; }

 private:
  GlobalOptions options_;
  std::ostream& err_;
  std::unique_ptr<DemoAmiga> demo_;  // declared before the state so it outlives the port
  ProgramState state_;
};

}  // namespace mivo::cli
