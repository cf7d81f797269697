/*
 * Copies one local file into another, either emptied first or overwritten in place, and holds the
 * comparing mode of LocalFile. Both copies go through CopyBytes and report success only once the
 * byte count matches the source's size and Sync and Close have succeeded. The in-place copy
 * reserves its room first, so that a full disk can show while the old content is still whole. A
 * comparing file accepts the same writes but checks them against its own bytes.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/file_texts.h"
#include "files/local_file.h"

namespace mivo {

// Regular and missing files have no case here and would come out as "a special file", so callers
// sort those out first.
const char* KindText(LocalKind kind) {
  switch (kind) {
    case LocalKind::kFolder:
      return texts::kKindFolder;
    case LocalKind::kPipe:
      return texts::kKindPipe;
    case LocalKind::kSocket:
      return texts::kKindSocket;
    case LocalKind::kDevice:
      return texts::kKindDevice;
    case LocalKind::kLink:
      return texts::kKindLink;
    default:
      return texts::kKindOther;
  }
}

std::string NotARegularFile(const std::string& path, LocalKind kind) {
  return path + ": " + KindText(kind) + texts::kNotARegularFile;
}

namespace {

// Every byte of `source` into `target`: the count copied, or -1 with the
// reason in `error` when a write fails.
int64_t CopyBytes(LocalFile& source, LocalFile& target, const std::string& to, std::string* error) {
  int64_t copied = 0;
  uint8_t chunk[65536];
  for (;;) {
    // Read gives 0 at the end of the file and on a read error alike; the callers tell the two
    // apart by comparing the count with the size.
    const uint32_t n = source.Read(chunk, sizeof chunk);
    if (n == 0) return copied;
    if (target.Write(chunk, n) != n) {
      if (error) *error = to + ": " + std::strerror(errno);
      return -1;
    }
    copied += n;
  }
}

}  // namespace

bool CopyInto(const std::string& from, const std::string& to, std::string* error) {
  // The source comes first: if it cannot be opened, the target is neither created nor emptied.
  auto source = LocalFile::OpenForReading(from, error);
  if (!source) return false;
  auto target = LocalFile::CreateAnew(to, error);
  if (!target) return false;
  const int64_t size = source->Size();
  const int64_t copied = CopyBytes(*source, *target, to, error);
  if (copied < 0) return false;
  // Also catches a size that could not be read (-1) and a source that shrank during the copy.
  if (copied != size) {
    if (error) *error = from + ": " + std::strerror(EIO);
    return false;
  }
  // Closed here rather than by the destructor, which would lose a failure to close.
  if (!target->Sync() || !target->Close()) {
    if (error) *error = to + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

InPlace WriteInPlace(const std::string& from, const std::string& to, std::string* error) {
  auto source = LocalFile::OpenForReading(from, error);
  if (!source) return InPlace::kFailed;
  auto target = LocalFile::OpenForOverwriting(to, error);
  if (!target) return InPlace::kFailed;
  const int64_t size = source->Size();
  const int64_t before = target->Size();
  if (size < 0 || before < 0) {
    if (error) *error = to + ": " + std::strerror(EIO);
    return InPlace::kFailed;
  }
  // An empty source skips this, since posix_fallocate refuses a length of 0.
  if (size > 0 && !target->Reserve(static_cast<uint64_t>(size))) {
    if (error) *error = to + ": " + std::strerror(errno);
    target->SetSize(static_cast<uint64_t>(before));  // a reservation may have grown it
    return InPlace::kNoRoom;
  }
  const int64_t copied = CopyBytes(*source, *target, to, error);
  if (copied < 0) return InPlace::kFailed;
  // SetSize cuts off the rest of a longer old file: 100 bytes written over 300 leave 200 to drop.
  // Sync has to precede Close, which gives up the descriptor.
  if (copied != size || !target->SetSize(static_cast<uint64_t>(size)) || !target->Sync() ||
      !target->Close()) {
    if (error) *error = to + ": " + std::strerror(errno ? errno : EIO);
    return InPlace::kFailed;
  }
  return InPlace::kWritten;
}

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
    // Only the first difference is kept, as an offset in the whole file: byte 10 of a call made
    // after 4096 compared bytes gives 4106. A file that ends early differs at its first missing
    // byte.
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
