#include "mount/amiga_fs_records.h"

namespace mivo::mount {

std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > start) parts.push_back(path.substr(start, end - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

// Copies every byte of `from` into `to` from the start; false on a failure.
bool CopyBytes(int from, int to) {
  char chunk[65536];
  off_t at = 0;
  for (;;) {
    const ssize_t got = pread(from, chunk, sizeof chunk, at);
    if (got < 0) return false;
    if (got == 0) return ftruncate(to, at) == 0;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = pwrite(to, chunk + done, static_cast<size_t>(got - done), at + done);
      if (put <= 0) return false;
      done += put;
    }
    at += got;
  }
}

uint64_t SizeOf(int fd) {
  struct stat st {};
  return fd >= 0 && fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

const Image* ImageNamed(const std::string& name) {
  for (const Image& image : kImages) {
    if (name == image.name) return &image;
  }
  return nullptr;
}

bool IsImageName(const std::string& latin1) {
  return std::any_of(std::begin(kImages), std::end(kImages),
                     [&](const Image& image) { return SameAmigaName(latin1, image.name); });
}

// What a name is found by: its folded spelling without the spaces at its end,
// which no listing can tell from the padding after a name.
std::string NameKey(const std::string& latin1) {
  const size_t end = latin1.find_last_not_of(' ');
  return FoldAmigaCase(latin1.substr(0, end == std::string::npos ? 0 : end + 1));
}

// The key of an entry of the folder `folderKey` ("" the top, whose entries
// are volumes).
std::string ChildKey(const std::string& folderKey, const std::string& latin1) {
  if (folderKey.empty()) return NameKey(latin1) + ":";
  return folderKey + (folderKey.back() == ':' ? "" : "/") + NameKey(latin1);
}

std::string ParentKey(const std::string& key) {
  if (key.empty() || key.back() == ':') return "";
  const size_t slash = key.find_last_of('/');
  if (slash != std::string::npos) return key.substr(0, slash);
  const size_t colon = key.find(':');
  return colon == std::string::npos ? "" : key.substr(0, colon + 1);
}

int ErrorOf(Outcome result, int refused) {
  switch (result) {
    case Outcome::kComplete:
      return 0;
    case Outcome::kRefused:
      return refused;
    case Outcome::kCancelled:
      return -EINTR;
    default:
      return -EIO;
  }
}

}  // namespace mivo::mount
