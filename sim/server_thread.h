// The thread that plays the Amiga inside a program. It takes no signals: a
// Ctrl-C stays with the program's own threads, which wait for it.
#pragma once

#include <functional>
#include <thread>

namespace mivo::sim {

std::thread StartServerThread(std::function<void()> body);

}  // namespace mivo::sim
