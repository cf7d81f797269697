// The names a folder of the mount may show. The conversions between the
// Amiga's Latin-1 and the PC's UTF-8 and the case rule are names/amiga_names.h;
// the mount adds that a name with a control character is not shown at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "names/amiga_names.h"

namespace mivo::mount {

// The Latin-1 name as UTF-8, or nothing when it holds a byte that no PC name
// should carry: a control character (below 0x20, 0x7F, 0x80 to 0x9F).
std::optional<std::string> Latin1ToUtf8(std::string_view latin1);

// The UTF-8 name as Latin-1, or nothing when it is not valid UTF-8, holds a
// character beyond U+00FF, or a control character.
std::optional<std::string> Utf8ToLatin1(std::string_view utf8);

// True when a listed Amiga name may appear in a folder of the mount: not
// empty, not "." or "..", and without '/', ':' or a NUL, so that it can name
// nothing but an entry of the folder it was listed in.
bool IsSafeEntryName(std::string_view latin1);

}  // namespace mivo::mount
