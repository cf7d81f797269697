// A received file lands beside its target as "<target>.part" and takes the
// target's place only once it is complete, so a receive that fails or is
// cancelled never harms the file that was there before.
#pragma once

#include <memory>
#include <string>

#include "files/local_file.h"

namespace mivo {

inline constexpr char kPartSuffix[] = ".part";

struct PartFile {
  std::string target;  // where the file belongs, a symbolic link followed
  std::string part;    // where it is received meanwhile
  std::unique_ptr<LocalFile> file;
};

// Creates "<target>.part" anew. False, with the reason in `error`, when the
// target is a folder or an existing file that may not be written, or when the
// part file cannot be created.
bool OpenPartFile(const std::string& target, PartFile& out, std::string* error = nullptr);

// Stores the part on the device, closes it and moves it over the target. False
// when any step fails; the part file then stays where it is.
bool CommitPartFile(PartFile& partFile);

// Closes the part file without moving it; an empty one is removed. True when
// it was kept, holding the bytes received.
bool KeepPartFile(PartFile& partFile);

}  // namespace mivo
