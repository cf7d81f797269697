#include "browser/remote_path.h"

#include <fmt/format.h>

#include "browser/browser_texts.h"

namespace mivo {

std::string JoinPath(std::string_view path, std::string_view entry) {
  std::string joined(path);
  if (path.empty() || path.back() != ':') joined += '/';
  joined += entry;
  return joined;
}

bool CutToParent(std::string& path) {
  const size_t at = path.find_last_of(":/");
  if (at == std::string::npos) return false;
  // "DH0:Work/Sub" becomes "DH0:Work", then "DH0:". A further call leaves "DH0:" as it is and
  // still returns true.
  path.resize(path[at] == ':' ? at + 1 : at);
  return true;
}

void CutAtLastSpace(std::string& text) {
  if (text.size() < 2) return;
  const size_t at = text.find_last_of(' ');
  // "notes [FILE]" becomes "notes", but an unmarked "My Disk" would become "My".
  if (at != std::string::npos && at >= 1) text.resize(at);
}

std::string MakeSendDestination(std::string_view path, std::string_view fileName) {
  return JoinPath(path.empty() ? kRamVolume : path, fileName);
}

std::string TitleText(std::string_view path) { return fmt::format(texts::kTitleFormat, path); }

}  // namespace mivo
