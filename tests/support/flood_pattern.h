// What a test's flooding peer sends: a pattern with a period that no block
// length divides, so a lost or repeated byte shows.
#pragma once

#include <cstdint>

namespace mivo::testing {

inline uint8_t FloodByte(uint64_t at) { return static_cast<uint8_t>(at % 251); }

}  // namespace mivo::testing
