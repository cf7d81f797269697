#include "sim/amiga_paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace mivo::sim {
namespace {

namespace fs = std::filesystem;

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool Inside(const fs::path& root, const fs::path& path) {
  auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return r == root.end();
}

}  // namespace

std::optional<std::string> VolumeRoot(const Volume& volume) {
  std::error_code ec;
  const fs::path root = fs::canonical(volume.hostFolder, ec);
  if (ec || !fs::is_directory(root, ec)) return std::nullopt;
  return root.string();
}

std::optional<std::string> ResolveAmigaFolder(const std::vector<Volume>& volumes,
                                              const std::string& amigaPath) {
  const auto colon = amigaPath.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string volumeName = amigaPath.substr(0, colon);
  const auto volume = std::find_if(volumes.begin(), volumes.end(),
                                   [&](const Volume& v) { return SameName(v.name, volumeName); });
  if (volume == volumes.end()) return std::nullopt;
  const std::optional<std::string> root = VolumeRoot(*volume);
  if (!root) return std::nullopt;
  const std::string rest = amigaPath.substr(colon + 1);
  if (rest.empty()) return root;

  fs::path wanted = *root;
  size_t start = 0;
  for (;;) {
    const size_t slash = rest.find('/', start);
    const std::string part =
        rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // As for files: no way up, no host names for here and there, no second volume.
    if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos) {
      return std::nullopt;
    }
    wanted /= part;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::error_code ec;
  const fs::path real = fs::canonical(wanted, ec);
  if (ec || !Inside(fs::path(*root), real) || !fs::is_directory(real, ec)) return std::nullopt;
  return real.string();
}

std::optional<std::string> ResolveAmigaPath(const std::vector<Volume>& volumes,
                                            const std::string& amigaPath, PathUse use) {
  const auto colon = amigaPath.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string volumeName = amigaPath.substr(0, colon);
  const auto volume = std::find_if(volumes.begin(), volumes.end(),
                                   [&](const Volume& v) { return SameName(v.name, volumeName); });
  if (volume == volumes.end()) return std::nullopt;

  std::vector<std::string> parts;
  const std::string rest = amigaPath.substr(colon + 1);
  size_t start = 0;
  for (;;) {
    const size_t slash = rest.find('/', start);
    parts.push_back(
        rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  for (const auto& part : parts) {
    // An empty part is the Amiga's way up to the parent; "." and ".." are the host's.
    if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos) {
      return std::nullopt;
    }
  }

  std::error_code ec;
  const fs::path root = fs::canonical(volume->hostFolder, ec);
  if (ec) return std::nullopt;
  fs::path wanted = root;
  for (const auto& part : parts) wanted /= part;

  if (use == PathUse::kRead) {
    const fs::path real = fs::canonical(wanted, ec);
    if (ec || !Inside(root, real) || !fs::is_regular_file(real, ec)) return std::nullopt;
    return real.string();
  }
  const fs::path folder = fs::canonical(wanted.parent_path(), ec);
  if (ec || !Inside(root, folder) || !fs::is_directory(folder, ec)) return std::nullopt;
  const fs::path target = folder / wanted.filename();
  const fs::file_status status = fs::symlink_status(target, ec);
  if (fs::is_symlink(status) || fs::is_directory(status)) return std::nullopt;
  return target.string();
}

}  // namespace mivo::sim
