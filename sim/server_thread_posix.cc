#include <pthread.h>
#include <signal.h>

#include "sim/server_thread.h"

namespace mivo::sim {

std::thread StartServerThread(std::function<void()> body) {
  // A new thread inherits the mask of the one that starts it.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  std::thread thread(std::move(body));
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return thread;
}

}  // namespace mivo::sim
