// The simulated Amiga on a TCP port of the loopback, as an emulator offers its
// serial line: the PC connects with --port tcp:127.0.0.1:PORT. One connection
// at a time is served; the companion keeps its state from one to the next.
#pragma once

#include <memory>
#include <string>

#include "sim/sim_config.h"

namespace mivo::sim {

class TcpAmiga {
 public:
  // `address` is "HOST:PORT" with a loopback host (127.0.0.1, ::1, localhost);
  // port 0 takes a free one. Null, with the reason in `error`, when it cannot listen.
  static std::unique_ptr<TcpAmiga> Start(SimConfig config, const std::string& address,
                                         std::string* error = nullptr);
  ~TcpAmiga();
  TcpAmiga(const TcpAmiga&) = delete;
  TcpAmiga& operator=(const TcpAmiga&) = delete;

  // "tcp:127.0.0.1:PORT", the name to give mivo's --port.
  const std::string& PortName() const;
  void Stop();

 private:
  struct State;
  explicit TcpAmiga(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace mivo::sim
