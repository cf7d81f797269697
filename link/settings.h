// The program-wide line settings, in memory only: every run starts from these.
#pragma once

#include <cstdint>

namespace mivo {

struct Settings {
  uint32_t bufferLength = 1024;
  uint32_t baudRate = 9600;
  uint32_t waitTimeMs = 800;
  uint32_t maxCrcErrors = 4;
};

}  // namespace mivo
