/*
 * Reads an ADF image's boot and root blocks into an AdfCheck and writes the matching checksums.
 * CheckAdf goes from the front of the image to the root block and stops where the data ends,
 * leaving later fields at their defaults.
 */
#include "media/adf_check.h"

#include "media/rom_check.h"
#include "names/amiga_names.h"

namespace mivo::media {
namespace {

constexpr size_t kRootOffset = kRootBlock * kAdfBlockBytes;
constexpr uint32_t kTrackBytes = 11264;
constexpr uint32_t kSideBytes = kTrackBytes / 2;

// Amiga names are Latin-1; anything that is not a printable character shows as '?'.
std::string Latin1ToUtf8(std::span<const uint8_t> name) {
  std::string latin1;
  for (const uint8_t c : name) latin1 += IsControlCharacter(c) ? '?' : static_cast<char>(c);
  return AmigaToUtf8(latin1);
}

}  // namespace

uint32_t WrappingSum(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  // One to three bytes left over at the end are not summed.
  for (size_t offset = 0; offset + 4 <= bytes.size(); offset += 4) sum += LongwordAt(bytes, offset);
  return sum;
}

AdfCheck CheckAdf(std::span<const uint8_t> image) {
  AdfCheck check;
  check.size = image.size();
  check.sizeGood = image.size() == kAdfBytes;
  check.dos = image.size() >= 4 && image[0] == 'D' && image[1] == 'O' && image[2] == 'S';
  if (!check.dos) return check;
  check.flags = image[3];
  if (image.size() >= kBootBlockBytes) {
    check.bootChecksumGood = EndAroundCarrySum(image.first(kBootBlockBytes)) == 0xFFFFFFFF;
  }
  // 880 * 512 is 450560, so an image needs at least 451072 bytes for its root block to be read.
  if (image.size() < kRootOffset + kAdfBlockBytes) return check;
  const auto root = image.subspan(kRootOffset, kAdfBlockBytes);
  check.rootPresent = true;
  check.rootType = LongwordAt(root, 0);
  check.rootSecondaryType = LongwordAt(root, kRootSecondaryTypeOffset);
  check.rootChecksumGood = WrappingSum(root) == 0;
  size_t length = root[kRootNameOffset];
  // Besides limiting the name, this keeps subspan inside the 512-byte block: a length byte of 200
  // would reach past its end.
  if (length > kLongestVolumeName) length = kLongestVolumeName;
  check.volumeName = Latin1ToUtf8(root.subspan(kRootNameOffset + 1, length));
  return check;
}

void StoreBootChecksum(std::vector<uint8_t>& image) {
  if (image.size() < kBootBlockBytes) return;
  // The field is zeroed first so that the old checksum does not count in the new sum.
  PutLongwordAt(image, kBootChecksumOffset, 0);
  const auto boot = std::span<const uint8_t>(image).first(kBootBlockBytes);
  PutLongwordAt(image, kBootChecksumOffset, ~EndAroundCarrySum(boot));
}

void StoreRootChecksum(std::vector<uint8_t>& image) {
  if (image.size() < kRootOffset + kAdfBlockBytes) return;
  PutLongwordAt(image, kRootOffset + kRootChecksumOffset, 0);
  const auto root = std::span<const uint8_t>(image).subspan(kRootOffset, kAdfBlockBytes);
  // The negated sum brings the block's total to 0: a sum of 0x10 stores 0xFFFFFFF0.
  PutLongwordAt(image, kRootOffset + kRootChecksumOffset, 0u - WrappingSum(root));
}

// Offset 17000 gives track 1 with 5736 left over, which is past 5632 and so side 1.
FloppyPlace PlaceOf(uint64_t offset) {
  return {static_cast<uint32_t>(offset / kTrackBytes),
          static_cast<uint32_t>(offset % kTrackBytes / kSideBytes)};
}

}  // namespace mivo::media
