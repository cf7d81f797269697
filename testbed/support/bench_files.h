// Files of the benchmarks and the soak: patterned contents, whole-file reads
// and writes, and a scratch folder that is gone afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mivo::bench {

// Bytes that no two nearby blocks share, the same for the same seed.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Empty when the file cannot be read; `exists` tells the two apart.
std::vector<uint8_t> ReadBytes(const std::string& path, bool* exists = nullptr);

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace mivo::bench
