// The file step of the aligner on Windows: read the source, align it, put the
// output in place of the destination in one move once it is written whole.
// Names are UTF-8 and opened through the wide-character calls.
#include <windows.h>

#include <cstdio>
#include <filesystem>

#include "align/aligner.h"
#include "files/win32/wide_text.h"

namespace mivo {
namespace {

using win32::Widen;

// Owns one handle, with INVALID_HANDLE_VALUE as the empty state. Close may be called early to
// learn whether it succeeded; it empties the object, so the destructor's own call then does
// nothing.
class UniqueHandle {
 public:
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  ~UniqueHandle() { Close(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool Close() {
    if (handle_ == INVALID_HANDLE_VALUE) return true;
    const BOOL ok = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return ok != 0;
  }

 private:
  HANDLE handle_;
};

// A file written beside the destination; deleted unless it was moved.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() {
    if (!path_.empty()) DeleteFileW(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Creates a new file, never an existing one, in `directory`.
  HANDLE Create(const std::wstring& directory) {
    const unsigned long long seed = GetTickCount64() ^ (GetCurrentProcessId() * 0x9E3779B9ull);
    // Each attempt changes the number in the name, so a leftover file costs one try of the 64.
    // Errors other than ERROR_FILE_EXISTS, such as a missing folder, end the search at once, since
    // another name would not help.
    for (unsigned attempt = 0; attempt < 64; ++attempt) {
      wchar_t name[64];
      std::swprintf(name, 64, L"\\.mivo-align-%lx-%llx", GetCurrentProcessId(),
                    seed + attempt * 0x9E3779B97F4A7C15ull);
      const std::wstring path = directory + name;
      HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        // Recorded only once the file has been created here, so the destructor cannot delete a
        // file that belongs to someone else.
        path_ = path;
        return handle;
      }
      if (GetLastError() != ERROR_FILE_EXISTS) return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
  }
  // Needs the handle closed first, because Create opened the file without sharing. Clearing the
  // path disarms the destructor; after a failed move it stays set and the temporary is deleted.
  bool MoveTo(const std::wstring& destination) {
    if (!MoveFileExW(path_.c_str(), destination.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return false;
    }
    path_.clear();
    return true;
  }

 private:
  std::wstring path_;
};

// Asks for one byte past the limit as proof of excess: with 4194304, 64 full chunks reach the
// limit and the next request is for 1 byte. If it arrives, AlignImage sees 4194305 bytes and
// refuses them.
bool ReadUpTo(HANDLE file, std::vector<uint8_t>& bytes, size_t limit) {
  uint8_t chunk[65536];
  bytes.clear();
  while (bytes.size() <= limit) {
    const DWORD want = static_cast<DWORD>(std::min(sizeof chunk, limit + 1 - bytes.size()));
    DWORD got = 0;
    if (!ReadFile(file, chunk, want, &got, nullptr)) return false;
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return true;
}

// A short write goes on from where it stopped; a write that moves nothing counts as a failure, or
// the loop would never end.
bool WriteAll(HANDLE file, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD moved = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
    if (!WriteFile(file, bytes.data() + done, want, &moved, nullptr) || moved == 0) return false;
    done += moved;
  }
  return true;
}

// The file behind a name: volume and file index tell two names of one file
// apart from two files, whatever the names look like.
struct FileIdentity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  DWORD attributes = 0;
  bool operator==(const FileIdentity& other) const {
    return volume == other.volume && indexHigh == other.indexHigh &&
           indexLow == other.indexLow;
  }
};

bool IdentityOf(HANDLE file, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return false;
  identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow,
              info.dwFileAttributes};
  return true;
}

// A bare name such as "prog" has no parent and gives ".". The temporary must share the
// destination's volume, because the move does not allow a copy between volumes.
std::wstring DirectoryOf(const std::wstring& path) {
  const std::wstring parent = std::filesystem::path(path).parent_path().wstring();
  return parent.empty() ? L"." : parent;
}

AlignFileResult Failed(std::string message = {}) { return {Outcome::kFailed, std::move(message)}; }

}  // namespace

AlignFileResult AlignExecutable(const std::string& sourcePath, const std::string& destPath,
                                uint32_t alignment) {
  if (alignment == 0 || alignment % 4 != 0) return Failed();
  if (destPath.empty()) return Failed();  // no destination chosen

  // Other programs may still write to the source, so the size taken below is not final and
  // ReadUpTo keeps its own limit. The handle stays open until the return, so the identity still
  // holds when the destination is compared with it.
  UniqueHandle source(CreateFileW(Widen(sourcePath).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  FileIdentity sourceId;
  LARGE_INTEGER size{};
  if (!source.valid() || !IdentityOf(source.get(), sourceId) ||
      (sourceId.attributes & FILE_ATTRIBUTE_DIRECTORY) || !GetFileSizeEx(source.get(), &size)) {
    return Failed();
  }
  if (size.QuadPart > static_cast<LONGLONG>(kMaxAlignSource)) {
    return Failed(AlignStatusMessage(AlignStatus::kTooBig));
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(size.QuadPart) + 1);
  if (!ReadUpTo(source.get(), bytes, kMaxAlignSource)) return Failed();

  const AlignedImage image = AlignImage(bytes, alignment);
  if (!image.ok()) return Failed(AlignStatusMessage(image.status));

  // The destination is judged by the file it names, not by its spelling:
  // "prog", ".\PROG" and a link to the source must not overwrite it.
  const std::wstring target = Widen(destPath);
  const DWORD targetAttributes = GetFileAttributesW(target.c_str());
  const bool targetExists = targetAttributes != INVALID_FILE_ATTRIBUTES;
  if (targetExists) {
    if (targetAttributes & FILE_ATTRIBUTE_DIRECTORY) return Failed();
    // Access 0 asks for metadata alone, so the identity can be read even while another program
    // holds the file without sharing it.
    UniqueHandle existing(CreateFileW(target.c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    FileIdentity targetId;
    if (!existing.valid() || !IdentityOf(existing.get(), targetId)) return Failed();
    if (targetId == sourceId) return Failed();
    if (targetAttributes & FILE_ATTRIBUTE_READONLY) return Failed();
  }

  // Declared before `out` and therefore destroyed after it: on a failure the handle closes first,
  // and only then can the file be deleted.
  TemporaryFile temporary;
  UniqueHandle out(temporary.Create(DirectoryOf(target)));
  if (!out.valid()) return Failed();
  // The flush puts the data on disk before the move gives it the destination's name. A failure in
  // any of these steps returns with the destination untouched.
  if (!WriteAll(out.get(), image.bytes) || !FlushFileBuffers(out.get()) || !out.Close()) {
    return Failed();
  }
  if (!temporary.MoveTo(target)) return Failed();
  return {Outcome::kComplete, {}};
}

}  // namespace mivo
