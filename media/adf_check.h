// What an ADF floppy image says about itself: its boot block, its root block
// and the volume name, or that it is not a DOS disk at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mivo::media {

inline constexpr size_t kAdfBytes = 901120;  // 80 cylinders, 2 sides, 11 sectors of 512 bytes
inline constexpr size_t kAdfBlockBytes = 512;
inline constexpr size_t kBootBlockBytes = 1024;  // the first two blocks
inline constexpr size_t kRootBlock = 880;        // the middle of the disk
inline constexpr size_t kBootChecksumOffset = 4;
inline constexpr size_t kRootChecksumOffset = 20;
inline constexpr size_t kRootNameOffset = 432;  // length byte, then the name
inline constexpr size_t kLongestVolumeName = 30;
inline constexpr size_t kRootSecondaryTypeOffset = 508;
inline constexpr uint32_t kRootType = 2;           // a header block
inline constexpr uint32_t kRootSecondaryType = 1;  // ... that is the root

// The flags in the fourth byte of "DOS".
inline constexpr uint8_t kDosFfs = 1;
inline constexpr uint8_t kDosInternational = 2;
inline constexpr uint8_t kDosDirCache = 4;

struct AdfCheck {
  size_t size = 0;
  bool sizeGood = false;
  bool dos = false;  // the boot block starts with "DOS"
  uint8_t flags = 0;
  // The boot block's own checksum; a formatted disk without boot code has a
  // wrong one, which only means the Amiga does not boot from it.
  bool bootChecksumGood = false;
  bool rootPresent = false;  // the image reaches the root block
  uint32_t rootType = 0;
  uint32_t rootSecondaryType = 0;
  bool rootChecksumGood = false;
  std::string volumeName;  // UTF-8

  bool ffs() const { return (flags & kDosFfs) != 0; }
  // A directory cache disk uses the international rules too.
  bool international() const { return (flags & (kDosInternational | kDosDirCache)) != 0; }
  bool dirCache() const { return (flags & kDosDirCache) != 0; }
  bool rootGood() const {
    return rootPresent && rootType == kRootType && rootSecondaryType == kRootSecondaryType &&
           rootChecksumGood;
  }
  bool good() const { return sizeGood && dos && rootGood(); }
};

AdfCheck CheckAdf(std::span<const uint8_t> image);

// The plain 32-bit sum of the big-endian longwords, which is 0 over a good
// root block.
uint32_t WrappingSum(std::span<const uint8_t> bytes);

// The two checksums as the file system writes them, for images built in code.
void StoreBootChecksum(std::vector<uint8_t>& image);
void StoreRootChecksum(std::vector<uint8_t>& image);

// The floppy place of a byte offset: the track (the 11,264 bytes of both
// sides of one cylinder) and the side in it.
struct FloppyPlace {
  uint32_t track;
  uint32_t side;
};
FloppyPlace PlaceOf(uint64_t offset);

}  // namespace mivo::media
