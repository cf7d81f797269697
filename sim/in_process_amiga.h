// The simulated Amiga inside the program, at the other end of an in-memory
// cable: what --demo talks to on every platform (Windows has no
// pseudo-terminals). The PC's end is an ordinary SerialPort with the read
// time-outs, queued count and baud rate of a real one; the companion (or the
// shell's TYPE) serves the Amiga's end on its own thread.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "serial/serial_port.h"
#include "sim/sim_config.h"

namespace mivo::sim {

class InProcessAmiga {
 public:
  // Null, with the reason in `error`, when a TYPE mode's file cannot be opened.
  static std::unique_ptr<InProcessAmiga> Start(SimConfig config, std::string* error = nullptr);
  ~InProcessAmiga();
  InProcessAmiga(const InProcessAmiga&) = delete;
  InProcessAmiga& operator=(const InProcessAmiga&) = delete;

  // The PC's end of the cable; one at a time. It may outlive the Amiga: it
  // then moves nothing, as a port whose cable was pulled.
  std::unique_ptr<SerialPort> OpenPort();
  void Stop();

  struct Cable;

 private:
  InProcessAmiga() = default;
  std::shared_ptr<Cable> cable_;
  std::thread server_;
};

}  // namespace mivo::sim
