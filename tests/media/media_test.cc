// The ROM and ADF checks on images built here: good ones of every kind,
// broken checksums, wrong sizes, a disk that is not a DOS disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/adf_check.h"
#include "media/digests.h"
#include "media/image_report.h"
#include "media/rom_check.h"
#include "tests/media/image_fixtures.h"

namespace mivo::media {
namespace {

using testing::DosFloppy;
using testing::KickstartImage;
using testing::Pattern;

// Builds ROM and floppy images in memory, damages some of them in a known spot and compares the
// verdicts and report rows of the checks with exact texts. The sums and digests are first tested
// against fixed values, because the tables further down call the same functions to form part of
// their expected rows. The helpers take an image by value and return a changed copy, so one good
// image can serve several cases. Whether a helper stores the checksum again decides which fault
// the check gets to see.
std::span<const uint8_t> Bytes(const std::string& text) {
  // The view borrows the string's storage. A temporary made from a literal, as in
  // Crc32Hex(Bytes("123456789")), lives to the end of that full expression, which is long enough
  // for the call but not for keeping the view.
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(EndAroundCarrySum, ACarryOutOfTheTopComesBackAtTheBottom) {
  const std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x02};
  EXPECT_EQ(EndAroundCarrySum(bytes), 2u);  // FFFFFFFF + 2 = 1 0000 0001, the carry adds 1
  // The same addition modulo 2^32 drops the carry and leaves 1, so this input tells the two sums
  // apart.
  EXPECT_EQ(WrappingSum(bytes), 1u);
  // Bytes past the last whole longword are not counted.
  const std::vector<uint8_t> ragged = {0, 0, 0, 7, 0xFF};
  EXPECT_EQ(EndAroundCarrySum(ragged), 7u);
}

// The CRC is written in upper case and the SHA-1 in lower case; the report rows below depend on
// both forms.
TEST(Digests, MatchTheStandardCheckValues) {
  EXPECT_EQ(Crc32Hex(Bytes("123456789")), "CBF43926");
  EXPECT_EQ(Sha1Hex(Bytes("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // Empty input is valid: the CRC is zero and keeps all its eight digits, and the SHA-1 of nothing
  // is still a full digest.
  EXPECT_EQ(Crc32Hex({}), "00000000");
  EXPECT_EQ(Sha1Hex({}), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

// The row is the whole text of the report's first row. The second, with the digests, is worked out
// from the image in the loop.
struct RomCase {
  const char* name;
  std::vector<uint8_t> image;
  bool good;
  std::string row;
};

std::vector<uint8_t> Mirrored256() {
  auto rom = KickstartImage(kRom256Bytes, 34, 5);
  rom.insert(rom.end(), rom.begin(), rom.end());
  return rom;
}

// One bit flipped after the checksum was stored makes the stored value wrong. The table calls this
// twice, for the image and for the sum in its expected row, so it has to give the same bytes each
// time.
std::vector<uint8_t> BrokenReplacement() {
  auto rom = testing::KickstartReplacementImage();
  rom[1000] ^= 0x04;
  return rom;
}

// A smaller size cuts the end off; the fill byte matters only when the image grows.
std::vector<uint8_t> Resized(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size, 0xA5);
  return bytes;
}

TEST(RomCheck, TellsGoodAndBrokenImagesApart) {
  const auto rom256 = KickstartImage(kRom256Bytes, 34, 5);
  const auto rom512 = KickstartImage(kRom512Bytes, 40, 68);
  // The false flips one bit in the middle after the checksum is stored. The version near the start
  // is unharmed, so the failure row can still name it.
  const auto bad256 = KickstartImage(kRom256Bytes, 34, 5, false);
  const auto bad512 = KickstartImage(kRom512Bytes, 40, 68, false);
  auto hex = [](uint32_t value) {
    // Eight digits and the terminating zero; a 32-bit value in %08X never needs more.
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return std::string(text);
  };
  // The sum of a broken image is not known beforehand, so its row is built with EndAroundCarrySum.
  // The images of a wrong size are refused for their size alone, with no checksum in the row:
  // 300000 bytes is between the two valid sizes, and 524292 is 4 over the larger. Both still hold
  // offset 12, so the version is shown.
  const std::vector<RomCase> cases = {
      {"256 KiB", rom256, true,
       "ROM: Kickstart 256 KiB, version 34.5, first longword 11114EF9, checksum FFFFFFFF: good"},
      {"512 KiB", rom512, true,
       "ROM: Kickstart 512 KiB, version 40.68, first longword 11144EF9, checksum FFFFFFFF: good"},
      {"256 KiB twice", Mirrored256(), true,
       "ROM: Kickstart 256 KiB (twice in 512 KiB), version 34.5, first longword 11114EF9, "
       "checksum FFFFFFFF: good"},
      {"256 KiB, broken checksum", bad256, false,
       "ROM check FAILED: the checksum is " + hex(EndAroundCarrySum(bad256)) +
           ", a good image gives FFFFFFFF (version 34.5)"},
      {"512 KiB, broken checksum", bad512, false,
       "ROM check FAILED: the checksum is " + hex(EndAroundCarrySum(bad512)) +
           ", a good image gives FFFFFFFF (version 40.68)"},
      // A replacement's first longword is its own: the checksum decides.
      {"512 KiB replacement with the 256 KiB start", testing::KickstartReplacementImage(), true,
       "ROM: Kickstart replacement 512 KiB, version 46.11, first longword 11114EF9, checksum "
       "FFFFFFFF: good"},
      {"512 KiB replacement with another start", testing::KickstartReplacementImage(0x4EF900F8),
       true,
       "ROM: Kickstart replacement 512 KiB, version 46.11, first longword 4EF900F8, checksum "
       "FFFFFFFF: good"},
      {"512 KiB replacement, broken checksum", BrokenReplacement(), false,
       "ROM check FAILED: the checksum is " + hex(EndAroundCarrySum(BrokenReplacement())) +
           ", a good image gives FFFFFFFF (version 46.11)"},
      {"truncated", Resized(rom512, 300000), false,
       "ROM check FAILED: the image has 300000 bytes, a Kickstart ROM 262144 or 524288 "
       "(version 40.68)"},
      {"over-long", Resized(rom512, kRom512Bytes + 4), false,
       "ROM check FAILED: the image has 524292 bytes, a Kickstart ROM 262144 or 524288 "
       "(version 40.68)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RomCheck check = CheckRom(c.image);
    EXPECT_EQ(check.good(), c.good);
    const ImageReport report = CheckImage(c.image, ImageKind::kRom);
    EXPECT_EQ(report.good, c.good);
    // For a ROM, good and damaged are exact opposites; for an ADF they are not, as the table of
    // floppies shows.
    EXPECT_EQ(report.damaged, !c.good);
    // The lines below index the rows, so a wrong count has to end the test here and not go on to
    // read past the end.
    ASSERT_EQ(report.rows.size(), 2u);
    EXPECT_EQ(report.rows[0], c.row);
    EXPECT_EQ(report.rows[1], "CRC-32 " + Crc32Hex(c.image) + "  SHA-1 " + Sha1Hex(c.image));
  }
}

// A flip adds or takes away a single power of two, which is never a multiple of FFFFFFFF, so the
// end-around sum cannot stay the same. At offset 4 the byte is the top one of its longword and the
// change is 2^31; at the last byte it is 2^7. The offset 24 before the end is the stored checksum
// itself.
TEST(RomCheck, AFlippedBitAnywhereBreaksTheChecksum) {
  const auto good = KickstartImage(kRom512Bytes, 40, 68);
  for (const size_t offset : {size_t{4}, size_t{1000}, kRom512Bytes - 24, kRom512Bytes - 1}) {
    SCOPED_TRACE(offset);
    auto image = good;
    image[offset] ^= 0x80;
    EXPECT_FALSE(CheckRom(image).checksumGood);
  }
}

// Good and damaged are separate because a disk without the DOS mark is neither: its contents
// cannot be judged, but nothing says that they are broken.
struct AdfCase {
  const char* name;
  std::vector<uint8_t> image;
  bool good;
  bool damaged;
  std::string row;
};

// The offset counts from the start of the root block. The checksum is stored again after the
// change, so the check gets past it and has to object to the value itself.
std::vector<uint8_t> WithRootLongword(std::vector<uint8_t> adf, size_t at, uint32_t value) {
  PutLongwordAt(adf, kRootBlock * kAdfBlockBytes + at, value);
  StoreRootChecksum(adf);
  return adf;
}

// The checksum is left as it was, so a change inside the root block shows as a mismatch. An
// exclusive-or with a nonzero value always alters the byte.
std::vector<uint8_t> WithByteChanged(std::vector<uint8_t> bytes, size_t at) {
  bytes[at] ^= 0x10;
  return bytes;
}

TEST(AdfCheck, ReadsTheBootAndRootBlocks) {
  const auto ofs = DosFloppy(0, "Workbench1.3");
  // The flags add up to the digit in the row: 1 for FFS and 2 for international give DOS\3. The
  // directory cache case has 1 + 4 = 5, and its row says international too although that bit is
  // not set.
  const auto ffs = DosFloppy(kDosFfs | kDosInternational, "Games");
  const size_t root = kRootBlock * kAdfBlockBytes;
  std::vector<uint8_t> nonDos = Pattern(kAdfBytes, 5);
  // A first byte of zero makes sure that the pattern cannot begin with "DOS".
  nonDos[0] = 0;
  // A boot checksum that does not match only means that the disk does not boot, so that case stays
  // good. Root block faults and wrong sizes count as damage. The name's byte E9 is Latin-1 and
  // comes out as the two UTF-8 bytes C3 A9. The truncated image ends at 450000, before the root
  // block at 880 * 512 = 450560, and its row gives the size alone.
  const std::vector<AdfCase> cases = {
      {"OFS", ofs, true, false,
       "ADF: DOS\\0 disk, OFS; boot block checksum good (bootable); root block at 880 good; "
       "volume \"Workbench1.3\""},
      {"FFS international", ffs, true, false,
       "ADF: DOS\\3 disk, FFS, international; boot block checksum good (bootable); root block "
       "at 880 good; volume \"Games\""},
      {"FFS directory cache, not bootable", DosFloppy(kDosFfs | kDosDirCache, "Cache", false), true,
       false,
       "ADF: DOS\\5 disk, FFS, international, directory cache; boot block checksum does not "
       "match (not bootable); root block at 880 good; volume \"Cache\""},
      {"Latin-1 name", DosFloppy(0, "Disk\xE9"), true, false,
       "ADF: DOS\\0 disk, OFS; boot block checksum good (bootable); root block at 880 good; "
       "volume \"Disk\xC3\xA9\""},
      {"not a DOS disk", nonDos, false, false, "ADF: not a DOS disk"},
      {"root block changed", WithByteChanged(ofs, root + 100), false, true,
       "ADF check FAILED: DOS\\0 disk, OFS; boot block checksum good (bootable); root block at "
       "880: checksum does not match"},
      {"root block of another type", WithRootLongword(ffs, 0, 8), false, true,
       "ADF check FAILED: DOS\\3 disk, FFS, international; boot block checksum good (bootable); "
       "root block at 880: type 8 (should be 2)"},
      {"root block of another secondary type", WithRootLongword(ffs, kRootSecondaryTypeOffset, 2),
       false, true,
       "ADF check FAILED: DOS\\3 disk, FFS, international; boot block checksum good (bootable); "
       "root block at 880: secondary type 2 (should be 1)"},
      {"no root block", std::vector<uint8_t>(kAdfBytes, 0), false, false, "ADF: not a DOS disk"},
      {"truncated", Resized(ofs, 450000), false, true,
       "ADF check FAILED: the image has 450000 bytes, an ADF image 901120"},
      {"over-long", Resized(ofs, kAdfBytes + 512), false, true,
       "ADF check FAILED: the image has 901632 bytes, an ADF image 901120"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageReport report = CheckImage(c.image, ImageKind::kAdf);
    EXPECT_EQ(report.kind, ImageKind::kAdf);
    EXPECT_EQ(report.good, c.good);
    EXPECT_EQ(report.damaged, c.damaged);
    ASSERT_EQ(report.rows.size(), 2u);
    EXPECT_EQ(report.rows[0], c.row);
    EXPECT_EQ(report.rows[1], "CRC-32 " + Crc32Hex(c.image) + "  SHA-1 " + Sha1Hex(c.image));
  }
}

TEST(AdfCheck, AVolumeNameIsAtMostThirtyCharacters) {
  // The name takes all the 30 characters allowed, so that a length byte beyond that must be cut to
  // exactly this text.
  auto adf = DosFloppy(0, std::string(30, 'n'));
  adf[kRootBlock * kAdfBlockBytes + kRootNameOffset] = 200;  // a length no name has
  // The length byte is covered by the root checksum, so it is stored again to leave the length as
  // the only thing wrong.
  StoreRootChecksum(adf);
  EXPECT_EQ(CheckAdf(adf).volumeName, std::string(30, 'n'));
}

TEST(AdfCheck, ATruncatedDosImageStillTellsWhatItHas) {
  const auto adf = DosFloppy(kDosFfs, "Short");
  // The view ends just before the root block, so the boot block can be read in full while the root
  // must be reported as absent and not read past the end.
  const auto check = CheckAdf(std::span<const uint8_t>(adf).first(kRootBlock * kAdfBlockBytes));
  EXPECT_TRUE(check.dos);
  EXPECT_TRUE(check.ffs());
  EXPECT_TRUE(check.bootChecksumGood);
  EXPECT_FALSE(check.rootPresent);
  EXPECT_FALSE(check.good());
}

// One side of a cylinder has 11 * 512 = 5632 bytes. The offset divided by that gives a running
// number whose half is the track and whose remainder by 2 is the side: 450560 / 5632 = 80 is track
// 40, side 0, and 901119 gives 159, track 79, side 1. The offsets on both sides of a boundary
// catch an error of one byte.
TEST(FloppyPlace, CountsTracksOfBothSidesOfACylinder) {
  const struct {
    uint64_t offset;
    uint32_t track, side;
  } cases[] = {{0, 0, 0},     {5631, 0, 0},    {5632, 0, 1},   {11263, 0, 1},
               {11264, 1, 0}, {450560, 40, 0}, {901119, 79, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    const FloppyPlace place = PlaceOf(c.offset);
    EXPECT_EQ(place.track, c.track);
    EXPECT_EQ(place.side, c.side);
  }
}

// The first six cases each leave a single clue: a valid size with patterned contents, a known
// start cut to 1000 bytes, or only a file name. The extension must match in either case of
// letters, and an empty image must not be read for its first bytes.
TEST(ImageKind, GuessedBySizeThenContentsThenName) {
  const auto rom = KickstartImage(kRom512Bytes, 40, 68);
  const auto adf = DosFloppy(0, "x");
  const struct {
    const char* name;
    std::vector<uint8_t> image;
    std::string file;
    ImageKind kind;
  } cases[] = {
      {"ADF size", Pattern(kAdfBytes), "", ImageKind::kAdf},
      {"ROM size", Pattern(kRom256Bytes), "", ImageKind::kRom},
      {"Kickstart start", Resized(rom, 1000), "", ImageKind::kRom},
      {"DOS start", Resized(adf, 1000), "", ImageKind::kAdf},
      {"named .ADF", Pattern(1000), "game.ADF", ImageKind::kAdf},
      {"named .rom", Pattern(1000), "k.rom", ImageKind::kRom},
      {"nothing to go by", Pattern(1000), "notes.txt", ImageKind::kUnknown},
      {"empty", {}, "", ImageKind::kUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GuessKind(c.image, c.file), c.kind);
  }
  // With the kind unknown and no clue in size, contents or name, the report is not good and its
  // row gives just the size.
  const ImageReport unknown = CheckImage(Pattern(1000), ImageKind::kUnknown, "notes.txt");
  EXPECT_FALSE(unknown.good);
  // The number of rows is not asserted here, so at() is used: it throws on an empty list where an
  // index would read past the end.
  EXPECT_EQ(unknown.rows.at(0), "neither a Kickstart ROM nor an ADF image: 1000 bytes");
}

}  // namespace
}  // namespace mivo::media
