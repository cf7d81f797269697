// Amiga names between the two sides. The Amiga's names are Latin-1 bytes and
// go on the line as they are; on the PC a name is UTF-8 (or the UTF-16 of the
// wide Windows calls). This is the one conversion each way: a listed name is
// kept as the Amiga's bytes and converted only to be shown or to name a local
// file; a name typed or taken from the PC is converted before any word goes
// out, and refused, naming the character, when Latin-1 cannot hold it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mivo {

// The longest Amiga path the link sends (a buffer of 256 bytes with its NUL
// at the companion's end), counted in the Latin-1 bytes that go out.
inline constexpr size_t kAmigaPathMax = 255;
// The longest name of one entry that AmigaDOS keeps (a FileInfoBlock holds
// 107 characters and the NUL).
inline constexpr size_t kAmigaNameMax = 107;

// Why a PC text has no Amiga form.
struct NameRefusal {
  enum class Kind { kNone, kNotUtf8, kNotUtf16, kBeyondLatin1, kControl, kTooLong };
  Kind kind = Kind::kNone;
  char32_t character = 0;  // the character (kBeyondLatin1, kControl) or the byte (kNotUtf8)
  size_t length = 0;       // kTooLong: the length in Latin-1 bytes
};

// The message for a refusal, ready to show after "cannot ...: ".
std::string RefusalText(const NameRefusal& refusal);

// Control characters: C0, DEL and C1. A name that holds one is not typed
// by a user; on the Amiga's side it may exist, and is then shown escaped.
inline bool IsControlCharacter(char32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}
bool HasControlCharacter(std::string_view latin1);

// Amiga to PC: every byte is the character of its code, so this never fails.
std::string AmigaToUtf8(std::string_view latin1);
std::wstring AmigaToWide(std::string_view latin1);

// PC to Amiga. Nothing, with `why` set, when the text is not UTF-8 (UTF-16),
// holds a character beyond U+00FF or a control character.
std::optional<std::string> Utf8ToAmiga(std::string_view utf8, NameRefusal* why = nullptr);
std::optional<std::string> WideToAmiga(std::wstring_view wide, NameRefusal* why = nullptr);

// A PC text as an Amiga path to send: converted, and at most kAmigaPathMax
// Latin-1 bytes long.
std::optional<std::string> Utf8ToAmigaPath(std::string_view utf8, NameRefusal* why = nullptr);
// An Amiga path (already Latin-1) that the link may send; `why` gets the
// length when it is too long.
bool FitsAmigaPath(std::string_view latin1, NameRefusal* why = nullptr);

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing past U+10FFFF).
bool IsUtf8(std::string_view bytes);

// The AmigaDOS case rule: names match whatever the case of their letters,
// the accented letters of Latin-1 (0xE0 to 0xFE but 0xF7) included.
std::string FoldAmigaCase(std::string_view latin1);
bool SameAmigaName(std::string_view a, std::string_view b);

}  // namespace mivo
