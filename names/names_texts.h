// Why a PC name has no Amiga form, and the limits, as the user reads them.
#pragma once

namespace mivo::texts {

// %s: the character as UTF-8, %04X its code point.
inline constexpr char kBeyondLatin1[] =
    "\"%s\" (U+%04X) cannot be part of an Amiga name: the Amiga's names are Latin-1";
// %04X: the code point of a control character.
inline constexpr char kControlInName[] =
    "the control character U+%04X cannot be part of an Amiga name";
// %02X: the first byte that is not UTF-8.
inline constexpr char kNotUtf8[] = "the name is not UTF-8 text (byte 0x%02X)";
inline constexpr char kNotUtf16[] = "the name is not UTF-16 text (a lone surrogate)";
// %d: the limit; %d: the length.
inline constexpr char kAmigaPathTooLongText[] =
    "an Amiga path has at most %d characters; this one has %d";

}  // namespace mivo::texts
