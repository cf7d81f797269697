/*
 * Finds the companion near the running program and makes a copy of it, plain or padded by the
 * aligner. CompanionCopy ties such a copy to a temporary folder: the constructor makes the folder
 * and writes the file, the destructor removes both. Failures come back as text, with an empty
 * string for success.
 */
#include "app/companion_file.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "align/aligner.h"
#include "files/local_file.h"

namespace mivo {

namespace fs = std::filesystem;

std::string FindCompanion() {
  const fs::path folder = LocalPath(ProgramPath()).parent_path();
  for (const fs::path& candidate :
       {folder / kCompanionFile, folder / ".." / "share" / "mivo" / kCompanionFile,
        folder / ".." / "amiga" / kCompanionFile}) {
    // The error_code form reports a missing path as false instead of throwing, so the search goes
    // on.
    std::error_code error;
    if (fs::is_regular_file(candidate, error)) return Utf8Name(candidate.lexically_normal());
  }
  return {};
}

std::string WriteCompanion(const std::string& source, const std::string& to, uint32_t alignment) {
  if (alignment == 0) {
    std::error_code error;
    fs::copy_file(LocalPath(source), LocalPath(to), fs::copy_options::overwrite_existing, error);
    return error ? error.message() : std::string();
  }
  const AlignFileResult result = AlignExecutable(source, to, alignment);
  if (result.result == Outcome::kComplete) return {};
  return result.message.empty() ? "the aligner failed" : result.message;
}

CompanionCopy::CompanionCopy(const std::string& source, uint32_t alignment) {
  folder_ = MakeTemporaryFolder("mivo-companion-", &error_);
  if (folder_.empty()) return;
  const std::string file = folder_ + "/" + kCompanionFile;
  error_ = WriteCompanion(source, file, alignment);
  // Set only after a complete write, so a partial copy is never handed out.
  if (error_.empty()) file_ = file;
}

CompanionCopy::~CompanionCopy() {
  if (folder_.empty()) return;
  // A destructor must not throw, so a failed removal is dropped.
  std::error_code ignored;
  fs::remove_all(LocalPath(folder_), ignored);
}

}  // namespace mivo
