// Amiga paths ("DH0:Work/ReadMe.txt") mapped onto the host folders that the
// simulated Amiga serves as volumes, never reaching outside them. The names
// of the path become host names as host_names.h says.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sim/sim_config.h"

namespace mivo::sim {

enum class PathUse { kRead, kWrite };

// The host path of the file that `amigaPath` names, or nothing when it names no
// volume served, a folder, a component that is empty, "." or "..", or a place
// outside the volume's folder (through a symbolic link too). For reading the
// file must exist; for writing its folder must, and the name must not be a
// symbolic link or a folder.
std::optional<std::filesystem::path> ResolveAmigaPath(const std::vector<Volume>& volumes,
                                                      const std::string& amigaPath, PathUse use);

// The host folder that `amigaPath` names: a volume's root ("DH0:") or a folder
// below it ("DH0:Work/src"), by the same rules, never outside the volume's folder.
std::optional<std::filesystem::path> ResolveAmigaFolder(const std::vector<Volume>& volumes,
                                                        const std::string& amigaPath);

// The host folder of a served volume, or nothing when it cannot be reached.
std::optional<std::filesystem::path> VolumeRoot(const Volume& volume);

}  // namespace mivo::sim
