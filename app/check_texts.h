// The rows of the checks after a transfer: the second reading from the Amiga
// and the reading of a local image. "%d" and "%s" as FormatRow fills them.
#pragma once

namespace mivo::texts {

inline constexpr char kVerifyAfterResends[] =
    "%d block(s) had to be sent again: the copy is read back to make sure it is good";
inline constexpr char kVerifyTitle[] = "VERIFY: reading the same bytes from the Amiga again";
inline constexpr char kVerifySame[] = "VERIFY OK: the %d bytes read again from the Amiga match %s";
inline constexpr char kVerifyDiffers[] =
    "VERIFY FAILED: the bytes read again from the Amiga differ from %s at byte %d";
inline constexpr char kVerifyDiffersOnFloppy[] =
    "VERIFY FAILED: the bytes read again from the Amiga differ from %s at byte %d (track %d, "
    "side %d)";
inline constexpr char kVerifyLength[] =
    "VERIFY FAILED: the Amiga has %d bytes, %s has %d; they differ from byte %d on";
inline constexpr char kVerifyIncomplete[] = "VERIFY FAILED: the second reading did not complete";
inline constexpr char kVerifyCancelled[] = "VERIFY CANCELLED";
inline constexpr char kVerifyCannotRead[] = "VERIFY FAILED: cannot read %s";
inline constexpr char kImageCannotRead[] = "cannot read %s";
inline constexpr char kImageTooLarge[] =
    "%s has more than 16 MiB: neither a Kickstart ROM nor an ADF image";

}  // namespace mivo::texts
