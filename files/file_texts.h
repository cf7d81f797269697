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

// Why a receive does not start: something of the part file's name that mivo
// did not leave there itself is never removed.
inline constexpr char kPartInTheWay[] =
    "{}: in the way ({}) and left alone; move it away or receive into another file";
inline constexpr char kPartOfAnotherUser[] = "another user's file";
inline constexpr char kPartWithLinks[] = "a file with other names (hard links)";

}  // namespace mivo::texts
