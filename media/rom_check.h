// What a Kickstart ROM image says about itself: its size, its first
// longword, its own checksum and its version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace mivo::media {

inline constexpr size_t kRom256Bytes = 262144;
inline constexpr size_t kRom512Bytes = 524288;
// The first longword of a Kickstart: a jump that tells the two sizes apart.
inline constexpr uint32_t kRom256Start = 0x11114EF9;
inline constexpr uint32_t kRom512Start = 0x11144EF9;
// The longwords of a good image, summed with end-around carry, give this.
inline constexpr uint32_t kRomChecksumGood = 0xFFFFFFFF;

struct RomCheck {
  size_t size = 0;
  bool sizeKnown = false;  // 256 or 512 KiB
  // A 256 KiB Kickstart read through a 512 KiB window appears twice; the
  // checks then run on one copy.
  bool mirrored = false;
  uint32_t firstLongword = 0;
  // The one that belongs to the size. A Kickstart replacement (AROS's, for
  // one) may start otherwise and still be a good image: only the checksum
  // tells a damaged one.
  bool firstLongwordGood = false;
  uint32_t checksum = 0;  // the end-around-carry sum of the image
  bool checksumGood = false;
  uint16_t version = 0;  // the two 16-bit words at offset 12
  uint16_t revision = 0;

  // The KiB of the Kickstart itself (256 for a mirrored one).
  size_t kib() const { return (mirrored ? size / 2 : size) / 1024; }
  bool replacement() const { return !firstLongwordGood; }
  bool good() const { return sizeKnown && checksumGood; }
};

RomCheck CheckRom(std::span<const uint8_t> image);

// The 32-bit sum of the big-endian longwords, a carry out of the top added
// back in at the bottom. Bytes past the last whole longword are not counted.
uint32_t EndAroundCarrySum(std::span<const uint8_t> bytes);

// Sets the longword at `offset` so that the image's end-around-carry sum is
// FFFFFFFF, as a Kickstart keeps it (its own checksum sits 24 bytes before
// its end).
void StoreRomChecksum(std::vector<uint8_t>& image, size_t offset);

uint32_t LongwordAt(std::span<const uint8_t> bytes, size_t offset);
void PutLongwordAt(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);

}  // namespace mivo::media
