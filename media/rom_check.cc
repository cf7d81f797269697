/*
 * Reads and writes big-endian longwords, sums them with the carry fed back in, and judges a
 * Kickstart image with these. CheckRom fills every field whatever the size; an image too short for
 * a field gives 0 there.
 */
#include "media/rom_check.h"

#include <algorithm>

namespace mivo::media {

uint32_t LongwordAt(std::span<const uint8_t> bytes, size_t offset) {
  if (offset + 4 > bytes.size()) return 0;
  return static_cast<uint32_t>(bytes[offset]) << 24 |
         static_cast<uint32_t>(bytes[offset + 1]) << 16 |
         static_cast<uint32_t>(bytes[offset + 2]) << 8 | bytes[offset + 3];
}

void PutLongwordAt(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  if (offset + 4 > bytes.size()) return;
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

uint32_t EndAroundCarrySum(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  for (size_t offset = 0; offset + 4 <= bytes.size(); offset += 4) {
    const uint32_t before = sum;
    sum += LongwordAt(bytes, offset);
    // The carry out of bit 31 is added back: 0xFFFFFFFF + 2 wraps to 1 and becomes 2.
    if (sum < before) ++sum;
  }
  return sum;
}

void StoreRomChecksum(std::vector<uint8_t>& image, size_t offset) {
  PutLongwordAt(image, offset, 0);
  // A sum plus its complement is all ones without a carry. This holds when offset is a multiple of
  // 4, since the sum reads whole longwords from the start.
  PutLongwordAt(image, offset, ~EndAroundCarrySum(image));
}

RomCheck CheckRom(std::span<const uint8_t> image) {
  RomCheck check;
  check.size = image.size();
  check.sizeKnown = image.size() == kRom256Bytes || image.size() == kRom512Bytes;
  check.firstLongword = LongwordAt(image, 0);
  std::span<const uint8_t> rom = image;
  if (image.size() == kRom512Bytes && check.firstLongword == kRom256Start &&
      std::equal(image.begin(), image.begin() + kRom256Bytes, image.begin() + kRom256Bytes)) {
    check.mirrored = true;
    // Two equal halves are one 256 KiB ROM stored twice, so the checksum and the expected start
    // are those of one half.
    rom = image.first(kRom256Bytes);
  }
  const uint32_t expected = rom.size() == kRom256Bytes ? kRom256Start : kRom512Start;
  check.firstLongwordGood = check.sizeKnown && check.firstLongword == expected;
  check.checksum = EndAroundCarrySum(rom);
  check.checksumGood = check.checksum == kRomChecksumGood;
  // Version is the high word, revision the low: 0x00280044 is 40.68.
  const uint32_t versionWords = LongwordAt(image, 12);
  check.version = static_cast<uint16_t>(versionWords >> 16);
  check.revision = static_cast<uint16_t>(versionWords);
  return check;
}

}  // namespace mivo::media
