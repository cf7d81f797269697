/*
 * Turns an Amiga path into a host path in two steps. Split matches the volume and checks the names
 * as text; the resolvers then append those names to the volume's canonical folder and let the file
 * system settle symbolic links before testing that the result is still inside. Failures of either
 * step come back as nullopt, without a reason.
 */
#include "sim/amiga_paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "sim/host_names.h"

namespace mivo::sim {
namespace {

namespace fs = std::filesystem;

// Ignores case, so "dh0" finds "DH0". The sizes are compared first because std::equal would
// otherwise read past a shorter b; tolower needs the unsigned char cast for bytes above 127.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Compares whole components, not characters: "/srv/dh0" holds "/srv/dh0/x" but not "/srv/dh01/x".
// Both paths must be canonical, since a ".." or a link would go unnoticed here. A path equal to
// the root counts as inside.
bool Inside(const fs::path& root, const fs::path& path) {
  auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return r == root.end();
}

// An Amiga path taken apart: the served folder of its volume and the names
// below it, each one checked.
struct AmigaPathParts {
  fs::path root;
  std::vector<std::string> names;  // empty for the volume's root itself
};

std::optional<AmigaPathParts> Split(const std::vector<Volume>& volumes,
                                    const std::string& amigaPath);

}  // namespace

std::optional<fs::path> VolumeRoot(const Volume& volume) {
  std::error_code ec;
  const fs::path root = fs::canonical(ConfigPath(volume.hostFolder), ec);
  if (ec || !fs::is_directory(root, ec)) return std::nullopt;
  return root;
}

std::optional<fs::path> ResolveAmigaFolder(const std::vector<Volume>& volumes,
                                           const std::string& amigaPath) {
  const std::optional<AmigaPathParts> parts = Split(volumes, amigaPath);
  if (!parts) return std::nullopt;
  fs::path wanted = parts->root;
  for (const auto& name : parts->names) wanted /= HostName(name);
  std::error_code ec;
  // canonical follows links and fails on a missing path, so Inside judges the real place; a link
  // that stays within the volume is accepted.
  const fs::path real = fs::canonical(wanted, ec);
  if (ec || !Inside(parts->root, real) || !fs::is_directory(real, ec)) return std::nullopt;
  return real;
}

std::optional<fs::path> ResolveAmigaPath(const std::vector<Volume>& volumes,
                                         const std::string& amigaPath, PathUse use) {
  const std::optional<AmigaPathParts> parts = Split(volumes, amigaPath);
  if (!parts || parts->names.empty()) return std::nullopt;  // a volume is no file
  const fs::path& root = parts->root;
  fs::path wanted = root;
  for (const auto& name : parts->names) wanted /= HostName(name);

  std::error_code ec;
  if (use == PathUse::kRead) {
    const fs::path real = fs::canonical(wanted, ec);
    if (ec || !Inside(root, real) || !fs::is_regular_file(real, ec)) return std::nullopt;
    return real;
  }
  // The file may not exist yet, so only its folder is made canonical and checked; the last name is
  // put back afterwards.
  const fs::path folder = fs::canonical(wanted.parent_path(), ec);
  if (ec || !Inside(root, folder) || !fs::is_directory(folder, ec)) return std::nullopt;
  const fs::path target = folder / wanted.filename();
  // symlink_status looks at the link itself, not its target. A missing file is neither link nor
  // folder and passes, as does an existing regular file, so ec is not tested.
  const fs::file_status status = fs::symlink_status(target, ec);
  if (fs::is_symlink(status) || fs::is_directory(status)) return std::nullopt;
  return target;
}

namespace {

// "DH0:Work/ReadMe.txt" splits at index 3 into volume "DH0" and the names "Work" and "ReadMe.txt".
// When two volumes share a name, the first in the list wins.
std::optional<AmigaPathParts> Split(const std::vector<Volume>& volumes,
                                    const std::string& amigaPath) {
  const auto colon = amigaPath.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string volumeName = amigaPath.substr(0, colon);
  const auto volume = std::find_if(volumes.begin(), volumes.end(),
                                   [&](const Volume& v) { return SameName(v.name, volumeName); });
  if (volume == volumes.end()) return std::nullopt;
  const std::optional<fs::path> root = VolumeRoot(*volume);
  if (!root) return std::nullopt;

  AmigaPathParts parts{*root, {}};
  const std::string rest = amigaPath.substr(colon + 1);
  // "DH0:" ends here with no names; the loop would take the empty rest for an empty name and
  // refuse it.
  if (rest.empty()) return parts;
  size_t start = 0;
  for (;;) {
    const size_t slash = rest.find('/', start);
    std::string name =
        rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // An empty name is the Amiga's way up to the parent; "." and ".." are the
    // host's; a ':' would name a second volume.
    if (name.empty() || name == "." || name == ".." || name.find(':') != std::string::npos) {
      return std::nullopt;
    }
    parts.names.push_back(std::move(name));
    // The last name has no slash after it. A trailing slash, as in "DH0:Work/", brings one more
    // round with an empty name, which is refused.
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

}  // namespace

}  // namespace mivo::sim
