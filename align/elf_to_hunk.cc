/*
 * Rebuilds a 32-bit big-endian m68k ELF file, held in memory, as an Amiga executable with a single
 * code hunk. The section headers are decoded first, then the allocated sections are laid into a
 * zero-filled image that starts at address 0, and the relocation tables are walked to collect the
 * offsets of absolute longwords in it. The hunk file is written out only after all of that has
 * passed, so a refusal carries an error and no partial output.
 */
#include "align/elf_to_hunk.h"

#include <algorithm>
#include <set>

#include "align/aligner.h"

namespace mivo {
namespace {

constexpr uint32_t kShtProgbits = 1;
constexpr uint32_t kShtSymtab = 2;
constexpr uint32_t kShtRela = 4;
constexpr uint32_t kShtNobits = 8;
constexpr uint32_t kShfAlloc = 2;
constexpr uint16_t kShnAbs = 0xFFF1;
constexpr uint16_t kShnUndef = 0;
// A code hunk far larger than the companion could ever be is a broken input.
constexpr uint64_t kLargestImage = 16u << 20;

class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  // Subtracts instead of adding, so a huge offset or count cannot wrap round: in a 100-byte file
  // Has(96, 4) holds, while Has(97, 4) fails because 3 bytes remain. U32 and U16 check nothing
  // themselves, so a call to Has must cover each read.
  bool Has(uint64_t at, uint64_t count) const {
    return at <= bytes_.size() && count <= bytes_.size() - at;
  }
  uint32_t U32(uint64_t at) const {
    return uint32_t{bytes_[at]} << 24 | uint32_t{bytes_[at + 1]} << 16 |
           uint32_t{bytes_[at + 2]} << 8 | bytes_[at + 3];
  }
  uint16_t U16(uint64_t at) const {
    return static_cast<uint16_t>(bytes_[at] << 8 | bytes_[at + 1]);
  }

 private:
  const std::vector<uint8_t>& bytes_;
};

struct Section {
  uint32_t type, flags, addr, offset, size, link, info, entsize;
};

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 24));
  out.push_back(static_cast<uint8_t>(value >> 16));
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

HunkConversion Fail(std::string why) {
  HunkConversion result;
  result.error = std::move(why);
  return result;
}

}  // namespace

HunkConversion ElfToHunk(const std::vector<uint8_t>& elf) {
  const Reader r(elf);
  if (!r.Has(0, 52) || elf[0] != 0x7F || elf[1] != 'E' || elf[2] != 'L' || elf[3] != 'F') {
    return Fail("not an ELF file");
  }
  if (elf[4] != 1 || elf[5] != 2) return Fail("not a 32-bit big-endian ELF file");
  if (r.U16(18) != kElfMachine68k) return Fail("not an m68k ELF file");
  if (r.U32(24) != 0) return Fail("the entry point is not at address 0, where the loader starts");
  const uint32_t shoff = r.U32(32);
  const uint16_t shentsize = r.U16(46);
  const uint16_t shnum = r.U16(48);
  // An entry needs 40 bytes because the last field read below is the longword at offset 36.
  if (shentsize < 40 || !r.Has(shoff, uint64_t{shentsize} * shnum))
    return Fail("section table out of the file");

  std::vector<Section> sections(shnum);
  for (uint16_t i = 0; i < shnum; ++i) {
    const uint64_t at = shoff + uint64_t{i} * shentsize;
    Section& s = sections[i];
    s.type = r.U32(at + 4);
    s.flags = r.U32(at + 8);
    s.addr = r.U32(at + 12);
    s.offset = r.U32(at + 16);
    s.size = r.U32(at + 20);
    s.link = r.U32(at + 24);
    s.info = r.U32(at + 28);
    s.entsize = r.U32(at + 36);
  }

  // The image: every allocated section at its address, from 0 on.
  uint64_t imageEnd = 0;
  // NOBITS sections count towards the length although the file holds no bytes for them: one of
  // 0x20 bytes at 0x100 extends the image to 0x120.
  for (const Section& s : sections) {
    if ((s.flags & kShfAlloc) == 0 || s.size == 0) continue;
    if (s.type != kShtProgbits && s.type != kShtNobits) continue;
    imageEnd = std::max(imageEnd, uint64_t{s.addr} + s.size);
  }
  if (imageEnd == 0) return Fail("no loadable section");
  if (imageEnd > kLargestImage) return Fail("the loaded image is too large for one hunk");
  // Hunk sizes are counted in longwords: an end of 10 becomes 12 bytes, written below as 3. The
  // zero fill also supplies the NOBITS sections and the gaps between sections.
  const uint64_t imageLength = (imageEnd + 3) & ~uint64_t{3};
  std::vector<uint8_t> image(imageLength, 0);
  for (const Section& s : sections) {
    if ((s.flags & kShfAlloc) == 0 || s.type != kShtProgbits || s.size == 0) continue;
    if (!r.Has(s.offset, s.size)) return Fail("a section's bytes lie outside the file");
    std::copy(elf.begin() + s.offset, elf.begin() + s.offset + s.size, image.begin() + s.addr);
  }

  // Every absolute 32-bit address in the image, against a symbol that moves
  // with the program; program-counter-relative ones need nothing.
  std::set<uint32_t> offsets;
  for (const Section& rela : sections) {
    if (rela.type != kShtRela) continue;
    if (rela.info >= sections.size() || rela.link >= sections.size())
      return Fail("a relocation section names no section");
    const Section& target = sections[rela.info];
    if ((target.flags & kShfAlloc) == 0) continue;  // debugging information
    const Section& symtab = sections[rela.link];
    if (symtab.type != kShtSymtab || symtab.entsize < 16)
      return Fail("relocations without a symbol table");
    if (rela.entsize < 12 || !r.Has(rela.offset, rela.size))
      return Fail("relocations out of the file");
    for (uint64_t at = rela.offset; at + 12 <= uint64_t{rela.offset} + rela.size;
         at += rela.entsize) {
      const uint32_t where = r.U32(at);
      const uint32_t info = r.U32(at + 4);
      // The low byte is the type and the rest the symbol index: 0x0501 is type 1 against symbol 5.
      const uint32_t type = info & 0xFF;
      const uint32_t symbol = info >> 8;
      if (type == kR68kNone || type == kR68kPc32 || type == kR68kPc16 || type == kR68kPc8) continue;
      if (type != kR68k32)
        return Fail("relocation type " + std::to_string(type) + " has no hunk form");
      const uint64_t symbolAt = symtab.offset + uint64_t{symbol} * symtab.entsize;
      if (uint64_t{symbol} >= symtab.size / symtab.entsize || !r.Has(symbolAt, 16))
        return Fail("a relocation names a symbol out of the table");
      const uint16_t shndx = r.U16(symbolAt + 14);
      if (shndx == kShnAbs) continue;  // a fixed address, such as exec's base at 4
      // Symbol 0 is the table's null entry, so its section is undefined by definition; the
      // relocation is then an address in the image itself and moves with it.
      if (shndx == kShnUndef && symbol != 0)
        return Fail("a relocation against an undefined symbol");
      if (uint64_t{where} + 4 > image.size()) return Fail("a relocation outside the image");
      // The loader adds the hunk's address at each listed offset, so a duplicate would add it
      // twice; the set prevents that. The addend is not read, because the linked longword already
      // holds its address counted from 0.
      offsets.insert(where);
    }
  }

  HunkConversion result;
  std::vector<uint8_t>& out = result.hunk;
  const uint32_t longwords = static_cast<uint32_t>(image.size() / 4);
  Put32(out, kHunkHeader);
  Put32(out, 0);  // no resident libraries
  Put32(out, 1);  // one hunk, numbered 0 to 0
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, longwords);
  Put32(out, kHunkCode);
  // Must equal the size in the table above: AlignImage refuses a file where the two differ.
  Put32(out, longwords);
  out.insert(out.end(), image.begin(), image.end());
  if (!offsets.empty()) {
    Put32(out, kHunkReloc32);
    Put32(out, static_cast<uint32_t>(offsets.size()));
    Put32(out, 0);  // all of them point into hunk 0
    for (uint32_t at : offsets) Put32(out, at);
    // A count of zero ends the relocation block.
    Put32(out, 0);
  }
  Put32(out, kHunkEnd);
  return result;
}

}  // namespace mivo
