// Turns the companion's m68k ELF executable (linked at address 0, its
// relocations kept with `ld -q`) into an Amiga hunk executable: one code hunk
// holding every loaded section and a HUNK_RELOC32 block for each absolute
// address in it, so that the Amiga's loader can put it anywhere in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mivo {

inline constexpr uint16_t kElfMachine68k = 4;
// The relocation types a hunk file can carry or needs nothing for.
inline constexpr uint32_t kR68kNone = 0;
inline constexpr uint32_t kR68k32 = 1;
inline constexpr uint32_t kR68kPc32 = 4;
inline constexpr uint32_t kR68kPc16 = 5;
inline constexpr uint32_t kR68kPc8 = 6;

struct HunkConversion {
  std::vector<uint8_t> hunk;  // the executable; empty on failure
  std::string error;          // why it failed, for the build's log
  bool ok() const { return error.empty(); }
};

// The loader starts the first hunk at its first byte, so the ELF's entry must
// be address 0; anything that cannot be expressed in one relocated code hunk
// (a 16-bit absolute address, a second segment far away) is refused.
HunkConversion ElfToHunk(const std::vector<uint8_t>& elf);

}  // namespace mivo
