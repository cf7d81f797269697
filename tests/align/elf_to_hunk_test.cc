// The companion's last build step: an m68k ELF linked at 0 becomes one
// relocated code hunk, judged by the fixture's own hunk reader and by the
// aligner that prepares it for the raw send.
#include "align/elf_to_hunk.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "align/aligner.h"
#include "tests/align/hunk_fixture.h"

namespace mivo {
namespace {

using testing::WalkExecutable;

// The ELF section index SHN_ABS: the symbol's value is fixed and moves with no section.
constexpr uint16_t kAbs = 0xFFF1;

// One entry for the relocation table that BuildElf writes. `offset` counts from the start of the
// image, and `symbol` is an index into the four symbols built there, the first of which is the
// empty one.
struct Relocation {
  uint32_t offset;
  uint32_t type;
  uint32_t symbol;  // 1: the code section, 2: an absolute symbol, 3: an undefined one
};

// A small ELF of the kind the companion's link makes: code at 0, a BSS after
// it, relocations against a symbol table.
struct ElfSpec {
  std::vector<uint8_t> code = {0x4E, 0xB9, 0, 0, 0, 8, 0x4E, 0x75, 0x12, 0x34, 0x56, 0x78};
  uint32_t bssBytes = 8;
  // Both places hold a full longword of `code`; offset 8 is the last one that fits in its 12
  // bytes.
  std::vector<Relocation> relocations = {{2, kR68k32, 1}, {8, kR68k32, 1}};
  uint32_t entry = 0;
  uint16_t machine = kElfMachine68k;
  uint8_t dataEncoding = 2;  // big-endian
};

// Writes the high byte first whatever ElfSpec::dataEncoding says, so the little-endian case
// differs from a good file in its identification byte alone.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v >> 16));
  Put16(out, static_cast<uint16_t>(v));
}

// Builds the body first, because the header has to state where the section table starts. Offsets
// are therefore 52 plus the body's size so far, and the header goes in front at the end.
std::vector<uint8_t> BuildElf(const ElfSpec& spec) {
  std::vector<uint8_t> body;  // everything after the 52-byte header
  const uint32_t codeAt = 52;
  body.insert(body.end(), spec.code.begin(), spec.code.end());
  while (body.size() % 4) body.push_back(0);
  // With the default spec the symbols start at 52 + 12 = 64, the relocations at 64 + 4 * 16 = 128
  // and the section table at 128 + 2 * 12 = 152.
  const uint32_t symAt = 52 + static_cast<uint32_t>(body.size());
  // The section of each symbol, by index: none, the code section, absolute, and none again for the
  // undefined one.
  const uint16_t shndx[] = {0, 1, kAbs, 0};
  for (uint16_t i = 0; i < 4; ++i) {
    Put32(body, 0);                  // name
    Put32(body, i == 2 ? 4 : 0);     // value
    Put32(body, 0);                  // size
    body.push_back(i == 1 ? 3 : 0);  // info: a section symbol
    body.push_back(0);               // other
    Put16(body, shndx[i]);
  }
  const uint32_t relaAt = 52 + static_cast<uint32_t>(body.size());
  for (const Relocation& r : spec.relocations) {
    Put32(body, r.offset);
    // The symbol index fills the upper 24 bits and the type the low 8: symbol 1 with type 2 gives
    // 0x102.
    Put32(body, r.symbol << 8 | r.type);
    Put32(body, 0);
  }
  const uint32_t shAt = 52 + static_cast<uint32_t>(body.size());
  // Appends one 40-byte section header. The order of the calls below fixes the section numbers
  // that symbols and links refer to.
  auto section = [&](uint32_t type, uint32_t flags, uint32_t addr, uint32_t off, uint32_t size,
                     uint32_t link, uint32_t info, uint32_t entsize) {
    Put32(body, 0);
    Put32(body, type);
    Put32(body, flags);
    Put32(body, addr);
    Put32(body, off);
    Put32(body, size);
    Put32(body, link);
    Put32(body, info);
    Put32(body, 4);
    Put32(body, entsize);
  };
  const uint32_t codeSize = static_cast<uint32_t>(spec.code.size());
  // Section 0 is the empty entry that ELF reserves, which makes the code section number 1.
  section(0, 0, 0, 0, 0, 0, 0, 0);
  section(1, 6, 0, codeAt, codeSize, 0, 0, 0);                     // .text
  // The address is the code size rounded up to a multiple of 4: 12 stays 12, and 13 would give 16.
  // A BSS takes no bytes in the file, hence offset 0.
  section(8, 3, (codeSize + 3) & ~3u, 0, spec.bssBytes, 0, 0, 0);  // .bss
  // Link 4 is the symbol table's section number, and info 1 the section that the relocations apply
  // to.
  section(4, 0x40, 0, relaAt, 12 * static_cast<uint32_t>(spec.relocations.size()), 4, 1, 12);
  section(2, 0, 0, symAt, 64, 0, 1, 16);  // .symtab

  std::vector<uint8_t> elf = {0x7F, 'E', 'L', 'F', 1, spec.dataEncoding, 1, 0};
  elf.resize(16, 0);
  Put16(elf, 2);  // ET_EXEC
  Put16(elf, spec.machine);
  Put32(elf, 1);
  Put32(elf, spec.entry);
  Put32(elf, 0);  // no program headers needed here
  Put32(elf, shAt);
  Put32(elf, 0);
  Put16(elf, 52);
  Put16(elf, 32);
  Put16(elf, 0);
  Put16(elf, 40);
  // Must match the number of section() calls above.
  Put16(elf, 5);
  Put16(elf, 0);
  elf.insert(elf.end(), body.begin(), body.end());
  return elf;
}

TEST(ElfToHunk, OneRelocatedCodeHunkThatTheLoaderAndTheAlignerAccept) {
  ElfSpec spec;
  spec.relocations.push_back({4, kR68kPc16, 1});  // relative: nothing to relocate
  spec.relocations.push_back({8, kR68k32, 2});    // an absolute symbol stays put
  const HunkConversion conversion = ElfToHunk(BuildElf(spec));
  ASSERT_TRUE(conversion.ok()) << conversion.error;
  const auto walked = WalkExecutable(conversion.hunk);
  ASSERT_EQ(walked.error, "");
  ASSERT_EQ(walked.hunks.size(), 1u);
  const auto& hunk = walked.hunks[0];
  EXPECT_EQ(hunk.type, kHunkCode);
  // 12 bytes of code, the BSS's 8 zeros after them.
  EXPECT_EQ(hunk.sizeLongwords, 5u);
  std::vector<uint8_t> expected = spec.code;
  expected.resize(20, 0);
  EXPECT_EQ(hunk.data, expected);
  // Hunk 0 refers to itself at offsets 2 and 8. Offset 8 also carries the absolute relocation
  // added above, so recording that one by mistake would list 8 twice.
  const testing::Relocations relocations = {{0, {2, 8}}};
  EXPECT_EQ(hunk.relocations, relocations);
  EXPECT_EQ(walked.sizeTable, std::vector<uint32_t>{5});
  EXPECT_TRUE(AlignImage(conversion.hunk, kDefaultAlignment).ok());
}

TEST(ElfToHunk, CodeWithoutAbsoluteAddressesHasNoRelocationBlock) {
  ElfSpec spec;
  // Replaces the two default relocations, so the only one left is relative to the program counter
  // and holds wherever the hunk is loaded.
  spec.relocations = {{2, kR68kPc32, 1}};
  const HunkConversion conversion = ElfToHunk(BuildElf(spec));
  ASSERT_TRUE(conversion.ok()) << conversion.error;
  const auto walked = WalkExecutable(conversion.hunk);
  ASSERT_EQ(walked.error, "");
  EXPECT_TRUE(walked.hunks.at(0).relocations.empty());
}

// Each case changes one field of a valid ElfSpec, so only that field can cause the refusal. The
// expected text is a part of the message, not all of it.
TEST(ElfToHunk, RefusesWhatOneCodeHunkCannotHold) {
  struct Case {
    std::string name;
    ElfSpec spec;
    std::string error;
  };
  std::vector<Case> cases;
  cases.push_back({"entry not at the start", {}, "entry point"});
  cases.back().spec.entry = 4;
  cases.push_back({"another machine", {}, "m68k"});
  cases.back().spec.machine = 3;
  cases.push_back({"little-endian", {}, "big-endian"});
  cases.back().spec.dataEncoding = 1;
  cases.push_back({"16-bit absolute address", {}, "relocation type 2"});
  cases.back().spec.relocations = {{2, 2, 1}};
  cases.push_back({"relocation beyond the image", {}, "outside the image"});
  // The image is 12 bytes of code and 8 of BSS, 20 in all. Offset 18 lies inside, but the four
  // bytes from there would end at 22.
  cases.back().spec.relocations = {{18, kR68k32, 1}};
  cases.push_back({"undefined symbol", {}, "undefined symbol"});
  cases.back().spec.relocations = {{2, kR68k32, 3}};
  cases.push_back({"symbol beyond the table", {}, "out of the table"});
  // The table has symbols 0 to 3.
  cases.back().spec.relocations = {{2, kR68k32, 9}};
  for (const Case& c : cases) {
    const HunkConversion conversion = ElfToHunk(BuildElf(c.spec));
    // A refusal must not hand out a partly built hunk along with its error.
    EXPECT_TRUE(conversion.hunk.empty()) << c.name;
    EXPECT_NE(conversion.error.find(c.error), std::string::npos)
        << c.name << ": " << conversion.error;
  }
}

TEST(ElfToHunk, RefusesTruncatedFilesWithoutReadingPastThem) {
  const std::vector<uint8_t> elf = BuildElf({});
  // Cuts at nothing, the magic number alone, one byte short of the header, inside the code with a
  // whole header that points beyond the end, and one byte short of the last section header.
  for (size_t length : {size_t{0}, size_t{4}, size_t{51}, size_t{60}, elf.size() - 1}) {
    const std::vector<uint8_t> cut(elf.begin(), elf.begin() + static_cast<long>(length));
    EXPECT_FALSE(ElfToHunk(cut).ok()) << length;
  }
}

#ifdef MIVO_COMPANION_FILE
TEST(ElfToHunk, TheBuiltCompanionIsAWholeHunkExecutable) {
  std::ifstream in(MIVO_COMPANION_FILE, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  const auto walked = WalkExecutable(bytes);
  ASSERT_EQ(walked.error, "");
  ASSERT_EQ(walked.hunks.size(), 1u);
  EXPECT_EQ(walked.hunks[0].type, kHunkCode);
  EXPECT_FALSE(walked.hunks[0].relocations.empty());
  // Two alignments that are both multiples of 4, neither of which divides the other.
  for (uint32_t alignment : {200u, 196u}) {
    const AlignedImage aligned = AlignImage(bytes, alignment);
    ASSERT_TRUE(aligned.ok());
    EXPECT_EQ(aligned.bytes.size() % alignment, 0u);
    // Reading the result again shows that the padding left a well-formed executable, not just one
    // of the right length.
    EXPECT_EQ(WalkExecutable(aligned.bytes).error, "");
  }
}

// Debian's cross compiler makes 68020 code unless told otherwise, and its
// long multiply and divide are illegal instructions on a 68000; the assembler
// marks every object built for the 68000, and the link keeps the mark.
TEST(ElfToHunk, TheBuiltCompanionIsFor68000) {
  std::ifstream in(std::string(MIVO_COMPANION_FILE) + ".elf", std::ios::binary);
  const std::vector<uint8_t> elf((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
  // Ends the test before the fields at 18 and 36 are read from a file that is missing or too
  // short.
  ASSERT_GE(elf.size(), 52u);
  const auto big32 = [&](size_t at) {
    return uint32_t{elf[at]} << 24 | uint32_t{elf[at + 1]} << 16 | uint32_t{elf[at + 2]} << 8 |
           elf[at + 3];
  };
  // The machine field follows the 16 identification bytes and the 2-byte file type, in the same
  // layout that BuildElf writes.
  EXPECT_EQ(elf[18] << 8 | elf[19], kElfMachine68k);
  constexpr uint32_t kElfFlag68000 = 0x01000000;  // EF_M68K_M68000
  EXPECT_EQ(big32(36), kElfFlag68000);
}
#endif

}  // namespace
}  // namespace mivo
