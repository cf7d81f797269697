// The simulated Amiga's server thread.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <thread>
#include <utility>

namespace mivo::sim {

// Starts `body` on a thread that takes no signals: they stay with the
// program's own threads (mivo's Ctrl-C, the simulator's sigwait).
template <typename Body>
std::thread StartServerThread(Body&& body) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  std::thread server(std::forward<Body>(body));
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return server;
}

}  // namespace mivo::sim
