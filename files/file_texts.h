// What the local files say about themselves in a message, in one place.
#pragma once

namespace mivo::texts {

// A name that is not a regular file, as "<name>: <kind>, not a regular file".
inline constexpr char kNotARegularFile[] = ", not a regular file";
inline constexpr char kKindFolder[] = "a folder";
inline constexpr char kKindPipe[] = "a pipe (FIFO)";
inline constexpr char kKindSocket[] = "a socket";
inline constexpr char kKindDevice[] = "a device";
inline constexpr char kKindLink[] = "a symbolic link";
inline constexpr char kKindOther[] = "a special file";

// Why a receive does not start: every name for its part file beside the
// target is taken. {}: the target, then ".part".
inline constexpr char kNoFreePartName[] =
    "{}: no free name for the bytes on their way ({} and 99 more are taken); clear some away";

}  // namespace mivo::texts
