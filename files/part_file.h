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
  // Something that was at "<target>.part" already (an earlier receive's, or
  // anything else): left alone, and `part` is a free name beside it.
  std::string inTheWay;
  // Set by CommitPartFile when the target has other names (hard links): its
  // bytes were then written into it instead of a new file taking its place
  // or, when the device had no room for them beside the old ones, the target
  // was replaced and its other names keep the old bytes (`linkBroken`).
  bool writtenInPlace = false;
  bool linkBroken = false;
  uint64_t targetLinks = 1;
};

// Creates "<target>.part" as a new file, or when that name is taken (by
// anything: nothing there is removed or written), the first free one of
// "<target>.2.part", "<target>.3.part"... False, with the reason in `error`,
// when the target is not a regular file (a folder, a pipe, a device, also
// behind a symbolic link), is a file that may not be written, or when the
// part file cannot be created.
bool OpenPartFile(const std::string& target, PartFile& out, std::string* error = nullptr);

// Stores the part on the device and puts its bytes in place of the target.
// The part file takes the target's owner (where this user may) and mode
// first. A target with one name is replaced by it. A target with hard links
// gets the bytes written into it once room for them is reserved, and the
// part file goes; without room it is replaced like one with one name. False
// when any step fails; the part file then stays where it is, and the target
// as it was unless the write into it failed after its room was reserved.
bool CommitPartFile(PartFile& partFile);

// Closes the part file without moving it; an empty one is removed. True when
// it was kept, holding the bytes received.
bool KeepPartFile(PartFile& partFile);

// Closes the part file and removes it, whatever it holds: for a caller that
// has no use for half a file.
void DiscardPartFile(PartFile& partFile);

}  // namespace mivo
