// The file step of the aligner: read the source, align it, and put the output
// in place of the destination through a part file beside it, the way a
// received file takes its place: whole, or not at all.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "align/align_texts.h"
#include "align/aligner.h"
#include "files/file_texts.h"
#include "files/local_file.h"
#include "files/part_file.h"

namespace mivo {
namespace {

// Reads to the end, but never more than `limit` + 1 bytes, so that a file
// which grew past the limit since its size was taken still shows.
void ReadUpTo(LocalFile& file, std::vector<uint8_t>& bytes, size_t limit) {
  uint8_t chunk[65536];
  bytes.clear();
  while (bytes.size() <= limit) {
    const size_t want = std::min(sizeof chunk, limit + 1 - bytes.size());
    const uint32_t got = file.Read(chunk, static_cast<uint32_t>(want));
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
}

bool WriteAll(LocalFile& file, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const uint32_t want = static_cast<uint32_t>(std::min<size_t>(bytes.size() - done, 1 << 20));
    const uint32_t moved = file.Write(bytes.data() + done, want);
    if (moved == 0) return false;
    done += moved;
  }
  return true;
}

// Another name of the source (a hard or symbolic link, "./", another
// spelling) is no destination: writing it would destroy the input.
bool NamesTheSource(const std::string& sourcePath, const std::string& destPath) {
  std::error_code ec;
  return std::filesystem::equivalent(LocalPath(sourcePath), LocalPath(destPath), ec) && !ec;
}

AlignFileResult Failed(std::string message = {}) { return {Outcome::kFailed, std::move(message)}; }

AlignFileResult Unusable(const std::string& destPath, const std::string& why) {
  return {Outcome::kLocalFile, UnusableDestinationMessage(destPath, why)};
}

// A part file's error without the name it starts with.
std::string ReasonOf(const std::string& error, const PartFile& part, const std::string& destPath) {
  for (const std::string& name : {part.part, part.target, destPath + kPartSuffix, destPath}) {
    if (!name.empty() && error.rfind(name + ": ", 0) == 0) return error.substr(name.size() + 2);
  }
  return error;
}

}  // namespace

AlignFileResult AlignExecutable(const std::string& sourcePath, const std::string& destPath,
                                uint32_t alignment) {
  if (alignment == 0 || alignment % 4 != 0) return Failed();
  if (destPath.empty()) return Failed();  // no destination chosen

  // Regular files only, opened without waiting on a pipe without a writer.
  const std::unique_ptr<LocalFile> source = LocalFile::OpenForReading(sourcePath);
  if (!source) return Failed();
  const int64_t size = source->Size();
  if (size < 0) return Failed();
  if (size > static_cast<int64_t>(kMaxAlignSource)) {
    return Failed(AlignStatusMessage(AlignStatus::kTooBig));
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(size) + 1);
  ReadUpTo(*source, bytes, kMaxAlignSource);

  const AlignedImage image = AlignImage(bytes, alignment);
  if (!image.ok()) return Failed(AlignStatusMessage(image.status));

  if (NamesTheSource(sourcePath, destPath)) return Unusable(destPath, texts::kAlignDestIsSource);
  // A device, a folder or a pipe cannot be replaced by a file.
  const LocalFacts target = FactsOf(destPath);
  if (target.kind != LocalKind::kMissing && target.kind != LocalKind::kRegular) {
    return Unusable(destPath, std::string(KindText(target.kind)) + texts::kNotARegularFile);
  }
  PartFile part;
  std::string error;
  if (!OpenPartFile(destPath, part, &error))
    return Unusable(destPath, ReasonOf(error, part, destPath));
  if (!WriteAll(*part.file, image.bytes) || !CommitPartFile(part)) {
    DiscardPartFile(part);
    return Failed();
  }
  return {Outcome::kComplete, {}};
}

}  // namespace mivo
