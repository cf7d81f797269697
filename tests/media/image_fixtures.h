// ROM and ADF images built in the test, byte by byte, as a Kickstart and the
// Amiga's file system lay them out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/adf_check.h"
#include "media/rom_check.h"
#include "tests/support/file_bytes.h"

namespace mivo::testing {

// A Kickstart of `size` bytes (256 or 512 KiB): the jump that starts one,
// version and revision at offset 12, varied contents and, when `goodChecksum`,
// the checksum 24 bytes before the end that makes the sum FFFFFFFF.
inline std::vector<uint8_t> KickstartImage(size_t size, uint16_t version, uint16_t revision,
                                           bool goodChecksum = true) {
  std::vector<uint8_t> rom = Pattern(size, static_cast<uint32_t>(size / 1024) + version);
  media::PutLongwordAt(rom, 0,
                       size == media::kRom256Bytes ? media::kRom256Start : media::kRom512Start);
  media::PutLongwordAt(rom, 12, static_cast<uint32_t>(version) << 16 | revision);
  media::StoreRomChecksum(rom, size - 24);
  if (!goodChecksum) rom[size / 2] ^= 0x01;
  return rom;
}

// A 512 KiB Kickstart replacement as AROS builds one: it starts with the jump
// of a 256 KiB Kickstart (or `first`), its two halves differ and its checksum
// is right.
inline std::vector<uint8_t> KickstartReplacementImage(uint32_t first = media::kRom256Start) {
  std::vector<uint8_t> rom = KickstartImage(media::kRom512Bytes, 46, 11);
  media::PutLongwordAt(rom, 0, first);
  media::StoreRomChecksum(rom, rom.size() - 24);
  return rom;
}

// A formatted floppy: "DOS" and `flags` in the boot block (with boot code and
// its checksum when `bootable`), and the root block at 880 with `name`.
inline std::vector<uint8_t> DosFloppy(uint8_t flags, const std::string& name,
                                      bool bootable = true) {
  std::vector<uint8_t> adf(media::kAdfBytes, 0);
  adf[0] = 'D';
  adf[1] = 'O';
  adf[2] = 'S';
  adf[3] = flags;
  media::PutLongwordAt(adf, 8, 880);  // where the root block is
  if (bootable) {
    const auto code = Pattern(200, 77);
    std::copy(code.begin(), code.end(), adf.begin() + 12);
    media::StoreBootChecksum(adf);
  }
  const size_t root = media::kRootBlock * media::kAdfBlockBytes;
  media::PutLongwordAt(adf, root, media::kRootType);
  media::PutLongwordAt(adf, root + 12, 72);           // hash table size
  media::PutLongwordAt(adf, root + 312, 0xFFFFFFFF);  // bitmap valid
  media::PutLongwordAt(adf, root + 316, 881);         // the bitmap block
  adf[root + media::kRootNameOffset] = static_cast<uint8_t>(name.size());
  std::copy(name.begin(), name.end(), adf.begin() + root + media::kRootNameOffset + 1);
  media::PutLongwordAt(adf, root + media::kRootSecondaryTypeOffset, media::kRootSecondaryType);
  media::StoreRootChecksum(adf);
  // Some files' worth of data, so that the image is not mostly zeros.
  const auto data = Pattern(20000, 78);
  std::copy(data.begin(), data.end(), adf.begin() + 882 * 512);
  return adf;
}

}  // namespace mivo::testing
