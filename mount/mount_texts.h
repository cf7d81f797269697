// What the mount tells its user.
#pragma once

namespace mivo::mount::texts {

inline constexpr char kCannotMount[] = "cannot mount the Amiga at ";
inline constexpr char kNoCacheFolder[] = "cannot make a folder for the local copies: ";
inline constexpr char kMounted[] = "the Amiga is mounted at {}; unmount with: fusermount3 -u {}";
inline constexpr char kFsName[] = "mivo";
inline constexpr char kCannotLog[] = "cannot write the log file ";
inline constexpr char kLogNotFile[] = "not a regular file";

// A send that no close could report, with the Amiga name.
inline constexpr char kNotSentRefused[] = "{} was not sent: the Amiga refused it";
inline constexpr char kNotSentFailed[] = "{} was not sent: the transfer failed";
inline constexpr char kNotSentStopped[] = "{} was not sent: the mount ended first";
// A listing that bytes came after: the folder's Amiga path, the new quiet time.
inline constexpr char kListingCut[] =
    "the listing of {} was cut by a pause of the Amiga: it is listed again, and listings now "
    "wait {} ms for the Amiga";
// A folder whose listing does not end within the listing bounds at this line's rate.
inline constexpr char kListingTooBig[] =
    "{} cannot be listed: its listing did not end within 2 minutes or 1 MiB at this line's "
    "rate; the rest of the Amiga is not affected";
// Follows one of the three above when the file's bytes were kept.
inline constexpr char kKeptAs[] = "; its bytes are kept in ";

}  // namespace mivo::mount::texts
