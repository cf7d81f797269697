#include <algorithm>

#include "files/local_file.h"

namespace mivo {

uint32_t PortRead(LocalFile* file, uint8_t* buffer, uint32_t count) {
  return file ? file->Read(buffer, count) : 0;
}

int FileWrite(LocalFile* file, const uint8_t* bytes, uint32_t count) {
  return file && file->Write(bytes, count) == count ? 1 : 0;
}

// A comparing file reads its own bytes where another would write them.
std::unique_ptr<LocalFile> LocalFile::OpenForComparing(const std::string& path,
                                                       std::string* error) {
  auto file = OpenForReading(path, error);
  if (file) file->comparing_ = true;
  return file;
}

uint32_t LocalFile::Compare(const uint8_t* bytes, uint32_t count) {
  uint8_t held[4096];
  uint32_t done = 0;
  while (done < count) {
    const uint32_t want = std::min<uint32_t>(sizeof held, count - done);
    const uint32_t got = Read(held, want);
    if (firstDifference_ < 0) {
      for (uint32_t i = 0; i < want; ++i) {
        if (i >= got || held[i] != bytes[done + i]) {
          firstDifference_ = static_cast<int64_t>(compared_ + done + i);
          break;
        }
      }
    }
    done += want;
  }
  compared_ += count;
  return count;
}

}  // namespace mivo
