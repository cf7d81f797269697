// What the mount tells its user.
#pragma once

namespace mivo::mount::texts {

inline constexpr char kCannotMount[] = "cannot mount the Amiga at ";
inline constexpr char kNoCacheFolder[] = "cannot make a folder for the local copies: ";
inline constexpr char kMounted[] = "the Amiga is mounted at %s; unmount with: fusermount3 -u %s";
inline constexpr char kFsName[] = "mivo";

}  // namespace mivo::mount::texts
