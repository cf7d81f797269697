/*
 * Wraps a POSIX file descriptor in an owning object and adds a few helpers that work on paths.
 * Each way of opening goes through Open, which lets only regular files pass; the factories differ
 * in their flags and in what happens to existing content. Read and Write loop until the count is
 * met, the file ends or a call fails, and leave the reason in errno. Once closed, an object holds
 * -1 as its descriptor, and later operations on it fail or do nothing.
 */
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

// Reads errno, so it has to be called before anything else can change it.
std::unique_ptr<LocalFile> Fail(const std::string& path, std::string* error) {
  if (error) *error = path + ": " + std::strerror(errno);
  return nullptr;
}

// The link case can arise only from lstat; stat and fstat describe what a link leads to.
LocalKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return LocalKind::kRegular;
  if (S_ISDIR(mode)) return LocalKind::kFolder;
  if (S_ISFIFO(mode)) return LocalKind::kPipe;
  if (S_ISSOCK(mode)) return LocalKind::kSocket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return LocalKind::kDevice;
  if (S_ISLNK(mode)) return LocalKind::kLink;
  return LocalKind::kOther;
}

}  // namespace

LocalFacts FactsOf(const std::string& path, bool followLink) {
  struct stat info {};
  const int rc = followLink ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  // Any failure, not just a missing name, gives the default facts.
  if (rc != 0) return {};
  LocalFacts facts;
  facts.kind = KindOfMode(info.st_mode);
  // 07777 keeps the set-id and sticky bits along with the permissions and drops the file type.
  facts.mode = static_cast<uint32_t>(info.st_mode & 07777);
  facts.owner = static_cast<uint32_t>(info.st_uid);
  facts.group = static_cast<uint32_t>(info.st_gid);
  facts.links = static_cast<uint64_t>(info.st_nlink);
  facts.ours = info.st_uid == ::geteuid();
  return facts;
}

LocalFile::LocalFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

LocalFile::~LocalFile() { Close(); }

// Opened without waiting: a pipe without a writer (or, for writing, without a
// reader) and a terminal would otherwise hold the open until someone came.
// Only a regular file goes on, and then in the ordinary blocking mode.
std::unique_ptr<LocalFile> LocalFile::Open(const std::string& path, int flags, std::string* error) {
  // O_NOCTTY keeps a terminal from becoming the program's controlling one, and O_CLOEXEC keeps the
  // descriptor out of programs it starts. The mode 0666, less the umask, matters only when the
  // flags create the file.
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    // Saved because the stat inside FactsOf may overwrite errno; it is put back before Fail reads
    // it.
    const int code = errno;
    // A pipe without a reader turns a writer away (ENXIO): say what it is.
    const LocalFacts facts = FactsOf(path);
    if (facts.kind != LocalKind::kMissing && facts.kind != LocalKind::kRegular) {
      if (error) *error = NotARegularFile(path, facts.kind);
      return nullptr;
    }
    errno = code;
    return Fail(path, error);
  }
  // From here the object owns the descriptor, so each early return closes it, after Fail has
  // already read errno.
  std::unique_ptr<LocalFile> file(new LocalFile(fd, path));
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Fail(path, error);
  // Asks the open descriptor, not the path, so the answer holds for the very file that was opened.
  if (!S_ISREG(info.st_mode)) {
    if (error) *error = NotARegularFile(path, KindOfMode(info.st_mode));
    return nullptr;
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return Fail(path, error);
  return file;
}

std::unique_ptr<LocalFile> LocalFile::OpenForReading(const std::string& path, std::string* error) {
  return Open(path, O_RDONLY, error);
}

// An existing file is reused rather than replaced, so it keeps its owner, mode and links.
std::unique_ptr<LocalFile> LocalFile::CreateAnew(const std::string& path, std::string* error) {
  // Emptied only once it is known to be a regular file.
  auto file = Open(path, O_WRONLY | O_CREAT, error);
  if (file && ::ftruncate(file->fd_, 0) != 0) return Fail(path, error);
  return file;
}

// Without O_CREAT a missing file is an error, and the old content stays until it is written over.
std::unique_ptr<LocalFile> LocalFile::OpenForOverwriting(const std::string& path,
                                                         std::string* error) {
  return Open(path, O_WRONLY, error);
}

bool LocalFile::Reserve(uint64_t size) {
  if (fd_ < 0) return false;
  // posix_fallocate returns its error instead of setting errno; it is copied there so that callers
  // can report it like other failures. It may lengthen the file but never shortens it.
  const int code = ::posix_fallocate(fd_, 0, static_cast<off_t>(size));
  errno = code;
  return code == 0;
}

bool LocalFile::SetSize(uint64_t size) {
  return fd_ >= 0 && ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

// O_EXCL makes an existing name an error, even a symbolic link that leads nowhere, so nothing
// already there is opened.
std::unique_ptr<LocalFile> LocalFile::CreateNew(const std::string& path, std::string* error) {
  return Open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, error);
}

uint32_t LocalFile::Read(uint8_t* buffer, uint32_t count) {
  uint32_t done = 0;
  while (fd_ >= 0 && done < count) {
    const ssize_t n = ::read(fd_, buffer + done, count - done);
    // A signal that arrives before any byte was moved is no failure; the call is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

uint32_t LocalFile::Write(const uint8_t* bytes, uint32_t count) {
  // Comes before the descriptor is written to, as a comparing file is open for reading only.
  if (comparing_) return Compare(bytes, count);
  uint32_t done = 0;
  while (fd_ >= 0 && done < count) {
    const ssize_t n = ::write(fd_, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing ends the loop too, which would otherwise never finish; callers
    // see the short count.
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
  // Cleared even when close fails, because the number may by then belong to another file; a second
  // Close, such as the destructor's, does nothing and gives true.
  fd_ = -1;
  return rc == 0;
}

void LocalFile::TakeOwnerAndMode(const LocalFacts& old) {
  if (fd_ < 0) return;
  // Root may give the file back to its owner, and an owner may keep a group
  // of theirs; otherwise the file stays this user's, as a new file is.
  if (::fchown(fd_, old.owner, old.group) != 0) {
    // An owner of -1 tells fchown to leave the owner alone and change only the group.
    const bool groupKept = ::fchown(fd_, static_cast<uid_t>(-1), old.group) == 0;
    (void)groupKept;
  }
  struct stat now {};
  // Read back from the file instead of inferred from the calls above. With owner and group both
  // kept, 04755 stays 04755; otherwise it becomes 0755. The mode is set last because changing the
  // owner can clear the set-id bits.
  const bool kept = ::fstat(fd_, &now) == 0 && now.st_uid == old.owner && now.st_gid == old.group;
  // Set-id bits on a file of another owner or group would hand out rights it never had.
  ::fchmod(fd_, static_cast<mode_t>(kept ? old.mode & 07777 : old.mode & 0777));
}

// Checks without creating or opening anything: an existing path must be a writable regular file,
// and for a missing one its folder must accept new entries.
bool CanCreateFile(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& what, int code) {
    if (error) *error = what + ": " + std::strerror(code);
    return false;
  };
  if (path.empty()) return fail(path, ENOENT);
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      if (error) *error = NotARegularFile(path, KindOfMode(info.st_mode));
      return false;
    }
    if (::access(path.c_str(), W_OK) != 0) return fail(path, errno);
    return true;
  }
  // Only a missing name leads on to the folder check; other errors, such as a folder on the way
  // that may not be searched, are reported for the path itself.
  if (errno != ENOENT) return fail(path, errno);
  const auto slash = path.find_last_of('/');
  // "a.bin" gives ".", "/a.bin" gives "/" and "x/a.bin" gives "x"; without the middle case the
  // root would come out as an empty name.
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  if (::stat(folder.c_str(), &info) != 0) return fail(folder, errno);
  if (!S_ISDIR(info.st_mode)) return fail(folder, ENOTDIR);
  // Adding a name to a folder needs both write and search permission.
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
  // mkdtemp writes the chosen name over the six X's, so it needs a writable, null-terminated copy.
  // The folder is the caller's to remove; an empty result means failure.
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
  // rename replaces an existing target in one step, but fails when the two paths lie on different
  // file systems.
  return std::rename(from.c_str(), to.c_str()) == 0;
}

std::string ProgramPath() {
  char path[4096];
  // readlink adds no terminating null, so the string is built from the returned length; a failure
  // gives an empty string.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

}  // namespace mivo
