/*
 * Converts names between UTF-8 or wide text and Latin-1, the Amiga's one byte a character, and
 * compares Latin-1 names without regard to case. Text bound for the Amiga is decoded one character
 * at a time and handed to TakeCharacter; the first character refused ends the conversion with no
 * result. The reason goes into the caller's NameRefusal, if one was given, and RefusalText turns
 * it into a message. The way back needs no refusal, since each Latin-1 byte equals its Unicode
 * code.
 */
#include "names/amiga_names.h"

#include <fmt/format.h>

#include <algorithm>

#include "names/names_texts.h"

namespace mivo {
namespace {

void Refuse(NameRefusal* why, NameRefusal::Kind kind, char32_t character = 0) {
  if (why) *why = NameRefusal{kind, character, 0};
}

// One UTF-8 character from `bytes` at `i`: its code and length, or a length
// of 0 when the bytes there are not UTF-8.
struct Decoded {
  char32_t code = 0;
  size_t length = 0;
};

// The caller keeps `i` below the size. For C3 A9 the lead leaves 3, and (3 << 6) | 0x29 gives 0xE9
// with length 2.
Decoded DecodeUtf8(std::string_view bytes, size_t i) {
  const auto lead = static_cast<uint8_t>(bytes[i]);
  if (lead < 0x80) return {lead, 1};
  size_t follow = 0;
  char32_t code = 0;
  // C0 and C1 are left out because they could only start overlong forms of codes below 0x80.
  if (lead >= 0xC2 && lead <= 0xDF) {
    follow = 1;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    follow = 2;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    follow = 3;
    code = lead & 0x07;
  } else {
    return {};
  }
  for (size_t k = 1; k <= follow; ++k) {
    if (i + k >= bytes.size()) return {};
    const auto next = static_cast<uint8_t>(bytes[i + k]);
    if ((next & 0xC0) != 0x80) return {};
    code = (code << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and points past U+10FFFF are not UTF-8.
  static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  // `follow` picks the least code that needs that many bytes: E0 80 AF decodes to 0x2F, below
  // 0x800, and is refused.
  if (code < kLeast[follow] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return {};
  return {code, follow + 1};
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Takes one character of a PC text into `latin1`; false, with `why`, when
// the Amiga's names cannot hold it.
bool TakeCharacter(char32_t code, std::string& latin1, NameRefusal* why) {
  // Checked before the cast below, which would otherwise cut a larger code down to some other
  // character's byte.
  if (code > 0xFF) {
    Refuse(why, NameRefusal::Kind::kBeyondLatin1, code);
    return false;
  }
  if (IsControlCharacter(code)) {
    Refuse(why, NameRefusal::Kind::kControl, code);
    return false;
  }
  latin1 += static_cast<char>(code);
  return true;
}

}  // namespace

// For kNotUtf8 `character` holds the raw byte that could not be decoded, not a character code.
std::string RefusalText(const NameRefusal& refusal) {
  const auto code = static_cast<unsigned>(refusal.character);
  switch (refusal.kind) {
    case NameRefusal::Kind::kNone:
      return {};
    case NameRefusal::Kind::kNotUtf8:
      return fmt::format(texts::kNotUtf8, code);
    case NameRefusal::Kind::kNotUtf16:
      return texts::kNotUtf16;
    case NameRefusal::Kind::kBeyondLatin1: {
      std::string shown;
      AppendUtf8(shown, refusal.character);
      return fmt::format(texts::kBeyondLatin1, shown, code);
    }
    case NameRefusal::Kind::kControl:
      return fmt::format(texts::kControlInName, code);
    case NameRefusal::Kind::kTooLong:
      return fmt::format(texts::kAmigaPathTooLongText, kAmigaPathMax, refusal.length);
  }
  return {};
}

bool HasControlCharacter(std::string_view latin1) {
  // Through uint8_t, as a signed char would turn 0xE9 into a huge code.
  return std::any_of(latin1.begin(), latin1.end(),
                     [](char c) { return IsControlCharacter(static_cast<uint8_t>(c)); });
}

std::string AmigaToUtf8(std::string_view latin1) {
  std::string utf8;
  // A Latin-1 character takes at most two bytes in UTF-8.
  utf8.reserve(latin1.size() * 2);
  for (const char c : latin1) AppendUtf8(utf8, static_cast<uint8_t>(c));
  return utf8;
}

std::wstring AmigaToWide(std::string_view latin1) {
  std::wstring wide;
  wide.reserve(latin1.size());
  for (const char c : latin1) wide += static_cast<wchar_t>(static_cast<uint8_t>(c));
  return wide;
}

std::optional<std::string> Utf8ToAmiga(std::string_view utf8, NameRefusal* why) {
  std::string latin1;
  latin1.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const Decoded one = DecodeUtf8(utf8, i);
    if (one.length == 0) {
      // Reports the byte where the bad sequence starts, even when a later byte of it is the wrong
      // one.
      Refuse(why, NameRefusal::Kind::kNotUtf8, static_cast<uint8_t>(utf8[i]));
      return std::nullopt;
    }
    if (!TakeCharacter(one.code, latin1, why)) return std::nullopt;
    i += one.length;
  }
  // Clears a reason left by an earlier call.
  if (why) *why = {};
  return latin1;
}

std::optional<std::string> WideToAmiga(std::wstring_view wide, NameRefusal* why) {
  std::string latin1;
  latin1.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    auto code = static_cast<char32_t>(wide[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      // UTF-16: a character beyond U+FFFF comes as a surrogate pair.
      if (code >= 0xD800 && code <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
          wide[i + 1] <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, so the refusal that follows names
        // the whole character.
        code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char32_t>(wide[i + 1]) - 0xDC00);
        ++i;
      }
    }
    // A surrogate still here had no partner.
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
      Refuse(why, NameRefusal::Kind::kNotUtf16);
      return std::nullopt;
    }
    if (!TakeCharacter(code, latin1, why)) return std::nullopt;
  }
  if (why) *why = {};
  return latin1;
}

// Leaves `why` untouched when the name fits.
bool FitsAmigaPath(std::string_view latin1, NameRefusal* why) {
  if (latin1.size() <= kAmigaPathMax) return true;
  if (why) *why = NameRefusal{NameRefusal::Kind::kTooLong, 0, latin1.size()};
  return false;
}

// The limit applies to the converted bytes: an e with an acute accent counts as one, though UTF-8
// spends two on it.
std::optional<std::string> Utf8ToAmigaPath(std::string_view utf8, NameRefusal* why) {
  std::optional<std::string> latin1 = Utf8ToAmiga(utf8, why);
  if (latin1 && !FitsAmigaPath(*latin1, why)) return std::nullopt;
  return latin1;
}

bool IsUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const Decoded one = DecodeUtf8(bytes, i);
    if (one.length == 0) return false;
    i += one.length;
  }
  return true;
}

std::string FoldAmigaCase(std::string_view latin1) {
  std::string folded(latin1);
  for (char& c : folded) {
    const auto code = static_cast<uint8_t>(c);
    // Capitals lie 0x20 lower, so 0xE9 becomes 0xC9. 0xF7 is the division sign, not a letter, and
    // 0xFF has no capital in Latin-1.
    if ((code >= 'a' && code <= 'z') || (code >= 0xE0 && code <= 0xFE && code != 0xF7)) {
      c = static_cast<char>(code - 0x20);
    }
  }
  return folded;
}

bool SameAmigaName(std::string_view a, std::string_view b) {
  // Folding keeps the length, so names of different sizes are told apart without making copies.
  return a.size() == b.size() && FoldAmigaCase(a) == FoldAmigaCase(b);
}

}  // namespace mivo
