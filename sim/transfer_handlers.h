// The simulated Amiga's side of the block transfers: the ROM, the floppy in
// DF0: both ways, and files both ways within the served volumes.
#pragma once

#include <cstdint>
#include <vector>

namespace mivo::sim {

inline constexpr uint32_t kSimRomBytes = 524288;
inline constexpr uint32_t kSimAdfBytes = 901120;
// The block length of every transfer the companion takes part in.
inline constexpr uint32_t kSimBlockLength = 1024;

// The ROM image served when no ROM file is given: a text that names it, then
// a pattern that no two nearby blocks share.
std::vector<uint8_t> GeneratedRomImage();

}  // namespace mivo::sim
