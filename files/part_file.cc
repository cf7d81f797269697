#include "files/part_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "files/file_texts.h"

namespace mivo {

namespace fs = std::filesystem;

namespace {

// What this program may take for its own part file of an earlier receive:
// removing anything else would destroy what another user or program keeps.
bool IsOwnLeftover(const LocalFacts& facts) {
  return facts.kind == LocalKind::kRegular && facts.links == 1 && facts.ours;
}

std::string InTheWay(const std::string& part, const LocalFacts& facts) {
  const char* what = facts.kind != LocalKind::kRegular ? KindText(facts.kind)
                     : !facts.ours                     ? texts::kPartOfAnotherUser
                                                       : texts::kPartWithLinks;
  return fmt::format(texts::kPartInTheWay, part, what);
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
  out.part = out.target + kPartSuffix;
  const LocalFacts left = FactsOf(out.part, false);
  if (left.kind != LocalKind::kMissing) {
    if (!IsOwnLeftover(left)) {
      if (error) *error = InTheWay(out.part, left);
      return false;
    }
    fs::remove(LocalPath(out.part), ec);
  }
  out.file = LocalFile::CreateNew(out.part, error);
  return out.file != nullptr;
}

bool CommitPartFile(PartFile& partFile) {
  if (!partFile.file) return false;
  const LocalFacts old = FactsOf(partFile.target);
  // What became something else than a file meanwhile is not replaced either.
  if (old.kind != LocalKind::kMissing && old.kind != LocalKind::kRegular) return false;
  const bool hasLinks = old.kind == LocalKind::kRegular && old.links > 1;
  if (old.kind == LocalKind::kRegular && !hasLinks) partFile.file->TakeOwnerAndMode(old);
  const bool stored = partFile.file->Sync();
  const bool closed = partFile.file->Close();
  partFile.file.reset();
  if (!stored || !closed) return false;
  if (hasLinks) {
    // A rename would give one name the new bytes and leave the others the old.
    if (!CopyInto(partFile.part, partFile.target)) return false;
    partFile.writtenInPlace = true;
    partFile.targetLinks = old.links;
    std::error_code ec;
    fs::remove(LocalPath(partFile.part), ec);
    return true;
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
