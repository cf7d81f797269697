/*
 * Converts names between the Amiga's Latin-1 and the PC's UTF-8, and checks and compares them in
 * Latin-1. Both conversions refuse the same control codes, so a name that passes one comes back
 * unchanged through the other. The checks and comparisons work byte by byte, so UTF-8 must be
 * converted first.
 */
#include "mount/amiga_names.h"

#include <algorithm>

namespace mivo::mount {
namespace {

bool IsControl(unsigned code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

}  // namespace

std::optional<std::string> Latin1ToUtf8(std::string_view latin1) {
  std::string utf8;
  utf8.reserve(latin1.size() * 2);
  for (const char ch : latin1) {
    const auto code = static_cast<unsigned char>(ch);
    if (IsControl(code)) return std::nullopt;
    if (code < 0x80) {
      utf8 += ch;
    } else {
      // 0xE9 gives 0xC3 (0xC0 | 3), then 0xA9 (0x80 | 0x29).
      utf8 += static_cast<char>(0xC0 | (code >> 6));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return utf8;
}

std::optional<std::string> Utf8ToLatin1(std::string_view utf8) {
  std::string latin1;
  latin1.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    unsigned code = lead;
    if (lead >= 0x80) {
      // Only two-byte sequences reach U+00FF: C2 or C3 and one continuation byte.
      if ((lead != 0xC2 && lead != 0xC3) || i + 1 >= utf8.size()) return std::nullopt;
      const auto next = static_cast<unsigned char>(utf8[i + 1]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      code = ((lead & 0x1Fu) << 6) | (next & 0x3Fu);
      ++i;
    }
    // Tested after decoding, because C2 80 to C2 9F are well-formed yet give control codes.
    if (IsControl(code)) return std::nullopt;
    latin1 += static_cast<char>(code);
  }
  return latin1;
}

// An empty name converts without error, so it has to be refused here.
bool IsSafeEntryName(std::string_view latin1) {
  if (latin1.empty() || latin1 == "." || latin1 == "..") return false;
  return std::none_of(latin1.begin(), latin1.end(),
                      [](char ch) { return ch == '/' || ch == ':' || ch == '\0'; });
}

std::string FoldCase(std::string_view latin1) {
  std::string folded(latin1);
  for (char& ch : folded) {
    const auto code = static_cast<unsigned char>(ch);
    // 0xF7 is the division sign, not a letter; 0xDF and 0xFF stay because Latin-1 has no capital
    // for them.
    if ((code >= 'a' && code <= 'z') || (code >= 0xE0 && code <= 0xFE && code != 0xF7)) {
      ch = static_cast<char>(code - 0x20);
    }
  }
  return folded;
}

bool SameAmigaName(std::string_view a, std::string_view b) {
  // Folding keeps the length, so unequal sizes settle it without making copies.
  return a.size() == b.size() && FoldCase(a) == FoldCase(b);
}

}  // namespace mivo::mount
