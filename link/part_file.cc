#include "link/part_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace mivo {

namespace fs = std::filesystem;

bool OpenPartFile(const std::string& target, PartFile& out, std::string* error) {
  auto fail = [&](int code) {
    if (error) *error = target + ": " + std::strerror(code);
    return false;
  };
  out = PartFile{};
  out.target = target;
  std::error_code ec;
  const fs::file_status link = fs::symlink_status(LocalPath(target), ec);
  if (fs::is_symlink(link)) {
    // The file is written where the link points, as opening the link would.
    const fs::path real = fs::weakly_canonical(LocalPath(target), ec);
    if (!ec) out.target = Utf8Name(real);
  }
  const fs::file_status status = fs::status(LocalPath(out.target), ec);
  if (fs::exists(status)) {
    if (fs::is_directory(status)) return fail(EISDIR);
    if (!MayWriteFile(out.target)) return fail(errno);
  }
  out.part = out.target + kPartSuffix;
  // A stale part file goes first; were it a link, creating anew would write through it.
  fs::remove(LocalPath(out.part), ec);
  out.file = LocalFile::CreateAnew(out.part, error);
  return out.file != nullptr;
}

bool CommitPartFile(PartFile& partFile) {
  if (!partFile.file) return false;
  const bool stored = partFile.file->Sync();
  const bool closed = partFile.file->Close();
  partFile.file.reset();
  if (!stored || !closed) return false;
  std::error_code ec;
  const fs::file_status old = fs::status(LocalPath(partFile.target), ec);
  if (!ec && fs::exists(old)) {
    fs::permissions(LocalPath(partFile.part), old.permissions(), ec);  // the file keeps its old mode
  }
  return MoveOver(partFile.part, partFile.target);
}

bool KeepPartFile(PartFile& partFile) {
  if (partFile.file) {
    partFile.file->Close();
    partFile.file.reset();
  }
  std::error_code ec;
  const auto size = fs::file_size(LocalPath(partFile.part), ec);
  if (ec) return false;
  if (size == 0) {
    fs::remove(LocalPath(partFile.part), ec);
    return false;
  }
  return true;
}

}  // namespace mivo
