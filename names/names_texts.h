// Why a PC name has no Amiga form, and the limits, as the user reads them.
#pragma once

namespace mivo::texts {

// {}: the character as UTF-8, {} its code point.
inline constexpr char kBeyondLatin1[] =
    "\"{}\" (U+{:04X}) cannot be part of an Amiga name: the Amiga's names are Latin-1";
// {}: the code point of a control character.
inline constexpr char kControlInName[] =
    "the control character U+{:04X} cannot be part of an Amiga name";
// {}: the first byte that is not UTF-8.
inline constexpr char kNotUtf8[] = "the name is not UTF-8 text (byte 0x{:02X})";
inline constexpr char kNotUtf16[] = "the name is not UTF-16 text (a lone surrogate)";
// {}: the limit; {}: the length.
inline constexpr char kAmigaPathTooLongText[] =
    "an Amiga path has at most {} characters; this one has {}";

}  // namespace mivo::texts
