/*
 * Makes a uniquely named folder under the system's temporary folder, and deletes it with its
 * contents when the owning object is destroyed.
 */
#include "mount/cache_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace mivo::mount {

std::unique_ptr<CacheFolder> CacheFolder::Make(std::string* error) {
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "mivo-mount-XXXXXX").string();
  if (ec) pattern = "/tmp/mivo-mount-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, NUL-terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    if (error) *error = pattern + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<CacheFolder>(new CacheFolder(name.data()));
}

CacheFolder::~CacheFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace mivo::mount
