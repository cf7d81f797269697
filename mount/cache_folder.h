// The folder of the mount's local copies: made fresh under the temporary
// folder when the mount starts, removed with everything in it when it ends.
#pragma once

#include <memory>
#include <string>

namespace mivo::mount {

class CacheFolder {
 public:
  // Null, with the reason in `error`, when it cannot be made.
  static std::unique_ptr<CacheFolder> Make(std::string* error);
  ~CacheFolder();
  CacheFolder(const CacheFolder&) = delete;
  CacheFolder& operator=(const CacheFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  explicit CacheFolder(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace mivo::mount
