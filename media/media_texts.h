// The rows that the checks of a ROM image and an ADF image show, in one place.
// They are printf patterns.
#pragma once

namespace mivo::media::texts {

// Patterns for fmt, which fills each {} with the next argument, so their number and order must
// match the call in image_report.cc. {:08X} pads to eight hex digits: 0x1234 shows as 00001234.
inline constexpr char kRomGood[] =
    "ROM: {} {} KiB{}, version {}.{}, first longword {:08X}, checksum {:08X}: good";
inline constexpr char kRomKickstart[] = "Kickstart";
inline constexpr char kRomReplacement[] = "Kickstart replacement";
// Follows the size of one copy: a mirrored image of 524288 bytes reads 256 KiB (twice in 512 KiB).
inline constexpr char kRomMirrored[] = " (twice in 512 KiB)";
inline constexpr char kRomFailed[] = "ROM check FAILED: {} (version {}.{})";
inline constexpr char kRomSize[] = "the image has {} bytes, a Kickstart ROM 262144 or 524288";
inline constexpr char kRomChecksum[] = "the checksum is {:08X}, a good image gives FFFFFFFF";

inline constexpr char kAdfGood[] = "ADF: {}; {}; root block at 880 good; volume \"{}\"";
inline constexpr char kAdfFailed[] = "ADF check FAILED: {}";
inline constexpr char kAdfSize[] = "the image has {} bytes, an ADF image 901120";
inline constexpr char kNotDos[] = "ADF: not a DOS disk";
inline constexpr char kDosType[] = "DOS\\{} disk, {}";
inline constexpr char kOfs[] = "OFS";
inline constexpr char kFfs[] = "FFS";
// Appended straight after OFS or FFS, hence the leading comma; this and the next can both appear.
inline constexpr char kInternational[] = ", international";
inline constexpr char kDirCache[] = ", directory cache";
inline constexpr char kBootGood[] = "boot block checksum good (bootable)";
inline constexpr char kBootBad[] = "boot block checksum does not match (not bootable)";
inline constexpr char kRootMissing[] = "the image ends before the root block at 880";
// Each {} takes one fault or an empty string. The faults bring their own leading space, so a wrong
// type 5 alone gives "root block at 880: type 5 (should be 2)".
inline constexpr char kRootBad[] = "root block at 880:{}{}{}";
inline constexpr char kRootTypeBad[] = " type {} (should be 2)";
inline constexpr char kRootSecondaryBad[] = " secondary type {} (should be 1)";
inline constexpr char kRootChecksumBad[] = " checksum does not match";

inline constexpr char kUnknownKind[] = "neither a Kickstart ROM nor an ADF image: {} bytes";
inline constexpr char kDigests[] = "CRC-32 {}  SHA-1 {}";

}  // namespace mivo::media::texts
