/*
 * Converts names between Latin-1 and UTF-8 and tells which listed names a folder may show.
 */
#include "mount/amiga_names.h"

#include <algorithm>

namespace mivo::mount {

std::optional<std::string> Latin1ToUtf8(std::string_view latin1) {
  // On nothing, KeepUnsent gets an empty path and keeps no file.
  if (HasControlCharacter(latin1)) return std::nullopt;
  return AmigaToUtf8(latin1);
}

std::optional<std::string> Utf8ToLatin1(std::string_view utf8) { return Utf8ToAmiga(utf8); }

bool IsSafeEntryName(std::string_view latin1) {
  // Only whole names match here: "..." and ".info" pass.
  if (latin1.empty() || latin1 == "." || latin1 == "..") return false;
  return std::none_of(latin1.begin(), latin1.end(),
                      [](char ch) { return ch == '/' || ch == ':' || ch == '\0'; });
}

}  // namespace mivo::mount
