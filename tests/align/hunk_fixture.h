// Amiga hunk executables for the aligner's tests: a builder for small real
// ones, malformed headers, and a reader of their own that walks every block,
// so an aligned file is judged by something other than the aligner.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "align/aligner.h"

namespace mivo::testing {

inline constexpr uint32_t kHunkSymbol = 0x3F0;
inline constexpr uint32_t kHunkChip = 0x40000000;
inline constexpr uint32_t kHunkFast = 0x80000000;

using Relocations = std::map<uint32_t, std::vector<uint32_t>>;  // target hunk -> offsets

struct HunkSpec {
  uint32_t type = kHunkCode;         // kHunkCode, kHunkData or kHunkBss, flags allowed
  std::vector<uint32_t> longwords;   // the data of a code or data hunk
  uint32_t bssLongwords = 0;         // the size of a BSS hunk
  uint32_t tableFlags = 0;           // memory flags of its size-table entry
  Relocations relocations;           // one HUNK_RELOC32 block when not empty
  std::vector<std::string> symbols;  // one HUNK_SYMBOL block when not empty
};

std::vector<uint8_t> BuildExecutable(const std::vector<HunkSpec>& hunks);

// One code hunk of `longwords` longwords: 36 + 4 * longwords bytes.
std::vector<uint8_t> OneCodeHunk(uint32_t longwords, uint32_t tableFlags = 0);

uint32_t Longword(const std::vector<uint8_t>& bytes, size_t at);
void SetLongword(std::vector<uint8_t>& bytes, size_t at, uint32_t value);

struct MalformedCase {
  std::string name;
  std::vector<uint8_t> bytes;
  AlignStatus status;
};
// Sources the aligner must refuse, each with the reason.
std::vector<MalformedCase> MalformedCases();

struct WalkedHunk {
  uint32_t type = 0;  // flags masked
  uint32_t sizeLongwords = 0;
  std::vector<uint8_t> data;
  Relocations relocations;
  std::vector<std::string> symbols;
};

struct WalkedExecutable {
  std::string error;  // empty when the whole file was walked
  std::vector<uint32_t> sizeTable;
  std::vector<WalkedHunk> hunks;
};

// Walks header and hunks to the last byte; any block out of place, a
// relocation outside its hunk or a stray byte is an error.
WalkedExecutable WalkExecutable(const std::vector<uint8_t>& bytes);

}  // namespace mivo::testing
