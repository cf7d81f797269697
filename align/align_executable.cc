// The file step of the aligner: read the source, align it, put the output in
// place of the destination in one rename once it is written whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "align/aligner.h"

namespace mivo {
namespace {

class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Close(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // False when closing reports that written data was lost.
  bool Close() {
    if (fd_ < 0) return true;
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
  }

 private:
  int fd_;
};

// A file written beside the destination; removed unless it was renamed.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Creates a new file, never an existing one, in `directory`.
  int Create(const std::string& directory) {
    const auto seed = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    for (unsigned attempt = 0; attempt < 64; ++attempt) {
      char name[64];
      std::snprintf(name, sizeof name, "/.mivo-align-%d-%llx", static_cast<int>(::getpid()),
                    seed + attempt * 0x9E3779B97F4A7C15ull);
      const std::string path = directory + name;
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        path_ = path;
        return fd;
      }
      if (errno != EEXIST) return -1;
    }
    return -1;
  }
  bool RenameTo(const std::string& destination) {
    if (::rename(path_.c_str(), destination.c_str()) != 0) return false;
    path_.clear();
    return true;
  }

 private:
  std::string path_;
};

// Reads to the end, but never more than `limit` + 1 bytes, so that a file
// which grew past the limit since its size was taken still shows.
bool ReadUpTo(int fd, std::vector<uint8_t>& bytes, size_t limit) {
  uint8_t chunk[65536];
  bytes.clear();
  while (bytes.size() <= limit) {
    const size_t want = std::min(sizeof chunk, limit + 1 - bytes.size());
    const ssize_t n = ::read(fd, chunk, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return true;
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A destination that is a symbolic link keeps the link: its target is replaced.
std::string ResolveDestination(const std::string& destPath) {
  struct stat link {};
  if (::lstat(destPath.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return destPath;
  char* resolved = ::realpath(destPath.c_str(), nullptr);
  if (!resolved) return destPath;  // a dangling link is replaced by the file
  std::string target(resolved);
  std::free(resolved);
  return target;
}

std::string DirectoryOf(const std::string& path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

AlignFileResult Failed(std::string message = {}) { return {Outcome::kFailed, std::move(message)}; }

}  // namespace

AlignFileResult AlignExecutable(const std::string& sourcePath, const std::string& destPath,
                                uint32_t alignment) {
  if (alignment == 0 || alignment % 4 != 0) return Failed();
  if (destPath.empty()) return Failed();  // no destination chosen

  // Opened without waiting, so that a pipe without a writer cannot hold it.
  UniqueFd source(::open(sourcePath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat sourceInfo {};
  if (!source.valid() || ::fstat(source.get(), &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode)) {
    return Failed();
  }
  const int status = ::fcntl(source.get(), F_GETFL);
  if (status < 0 || ::fcntl(source.get(), F_SETFL, status & ~O_NONBLOCK) != 0) return Failed();
  if (sourceInfo.st_size > static_cast<off_t>(kMaxAlignSource)) {
    return Failed(AlignStatusMessage(AlignStatus::kTooBig));
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(sourceInfo.st_size) + 1);
  if (!ReadUpTo(source.get(), bytes, kMaxAlignSource)) return Failed();

  const AlignedImage image = AlignImage(bytes, alignment);
  if (!image.ok()) return Failed(AlignStatusMessage(image.status));

  // The destination is judged by what it is, not by its name: another path
  // to the source (a link, "./", a second mount) must not overwrite it.
  const std::string target = ResolveDestination(destPath);
  struct stat targetInfo {};
  const bool targetExists = ::stat(target.c_str(), &targetInfo) == 0;
  if (targetExists) {
    if (targetInfo.st_dev == sourceInfo.st_dev && targetInfo.st_ino == sourceInfo.st_ino) {
      return Failed();
    }
    // A device, a folder or a pipe cannot be replaced by a file.
    if (!S_ISREG(targetInfo.st_mode)) return Failed();
  }

  TemporaryFile temporary;
  UniqueFd out(temporary.Create(DirectoryOf(target)));
  if (!out.valid()) return Failed();
  // The replacement keeps the permissions, not set-id bits it has no right to.
  if (targetExists && ::fchmod(out.get(), targetInfo.st_mode & 0777) != 0) return Failed();
  if (!WriteAll(out.get(), image.bytes) || ::fsync(out.get()) != 0 || !out.Close()) {
    return Failed();
  }
  if (!temporary.RenameTo(target)) return Failed();
  return {Outcome::kComplete, {}};
}

}  // namespace mivo
