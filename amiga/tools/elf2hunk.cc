// mivo-elf2hunk ELF HUNK: the last step of the companion's build.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "align/elf_to_hunk.h"

// Exits with 2 for wrong usage and 1 for a failed read, conversion or write, so a build can stop
// on it.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mivo-elf2hunk ELF HUNK\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mivo-elf2hunk: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::vector<uint8_t> elf((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
  const mivo::HunkConversion conversion = mivo::ElfToHunk(elf);
  // Checked before the output is opened: a failed conversion leaves an existing HUNK file as it
  // was.
  if (!conversion.ok()) {
    std::fprintf(stderr, "mivo-elf2hunk: %s: %s\n", argv[1], conversion.error.c_str());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(conversion.hunk.data()),
            static_cast<std::streamsize>(conversion.hunk.size()));
  // The flush pushes buffered bytes out so that a late write error shows here; a failed open ends
  // here too.
  if (!out.flush()) {
    std::fprintf(stderr, "mivo-elf2hunk: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
