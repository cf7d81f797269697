#include "align/aligner.h"

#include <new>
#include <stdexcept>

#include "align/align_texts.h"

namespace mivo {
namespace {

uint32_t Load32(const std::vector<uint8_t>& bytes, uint64_t at) {
  return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 |
         uint32_t{bytes[at + 3]};
}

void Store32(std::vector<uint8_t>& bytes, uint64_t at, uint32_t value) {
  bytes[at] = static_cast<uint8_t>(value >> 24);
  bytes[at + 1] = static_cast<uint8_t>(value >> 16);
  bytes[at + 2] = static_cast<uint8_t>(value >> 8);
  bytes[at + 3] = static_cast<uint8_t>(value);
}

AlignedImage Refuse(AlignStatus status) {
  AlignedImage image;
  image.status = status;
  return image;
}

}  // namespace

AlignedImage AlignImage(const std::vector<uint8_t>& source, uint32_t alignment) {
  if (alignment == 0) return Refuse(AlignStatus::kAlignmentZero);
  if (alignment % 4 != 0) return Refuse(AlignStatus::kAlignmentNotMultipleOf4);
  if (source.size() > kMaxAlignSource) return Refuse(AlignStatus::kTooBig);

  // All offsets in 64 bits: a table size read from the file must not wrap
  // them back into the buffer.
  const uint64_t length = source.size();
  if (length < 4 || Load32(source, 0) != kHunkHeader) return Refuse(AlignStatus::kNotAmigaObject);
  const AlignedImage invalid = Refuse(AlignStatus::kNotValidExecutable);
  // A hunk file is made of longwords; a ragged length would leave padding the
  // hunk size cannot cover.
  if (length % 4 != 0 || length < 24) return invalid;
  if (Load32(source, 4) != 0) return invalid;  // resident libraries: loads nowhere

  // The size table must hold exactly T entries, hunks 0 to T - 1, or the
  // first hunk does not stand where the offsets below put it.
  const uint64_t tableSize = Load32(source, 8);
  const uint64_t typeAt = 20 + 4 * tableSize;
  const uint64_t start = typeAt + 8;
  if (tableSize == 0 || start > length) return invalid;
  if (Load32(source, 12) != 0 || Load32(source, 16) != tableSize - 1) return invalid;
  for (uint64_t entry = 0; entry < tableSize; ++entry) {
    // Both flags set means an extra attribute longword follows the entry,
    // which shifts everything after it.
    if ((Load32(source, 20 + 4 * entry) & kHunkMemoryFlags) == kHunkMemoryFlags) return invalid;
  }

  const uint32_t type = Load32(source, typeAt) & kHunkSizeMask;
  if (type != kHunkCode && type != kHunkData) return invalid;  // only these carry data here
  const uint32_t entry0 = Load32(source, 20);
  const uint32_t dataLongwords = entry0 & kHunkSizeMask;
  // With a hunk shorter than its allocation the padding would land inside
  // the blocks that follow the data.
  if (Load32(source, typeAt + 4) != dataLongwords) return invalid;
  const uint64_t end = start + 4 * uint64_t{dataLongwords};
  if (end > length) return invalid;

  // A length that is already a multiple still gets a whole alignment more.
  const uint64_t pad = (length / alignment + 1) * alignment - length;
  // The output is at most max(alignment, length + alignment) bytes, so the
  // new size fits the 30 bits of a size field.
  const uint32_t newSize = static_cast<uint32_t>(dataLongwords + pad / 4);

  AlignedImage image;
  try {
    image.bytes.reserve(length + pad);
  } catch (const std::bad_alloc&) {
    return Refuse(AlignStatus::kNoMemory);
  } catch (const std::length_error&) {
    return Refuse(AlignStatus::kNoMemory);
  }
  const auto split = source.begin() + static_cast<std::ptrdiff_t>(end);
  image.bytes.insert(image.bytes.end(), source.begin(), split);
  image.bytes.insert(image.bytes.end(), pad, 0);
  image.bytes.insert(image.bytes.end(), split, source.end());
  // Entry 0 keeps the memory the hunk must load into.
  Store32(image.bytes, 20, newSize | (entry0 & kHunkMemoryFlags));
  Store32(image.bytes, typeAt + 4, newSize);
  return image;
}

const char* AlignStatusMessage(AlignStatus status) {
  switch (status) {
    case AlignStatus::kTooBig:
      return texts::kTooBigFile;
    case AlignStatus::kNotAmigaObject:
      return texts::kNotAmigaObject;
    case AlignStatus::kNotValidExecutable:
      return texts::kNotValidExecutable;
    case AlignStatus::kDone:
    case AlignStatus::kAlignmentZero:
    case AlignStatus::kAlignmentNotMultipleOf4:
    case AlignStatus::kNoMemory:
      break;
  }
  return "";
}

std::string UnusableDestinationMessage(const std::string& path, const std::string& what) {
  return std::string(texts::kAlignDestination) + path + texts::kAlignCannotBeWritten + what;
}

}  // namespace mivo
