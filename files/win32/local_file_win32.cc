// Local files on Windows: the C runtime's wide-character calls, so that a name
// outside the ANSI code page opens the file it names; binary mode throughout.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "files/local_file.h"
#include "files/win32/wide_text.h"

namespace mivo {
namespace {

using win32::Widen;

std::unique_ptr<LocalFile> Fail(const std::string& path, std::string* error) {
  if (error) *error = path + ": " + std::strerror(errno);
  return nullptr;
}

LocalKind KindOfType(DWORD type) {
  switch (type) {
    case FILE_TYPE_DISK:
      return LocalKind::kRegular;
    case FILE_TYPE_CHAR:
      return LocalKind::kDevice;
    case FILE_TYPE_PIPE:
      return LocalKind::kPipe;
    default:
      return LocalKind::kOther;
  }
}

// The folder's short (8.3) name when its long one holds characters outside
// ASCII, such as a user name under C:\Users: the callers of a temporary
// folder (the simulated Amiga) may hand it to narrow-string file calls.
std::string AsciiSpelling(const std::wstring& folder) {
  const bool ascii = std::all_of(folder.begin(), folder.end(), [](wchar_t c) { return c < 0x80; });
  if (!ascii) {
    wchar_t shortName[MAX_PATH + 1] = {};
    const DWORD length = GetShortPathNameW(folder.c_str(), shortName, MAX_PATH + 1);
    if (length > 0 && length <= MAX_PATH) return win32::Narrow(shortName);
  }
  return win32::Narrow(folder);
}

}  // namespace

LocalFacts FactsOf(const std::string& path, bool followLink) {
  const std::wstring wide = Widen(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  LocalFacts facts;
  facts.mode = 0666;
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (!followLink && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      facts.kind = LocalKind::kLink;
      return facts;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      facts.kind = LocalKind::kFolder;
      return facts;
    }
    facts.kind = LocalKind::kRegular;
    if (attributes & FILE_ATTRIBUTE_READONLY) facts.mode = 0444;
  }
  // A device such as NUL or COM1 may look like a file by its attributes, or
  // have none: its handle tells what it is. Opened to ask only, no access.
  HANDLE handle =
      CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return facts;
  facts.kind = KindOfType(GetFileType(handle));
  BY_HANDLE_FILE_INFORMATION info{};
  if (facts.kind == LocalKind::kRegular && GetFileInformationByHandle(handle, &info)) {
    facts.links = info.nNumberOfLinks;
  }
  CloseHandle(handle);
  return facts;
}

LocalFile::LocalFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

LocalFile::~LocalFile() { Close(); }

// Only a disk file goes on: NUL, COM1 or a pipe would swallow the bytes or
// hold the transfer.
std::unique_ptr<LocalFile> LocalFile::Open(const std::string& path, int flags, std::string* error) {
  const LocalFacts facts = FactsOf(path);
  if (facts.kind == LocalKind::kFolder) {
    if (error) *error = NotARegularFile(path, facts.kind);
    return nullptr;
  }
  const int fd =
      _wopen(Widen(path).c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd < 0) return Fail(path, error);
  const DWORD type = GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
  if (type != FILE_TYPE_DISK) {
    _close(fd);
    if (error) *error = NotARegularFile(path, KindOfType(type));
    return nullptr;
  }
  return std::unique_ptr<LocalFile>(new LocalFile(fd, path));
}

std::unique_ptr<LocalFile> LocalFile::OpenForReading(const std::string& path, std::string* error) {
  return Open(path, _O_RDONLY, error);
}

std::unique_ptr<LocalFile> LocalFile::CreateAnew(const std::string& path, std::string* error) {
  return Open(path, _O_WRONLY | _O_CREAT | _O_TRUNC, error);
}

std::unique_ptr<LocalFile> LocalFile::OpenForOverwriting(const std::string& path,
                                                         std::string* error) {
  return Open(path, _O_WRONLY, error);
}

// The allocation of the file's clusters, its end of file unchanged. Where
// the file system takes no allocation (Wine's, some network drives), the
// free space of its volume must hold the bytes instead.
bool LocalFile::Reserve(uint64_t size) {
  if (fd_ < 0) return false;
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
  if (SetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd_)), FileAllocationInfo,
                                 &allocation, sizeof allocation)) {
    return true;
  }
  if (GetLastError() != ERROR_DISK_FULL) {
    const int64_t now = Size();
    const std::wstring folder = std::filesystem::path(Widen(path_)).parent_path().wstring();
    ULARGE_INTEGER free{};
    if (now >= 0 &&
        GetDiskFreeSpaceExW(folder.empty() ? L"." : folder.c_str(), &free, nullptr, nullptr) &&
        free.QuadPart + static_cast<uint64_t>(now) >= size) {
      return true;
    }
  }
  errno = ENOSPC;
  return false;
}

bool LocalFile::SetSize(uint64_t size) {
  return fd_ >= 0 && _chsize_s(fd_, static_cast<__int64>(size)) == 0;
}

std::unique_ptr<LocalFile> LocalFile::CreateNew(const std::string& path, std::string* error) {
  return Open(path, _O_WRONLY | _O_CREAT | _O_EXCL, error);
}

uint32_t LocalFile::Read(uint8_t* buffer, uint32_t count) {
  uint32_t done = 0;
  while (fd_ >= 0 && done < count) {
    const int n = _read(fd_, buffer + done, count - done);
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

uint32_t LocalFile::Write(const uint8_t* bytes, uint32_t count) {
  if (comparing_) return Compare(bytes, count);
  uint32_t done = 0;
  while (fd_ >= 0 && done < count) {
    const int n = _write(fd_, bytes + done, count - done);
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

int64_t LocalFile::Size() const {
  struct _stat64 info {};
  if (fd_ < 0 || _fstat64(fd_, &info) != 0) return -1;
  return info.st_size;
}

bool LocalFile::Sync() { return fd_ >= 0 && _commit(fd_) == 0; }

bool LocalFile::Close() {
  if (fd_ < 0) return true;
  const int rc = _close(fd_);
  fd_ = -1;
  return rc == 0;
}

// A file here has no owner to keep, and a read-only one is refused before a
// transfer starts: its replacement keeps what a new file has.
void LocalFile::TakeOwnerAndMode(const LocalFacts&) {}

bool CanCreateFile(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& what, int code) {
    if (error) *error = what + ": " + std::strerror(code);
    return false;
  };
  if (path.empty()) return fail(path, ENOENT);
  const LocalFacts facts = FactsOf(path);
  if (facts.kind != LocalKind::kMissing) {
    if (facts.kind != LocalKind::kRegular) {
      if (error) *error = NotARegularFile(path, facts.kind);
      return false;
    }
    if ((facts.mode & 0222) == 0) return fail(path, EACCES);
    return true;
  }
  const auto slash = path.find_last_of("/\\");
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  if (folder.size() > 1 && folder.back() != ':') folder.pop_back();  // "C:\" stays a root
  const DWORD folderAttributes = GetFileAttributesW(Widen(folder).c_str());
  if (folderAttributes == INVALID_FILE_ATTRIBUTES) return fail(folder, ENOENT);
  if (!(folderAttributes & FILE_ATTRIBUTE_DIRECTORY)) return fail(folder, ENOTDIR);
  return true;
}

std::filesystem::path LocalPath(const std::string& path) {
  return std::filesystem::path(Widen(path));
}

std::string Utf8Name(const std::filesystem::path& path) { return win32::Narrow(path.wstring()); }

std::string MakeTemporaryFolder(const std::string& prefix, std::string* error) {
  wchar_t base[MAX_PATH + 1] = {};
  if (GetTempPathW(MAX_PATH + 1, base) == 0) {
    if (error) *error = "no temporary folder";
    return {};
  }
  const std::wstring widePrefix = win32::Widen(prefix);
  for (unsigned attempt = 0; attempt < 64; ++attempt) {
    wchar_t suffix[32];
    std::swprintf(suffix, 32, L"%lx%x", GetCurrentProcessId(), GetTickCount() + attempt * 7919);
    const std::wstring folder = std::wstring(base) + widePrefix + suffix;
    if (CreateDirectoryW(folder.c_str(), nullptr)) return AsciiSpelling(folder);
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  if (error) *error = win32::Narrow(base) + ": cannot make a folder there";
  return {};
}

bool MayWriteFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY)) {
    errno = EACCES;
    return false;
  }
  return true;
}

bool MoveOver(const std::string& from, const std::string& to) {
  return MoveFileExW(Widen(from).c_str(), Widen(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

std::string ProgramPath() {
  wchar_t path[32768];
  const DWORD length = GetModuleFileNameW(nullptr, path, 32768);
  return length > 0 && length < 32768 ? win32::Narrow(std::wstring(path, length)) : std::string();
}

}  // namespace mivo
