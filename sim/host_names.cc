#include "sim/host_names.h"

#include "files/local_file.h"
#include "names/amiga_names.h"

namespace mivo::sim {

#ifdef _WIN32

std::filesystem::path HostName(const std::string& amigaName) {
  return std::filesystem::path(AmigaToWide(amigaName));
}

std::optional<std::string> AmigaName(const std::filesystem::path& hostName) {
  // Any character Latin-1 holds, control characters too: a host file may
  // carry one, and the Amiga may name a file so.
  std::string latin1;
  for (const wchar_t c : hostName.native()) {
    if (c > 0xFF) return std::nullopt;
    latin1 += static_cast<char>(c);
  }
  return latin1;
}

#else

std::filesystem::path HostName(const std::string& amigaName) { return amigaName; }

std::optional<std::string> AmigaName(const std::filesystem::path& hostName) {
  return hostName.native();
}

#endif

std::filesystem::path ConfigPath(const std::string& utf8) { return LocalPath(utf8); }

}  // namespace mivo::sim
