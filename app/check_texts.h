// The rows of the checks after a transfer: the second reading from the Amiga
// and the reading of a local image. Each "{}" takes a value (fmt::format).
#pragma once

namespace mivo::texts {

inline constexpr char kVerifyAfterResends[] =
    "{} block(s) had to be sent again: the copy is read back to make sure it is good";
inline constexpr char kVerifyTitle[] = "VERIFY: reading the same bytes from the Amiga again";
inline constexpr char kVerifySame[] = "VERIFY OK: the {} bytes read again from the Amiga match {}";
inline constexpr char kVerifyDiffers[] =
    "VERIFY FAILED: the bytes read again from the Amiga differ from {} at byte {}";
inline constexpr char kVerifyDiffersOnFloppy[] =
    "VERIFY FAILED: the bytes read again from the Amiga differ from {} at byte {} (track {}, "
    "side {})";
inline constexpr char kVerifyLength[] =
    "VERIFY FAILED: the Amiga has {} bytes, {} has {}; they differ from byte {} on";
inline constexpr char kVerifyIncomplete[] = "VERIFY FAILED: the second reading did not complete";
inline constexpr char kVerifyCancelled[] = "VERIFY CANCELLED";
inline constexpr char kVerifyCannotRead[] = "VERIFY FAILED: cannot read {}";
inline constexpr char kImageCannotRead[] = "cannot read {}";
inline constexpr char kImageTooLarge[] =
    "{} has more than 16 MiB: neither a Kickstart ROM nor an ADF image";

}  // namespace mivo::texts
