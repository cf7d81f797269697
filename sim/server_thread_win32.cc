#include "sim/server_thread.h"

namespace mivo::sim {

// Windows delivers Ctrl-C on a thread of its own; no mask is needed.
std::thread StartServerThread(std::function<void()> body) { return std::thread(std::move(body)); }

}  // namespace mivo::sim
