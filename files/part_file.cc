#include "files/part_file.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "files/file_texts.h"

namespace mivo {

namespace fs = std::filesystem;

namespace {

// Tries for free names beside the target when "<target>.part" is taken.
constexpr int kPartNamesTried = 100;

// What this program may take for a part file it made itself: removing
// anything else would destroy what another user or program keeps.
bool IsOwnLeftover(const LocalFacts& facts) {
  return facts.kind == LocalKind::kRegular && facts.links == 1 && facts.ours;
}

}  // namespace

bool OpenPartFile(const std::string& target, PartFile& out, std::string* error) {
  auto fail = [&](int code) {
    if (error) *error = target + ": " + std::strerror(code);
    return false;
  };
  out = PartFile{};
  out.target = target;
  if (target.empty()) return fail(ENOENT);
  std::error_code ec;
  const fs::file_status link = fs::symlink_status(LocalPath(target), ec);
  if (fs::is_symlink(link)) {
    // The file is written where the link points, as opening the link would.
    const fs::path real = fs::weakly_canonical(LocalPath(target), ec);
    if (!ec) out.target = Utf8Name(real);
  }
  const LocalFacts facts = FactsOf(out.target);
  if (facts.kind != LocalKind::kMissing) {
    if (facts.kind != LocalKind::kRegular) {
      if (error) *error = NotARegularFile(target, facts.kind);
      return false;
    }
    if (!MayWriteFile(out.target)) return fail(errno);
  }
  // A name that is taken may hold the only copy of something (the bytes of a
  // receive that failed, or the user's own file): it is never reused. The
  // new file is made with O_EXCL, so a name taken meanwhile is passed over too.
  for (int n = 1; n <= kPartNamesTried; ++n) {
    const std::string name =
        n == 1 ? out.target + kPartSuffix : fmt::format("{}.{}{}", out.target, n, kPartSuffix);
    if (FactsOf(name, false).kind != LocalKind::kMissing) {
      if (out.inTheWay.empty()) out.inTheWay = name;
      continue;
    }
    std::string why;
    out.file = LocalFile::CreateNew(name, &why);
    if (out.file) {
      out.part = name;
      return true;
    }
    if (errno != EEXIST) {
      if (error) *error = why;
      return false;
    }
    if (out.inTheWay.empty()) out.inTheWay = name;
  }
  if (error) *error = fmt::format(texts::kNoFreePartName, out.target, kPartSuffix);
  return false;
}

bool CommitPartFile(PartFile& partFile) {
  if (!partFile.file) return false;
  const LocalFacts old = FactsOf(partFile.target);
  // What became something else than a file meanwhile is not replaced either.
  if (old.kind != LocalKind::kMissing && old.kind != LocalKind::kRegular) return false;
  const bool hasLinks = old.kind == LocalKind::kRegular && old.links > 1;
  // Also with links: the part file may take the target's place after all.
  if (old.kind == LocalKind::kRegular) partFile.file->TakeOwnerAndMode(old);
  const bool stored = partFile.file->Sync();
  const bool closed = partFile.file->Close();
  partFile.file.reset();
  if (!stored || !closed) return false;
  if (hasLinks) {
    // A rename would give one name the new bytes and leave the others the
    // old: the bytes go into the file itself, once there is room for them.
    partFile.targetLinks = old.links;
    switch (WriteInPlace(partFile.part, partFile.target)) {
      case InPlace::kWritten: {
        partFile.writtenInPlace = true;
        std::error_code ec;
        fs::remove(LocalPath(partFile.part), ec);
        return true;
      }
      case InPlace::kNoRoom:
        // Writing into it could stop half-way on the full device; a rename
        // needs no room, and the other names keep the old bytes whole.
        if (!MoveOver(partFile.part, partFile.target)) return false;
        partFile.linkBroken = true;
        return true;
      case InPlace::kFailed:
        return false;
    }
    return false;
  }
  return MoveOver(partFile.part, partFile.target);
}

bool KeepPartFile(PartFile& partFile) {
  if (partFile.file) {
    partFile.file->Close();
    partFile.file.reset();
  }
  if (!IsOwnLeftover(FactsOf(partFile.part, false))) return false;
  std::error_code ec;
  const auto size = fs::file_size(LocalPath(partFile.part), ec);
  if (ec) return false;
  if (size == 0) {
    fs::remove(LocalPath(partFile.part), ec);
    return false;
  }
  return true;
}

void DiscardPartFile(PartFile& partFile) {
  if (partFile.file) {
    partFile.file->Close();
    partFile.file.reset();
  }
  if (partFile.part.empty() || !IsOwnLeftover(FactsOf(partFile.part, false))) return;
  std::error_code ec;
  fs::remove(LocalPath(partFile.part), ec);
}

}  // namespace mivo
