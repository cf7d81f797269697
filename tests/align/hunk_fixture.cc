/*
 * Writes small Amiga hunk executables longword by longword, damages copies of one at fixed
 * offsets, and reads such files back block by block. BuildExecutable emits the header and its size
 * table first, then the blocks of each hunk. MalformedCases patches or cuts that result, so its
 * offsets hold only for this exact layout. WalkExecutable goes the other way through a Cursor that
 * checks each read against the end of the bytes, and its first error ends the walk. A change to
 * the order of fields in the builder has to be followed in both the patch offsets and the walker.
 */
#include "tests/align/hunk_fixture.h"

#include <algorithm>

namespace mivo::testing {
namespace {

// Appends the value big-endian, highest byte first, whatever the byte order of the host.
void Put(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<uint8_t>(value >> shift));
}

// Writes the length in longwords, rounded up, then the name padded with zero bytes: a name of 5
// characters gives a count of 2 and 3 bytes of padding. Names must not be empty, because a count
// of 0 ends the symbol list.
void PutName(std::vector<uint8_t>& bytes, const std::string& name) {
  const uint32_t longwords = static_cast<uint32_t>((name.size() + 3) / 4);
  Put(bytes, longwords);
  const size_t at = bytes.size();
  bytes.resize(at + 4 * longwords, 0);
  std::copy(name.begin(), name.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// Reads forward over bytes it does not own, so the vector must outlive it. A failed read leaves
// the position where it was, which is the offset that Fail reports.
class Cursor {
 public:
  explicit Cursor(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  bool Next(uint32_t& value) {
    if (at_ + 4 > bytes_.size()) return false;
    value = Longword(bytes_, at_);
    at_ += 4;
    return true;
  }
  bool Take(size_t count, std::vector<uint8_t>* out) {
    // Compares against the bytes left instead of adding to the position, so a huge count cannot
    // wrap. The subtraction is sound because at_ never passes the end.
    if (count > bytes_.size() - at_) return false;
    // A null out skips the bytes without copying them.
    if (out) out->assign(bytes_.begin() + at_, bytes_.begin() + at_ + count);
    at_ += count;
    return true;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }
  size_t at() const { return at_; }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
};

// Takes the walk by value and returns it with the error set, so the caller still sees the table
// entries and hunks collected before the failure.
WalkedExecutable Fail(WalkedExecutable walked, const std::string& error, size_t at) {
  walked.error = error + " at byte " + std::to_string(at);
  return walked;
}

}  // namespace

// Each byte is widened to uint32_t before the shift, as a byte of 0x80 or more shifted by 24 would
// not fit a signed int. Reading past the end throws through at().
uint32_t Longword(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t{bytes.at(at)} << 24 | uint32_t{bytes.at(at + 1)} << 16 |
         uint32_t{bytes.at(at + 2)} << 8 | uint32_t{bytes.at(at + 3)};
}

// Overwrites four bytes in place and never grows the vector; a position too near the end throws.
void SetLongword(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Needs at least one hunk, since the header stores the index of the last one as size - 1. With one
// hunk the fields fall at 0 identifier, 4 libraries, 8 table size, 12 first, 16 last, 20 entry 0,
// 24 hunk type, 28 hunk size and 32 data.
std::vector<uint8_t> BuildExecutable(const std::vector<HunkSpec>& hunks) {
  std::vector<uint8_t> bytes;
  Put(bytes, kHunkHeader);
  Put(bytes, 0);  // no resident libraries
  Put(bytes, static_cast<uint32_t>(hunks.size()));
  Put(bytes, 0);
  Put(bytes, static_cast<uint32_t>(hunks.size() - 1));
  for (const HunkSpec& hunk : hunks) {
    // The type may carry memory flags, so it is masked before the comparison; the hunk itself is
    // written with its flags.
    const bool bss = (hunk.type & kHunkSizeMask) == kHunkBss;
    Put(bytes,
        (bss ? hunk.bssLongwords : static_cast<uint32_t>(hunk.longwords.size())) | hunk.tableFlags);
    // Both memory flags together announce one more longword behind the entry, which shifts
    // everything after it by 4 bytes.
    if ((hunk.tableFlags & kHunkMemoryFlags) == kHunkMemoryFlags) Put(bytes, 1);  // MEMF_PUBLIC
  }
  for (const HunkSpec& hunk : hunks) {
    Put(bytes, hunk.type);
    if ((hunk.type & kHunkSizeMask) == kHunkBss) {
      Put(bytes, hunk.bssLongwords);
    } else {
      Put(bytes, static_cast<uint32_t>(hunk.longwords.size()));
      for (uint32_t longword : hunk.longwords) Put(bytes, longword);
    }
    if (!hunk.relocations.empty()) {
      Put(bytes, kHunkReloc32);
      // The map yields targets in ascending order. Each list needs at least one offset, because a
      // count of 0 ends the block.
      for (const auto& [target, offsets] : hunk.relocations) {
        Put(bytes, static_cast<uint32_t>(offsets.size()));
        Put(bytes, target);
        for (uint32_t offset : offsets) Put(bytes, offset);
      }
      Put(bytes, 0);
    }
    if (!hunk.symbols.empty()) {
      Put(bytes, kHunkSymbol);
      uint32_t value = 0;
      for (const std::string& name : hunk.symbols) {
        PutName(bytes, name);
        // Symbols get the values 4, 8, 12 and so on, in the order of their names.
        Put(bytes, value += 4);
      }
      Put(bytes, 0);
    }
    Put(bytes, kHunkEnd);
  }
  return bytes;
}

std::vector<uint8_t> OneCodeHunk(uint32_t longwords, uint32_t tableFlags) {
  HunkSpec code;
  // The index is added to the low end, so no two longwords of the hunk are equal.
  for (uint32_t i = 0; i < longwords; ++i) code.longwords.push_back(0x4E710000u + i);  // NOPs
  code.tableFlags = tableFlags;
  return BuildExecutable({code});
}

std::vector<MalformedCase> MalformedCases() {
  const std::vector<uint8_t> base = OneCodeHunk(4);  // 52 bytes, hunk data at 32..47
  // Changes one longword of a fresh copy, so the cases do not build on one another.
  auto with = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> bytes = base;
    SetLongword(bytes, at, value);
    return bytes;
  };
  auto cut = [&](size_t length) {
    return std::vector<uint8_t>(base.begin(), base.begin() + length);
  };
  std::vector<uint8_t> ragged = base;
  ragged.push_back(0);
  // The last hunk index is set to table size - 1 as well, so that the range still agrees with the
  // table and only the size is out of bounds.
  std::vector<uint8_t> hugeTable = with(8, 0x40000000);  // 20 + 4T wraps to 20 in 32 bits
  SetLongword(hugeTable, 16, 0x3FFFFFFF);
  std::vector<uint8_t> hugeData = with(20, kHunkSizeMask);  // 4 * entry wraps in 32 bits
  SetLongword(hugeData, 28, kHunkSizeMask);
  // Entry and hunk both say 6 longwords, so they agree, but the data would run from 32 to 56 in a
  // file of 52 bytes.
  std::vector<uint8_t> pastEnd = with(20, 6);
  SetLongword(pastEnd, 28, 6);
  // Well-formed files the aligner cannot pad in place.
  HunkSpec code, data;
  code.longwords = {1, 2};
  data.type = kHunkData;
  data.longwords = {3};
  data.tableFlags = kHunkChip | kHunkFast;
  const std::vector<uint8_t> laterExtended = BuildExecutable({code, data});
  // The same two hunks again with the flags swapped: now the extra longword follows entry 0 and
  // pushes the second entry from 24 to 28.
  code.tableFlags = kHunkChip | kHunkFast;
  data.tableFlags = 0;
  const std::vector<uint8_t> entry0Extended = BuildExecutable({code, data});
  HunkSpec shortCode;
  shortCode.longwords = {1, 2, 3};
  std::vector<uint8_t> allocationAboveData = BuildExecutable({shortCode});
  // Only the table entry is raised to 4 while the hunk keeps 3 longwords. WalkExecutable accepts
  // such a file, as an allocation may exceed the data.
  SetLongword(allocationAboveData, 20, 4);

  using S = AlignStatus;
  // The status turns on the first longword: where it is cut short or is not HUNK_HEADER the source
  // is no Amiga object, and with it in place the damage further on makes an invalid executable.
  return {
      {"Empty", {}, S::kNotAmigaObject},
      {"ShorterThanALongword", cut(3), S::kNotAmigaObject},
      {"ObjectFileNotExecutable", with(0, 0x3E7), S::kNotAmigaObject},
      {"HeaderIdentifierOnly", cut(4), S::kNotValidExecutable},
      {"ResidentLibraries", with(4, 1), S::kNotValidExecutable},
      {"CutBeforeTableSize", cut(8), S::kNotValidExecutable},
      {"CutBeforeEntry0", cut(20), S::kNotValidExecutable},
      {"CutBeforeHunkSize", cut(28), S::kNotValidExecutable},
      {"CutInsideHunkData", cut(40), S::kNotValidExecutable},
      {"RaggedLength", ragged, S::kNotValidExecutable},
      {"NoHunks", with(8, 0), S::kNotValidExecutable},
      {"TableWrapsOffsets", hugeTable, S::kNotValidExecutable},
      {"TablePastTheEnd", with(8, 100), S::kNotValidExecutable},
      {"FirstHunkNotZero", with(12, 1), S::kNotValidExecutable},
      {"LastHunkNotTableEnd", with(16, 1), S::kNotValidExecutable},
      {"DataPastTheEnd", pastEnd, S::kNotValidExecutable},
      {"DataSizeWraps", hugeData, S::kNotValidExecutable},
      {"HunkSizeDiffersFromEntry", with(28, 3), S::kNotValidExecutable},
      {"AllocationAboveHunkData", allocationAboveData, S::kNotValidExecutable},
      {"FirstHunkIsBss", with(24, kHunkBss), S::kNotValidExecutable},
      {"FirstHunkIsReloc", with(24, kHunkReloc32), S::kNotValidExecutable},
      {"FirstHunkIsEnd", with(24, kHunkEnd), S::kNotValidExecutable},
      {"Entry0FlagsBothSet", with(20, kHunkChip | kHunkFast | 4), S::kNotValidExecutable},
      {"Entry0HasAttributeLongword", entry0Extended, S::kNotValidExecutable},
      {"LaterEntryHasAttributeLongword", laterExtended, S::kNotValidExecutable},
  };
}

// Makes a single pass in file order, each block starting where the previous one ended, so one
// wrong length shows up as an error at a later block.
WalkedExecutable WalkExecutable(const std::vector<uint8_t>& bytes) {
  WalkedExecutable walked;
  Cursor in(bytes);
  uint32_t value = 0;
  if (!in.Next(value) || value != kHunkHeader) return Fail(walked, "no HUNK_HEADER", in.at());
  for (;;) {  // resident library names, ended by 0
    if (!in.Next(value)) return Fail(walked, "cut in library names", in.at());
    if (value == 0) break;
    if (!in.Take(4 * size_t{value}, nullptr)) return Fail(walked, "cut library name", in.at());
  }
  uint32_t tableSize = 0, first = 0, last = 0;
  if (!in.Next(tableSize) || !in.Next(first) || !in.Next(last) || last < first) {
    return Fail(walked, "bad hunk range", in.at());
  }
  for (uint32_t i = first; i <= last; ++i) {
    if (!in.Next(value)) return Fail(walked, "cut size table", in.at());
    walked.sizeTable.push_back(value);
    uint32_t attributes = 0;
    // The attribute longword has to be consumed here, or it would be taken for the next table
    // entry. The entry itself is stored with its flags.
    if ((value & kHunkMemoryFlags) == kHunkMemoryFlags && !in.Next(attributes)) {
      return Fail(walked, "cut memory attributes", in.at());
    }
  }
  for (uint32_t index = first; index <= last; ++index) {
    WalkedHunk hunk;
    if (!in.Next(value)) return Fail(walked, "cut before hunk", in.at());
    hunk.type = value & kHunkSizeMask;
    if (hunk.type != kHunkCode && hunk.type != kHunkData && hunk.type != kHunkBss) {
      return Fail(walked, "hunk of type " + std::to_string(hunk.type), in.at());
    }
    if (!in.Next(hunk.sizeLongwords)) return Fail(walked, "cut hunk size", in.at());
    // A BSS hunk has a size but no bytes in the file, so nothing is taken for it.
    if (hunk.type != kHunkBss && !in.Take(4 * size_t{hunk.sizeLongwords}, &hunk.data)) {
      return Fail(walked, "cut hunk data", in.at());
    }
    // The table starts at the first hunk, hence index - first. The flags are masked off, and an
    // entry larger than the hunk is accepted.
    if (hunk.sizeLongwords > (walked.sizeTable[index - first] & kHunkSizeMask)) {
      return Fail(walked, "hunk larger than its allocation", in.at());
    }
    // A flag ends this loop because break inside the switch leaves only the switch.
    for (bool ended = false; !ended;) {
      if (!in.Next(value)) return Fail(walked, "no HUNK_END", in.at());
      switch (value) {
        case kHunkReloc32:
          for (;;) {
            uint32_t count = 0, target = 0;
            if (!in.Next(count)) return Fail(walked, "cut relocations", in.at());
            if (count == 0) break;
            if (!in.Next(target) || target > last) return Fail(walked, "bad target", in.at());
            for (uint32_t i = 0; i < count; ++i) {
              uint32_t offset = 0;
              if (!in.Next(offset)) return Fail(walked, "cut offsets", in.at());
              if (offset + 4 > 4 * uint64_t{hunk.sizeLongwords}) {
                return Fail(walked, "relocation outside its hunk", in.at());
              }
              // Groups for the same target are joined in file order, so the result compares
              // directly with the map given to BuildExecutable.
              hunk.relocations[target].push_back(offset);
            }
          }
          break;
        case kHunkSymbol:
          for (;;) {
            uint32_t longwords = 0, symbolValue = 0;
            if (!in.Next(longwords)) return Fail(walked, "cut symbols", in.at());
            if (longwords == 0) break;
            std::vector<uint8_t> name;
            if (!in.Take(4 * size_t{longwords}, &name) || !in.Next(symbolValue)) {
              return Fail(walked, "cut symbol", in.at());
            }
            std::string text(name.begin(), name.end());
            // Drops the zero padding. A name that fills its longwords has no NUL, and then find
            // returns npos and the whole text is kept.
            hunk.symbols.push_back(text.substr(0, text.find('\0')));
          }
          break;
        case kHunkEnd:
          ended = true;
          break;
        default:
          return Fail(walked, "unexpected block " + std::to_string(value), in.at());
      }
    }
    // A hunk is stored only after its HUNK_END, so a walk that failed inside a hunk does not list
    // it.
    walked.hunks.push_back(std::move(hunk));
  }
  if (!in.AtEnd()) return Fail(walked, "bytes after the last hunk", in.at());
  return walked;
}

}  // namespace mivo::testing
