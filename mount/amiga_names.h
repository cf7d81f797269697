// Names between the two sides: Latin-1 on the Amiga, UTF-8 on the PC, and the
// Amiga's way of matching them regardless of case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

// The Latin-1 name folded to upper case the Amiga's way: a-z and the accented
// letters 0xE0 to 0xFE (but 0xF7) become their capitals.
std::string FoldCase(std::string_view latin1);

// True when two Latin-1 names name the same Amiga entry.
bool SameAmigaName(std::string_view a, std::string_view b);

}  // namespace mivo::mount
