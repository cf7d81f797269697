// A received file lands beside its target as "<target>.part" and takes the
// target's place only once it is complete, so a receive that fails or is
// cancelled never harms the file that was there before.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "files/local_file.h"

namespace mivo {

inline constexpr char kPartSuffix[] = ".part";

struct PartFile {
  std::string target;  // where the file belongs, a symbolic link followed
  std::string part;    // where it is received meanwhile
  std::unique_ptr<LocalFile> file;
  // Set by CommitPartFile when the target has other names (hard links): its
  // bytes were then written into it instead of a new file taking its place.
  bool writtenInPlace = false;
  uint64_t targetLinks = 1;
};

// Creates "<target>.part" as a new file. False, with the reason in `error`,
// when the target is not a regular file (a folder, a pipe, a device, also
// behind a symbolic link), is a file that may not be written, or when the
// part file cannot be created. A part file of an earlier receive (a regular
// file of this user's with no other name) is replaced; anything else of that
// name is left alone and named in `error`.
bool OpenPartFile(const std::string& target, PartFile& out, std::string* error = nullptr);

// Stores the part on the device and puts its bytes in place of the target. A
// target with one name is replaced by the part file, which takes its owner
// (where this user may) and its mode first; a target with hard links gets the
// bytes written into it, and the part file goes. False when any step fails;
// the part file then stays where it is.
bool CommitPartFile(PartFile& partFile);

// Closes the part file without moving it; an empty one is removed. True when
// it was kept, holding the bytes received.
bool KeepPartFile(PartFile& partFile);

// Closes the part file and removes it, whatever it holds: for a caller that
// has no use for half a file.
void DiscardPartFile(PartFile& partFile);

}  // namespace mivo
