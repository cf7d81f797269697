/*
 * Fills buffers from a seeded xorshift generator, moves whole files in binary mode through
 * streams, and ties a uniquely named temporary folder to an object's lifetime.
 */
#include "testbed/support/bench_files.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace mivo::bench {

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return bytes;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadBytes(const std::string& path, bool* exists) {
  std::ifstream in(path, std::ios::binary);
  // Taken right after opening and before reading, so an empty file that opened still counts as
  // existing.
  if (exists) *exists = static_cast<bool>(in);
  return {std::istreambuf_iterator<char>(in), {}};
}

ScratchFolder::ScratchFolder() {
  std::string name = (std::filesystem::temp_directory_path() / "mivo-bench-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X's, so it needs a writable buffer.
  path_ = mkdtemp(name.data());
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace mivo::bench
