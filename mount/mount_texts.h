// What the mount tells its user.
#pragma once

namespace mivo::mount::texts {

inline constexpr char kCannotMount[] = "cannot mount the Amiga at ";
inline constexpr char kNoCacheFolder[] = "cannot make a folder for the local copies: ";
inline constexpr char kMounted[] = "the Amiga is mounted at %s; unmount with: fusermount3 -u %s";
inline constexpr char kFsName[] = "mivo";
inline constexpr char kCannotLog[] = "cannot write the log file ";
inline constexpr char kLogNotFile[] = "not a regular file";

// A send that no close could report, with the Amiga name.
inline constexpr char kNotSentRefused[] = "%s was not sent: the Amiga refused it";
inline constexpr char kNotSentFailed[] = "%s was not sent: the transfer failed";
inline constexpr char kNotSentStopped[] = "%s was not sent: the mount ended first";
// Follows one of the three above when the file's bytes were kept.
inline constexpr char kKeptAs[] = "; its bytes are kept in ";

}  // namespace mivo::mount::texts
