#include "files/local_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

namespace mivo {
namespace {

std::unique_ptr<LocalFile> Fail(const std::string& path, std::string* error) {
  if (error) *error = path + ": " + std::strerror(errno);
  return nullptr;
}

}  // namespace

LocalFile::LocalFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

LocalFile::~LocalFile() { Close(); }

std::unique_ptr<LocalFile> LocalFile::OpenForReading(const std::string& path,
                                                     std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(path, error);
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return Fail(path, error);
  }
  return std::unique_ptr<LocalFile>(new LocalFile(fd, path));
}

std::unique_ptr<LocalFile> LocalFile::CreateAnew(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(path, error);
  return std::unique_ptr<LocalFile>(new LocalFile(fd, path));
}

uint32_t LocalFile::Read(uint8_t* buffer, uint32_t count) {
  uint32_t done = 0;
  while (fd_ >= 0 && done < count) {
    const ssize_t n = ::read(fd_, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

uint32_t LocalFile::Write(const uint8_t* bytes, uint32_t count) {
  if (comparing_) return Compare(bytes, count);
  uint32_t done = 0;
  while (fd_ >= 0 && done < count) {
    const ssize_t n = ::write(fd_, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

int64_t LocalFile::Size() const {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) return -1;
  return info.st_size;
}

bool LocalFile::Sync() { return fd_ >= 0 && ::fsync(fd_) == 0; }

bool LocalFile::Close() {
  if (fd_ < 0) return true;
  const int rc = ::close(fd_);
  fd_ = -1;
  return rc == 0;
}

bool CanCreateFile(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& what, int code) {
    if (error) *error = what + ": " + std::strerror(code);
    return false;
  };
  if (path.empty()) return fail(path, ENOENT);
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return fail(path, EISDIR);
    if (::access(path.c_str(), W_OK) != 0) return fail(path, errno);
    return true;
  }
  if (errno != ENOENT) return fail(path, errno);
  const auto slash = path.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  if (::stat(folder.c_str(), &info) != 0) return fail(folder, errno);
  if (!S_ISDIR(info.st_mode)) return fail(folder, ENOTDIR);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return fail(folder, errno);
  return true;
}

std::filesystem::path LocalPath(const std::string& path) { return path; }

std::string Utf8Name(const std::filesystem::path& path) { return path.string(); }

std::string MakeTemporaryFolder(const std::string& prefix, std::string* error) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  const std::string pattern = (base / (prefix + "XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    if (error) *error = pattern + ": " + std::strerror(errno);
    return {};
  }
  return name.data();
}

bool MayWriteFile(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

bool MoveOver(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace mivo
