#include "files/local_name.h"

namespace mivo {
namespace {

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string LocalFileTitle(const std::string& path) {
  size_t start = path.find_last_of("/\\");
  start = start == std::string::npos ? 0 : start + 1;
  // "C:a.txt": a drive's current folder, still a drive in front of the name.
  if (start == 0 && path.size() >= 2 && path[1] == ':' && IsDriveLetter(path[0])) start = 2;
  return path.substr(start);
}

}  // namespace mivo
