/*
 * Turns a byte string into UTF-8 by one decision for the whole string: input that passes a strict
 * UTF-8 check comes back unchanged, otherwise every byte is read as one Latin-1 character.
 */
#include "app/display_text.h"

#include <cstdint>

namespace mivo {
namespace {

bool IsUtf8(const std::string& bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<uint8_t>(bytes[i]);
    size_t follow = 0;
    uint32_t point = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // Leads 0xC0 and 0xC1 are left out because they could only spell points below 0x80, which a
    // single byte already holds.
    if (lead >= 0xC2 && lead <= 0xDF) {
      follow = 1;
      point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      follow = 2;
      point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      follow = 3;
      point = lead & 0x07;
    } else {
      return false;
    }
    for (size_t k = 1; k <= follow; ++k) {
      if (i + k >= bytes.size()) return false;
      const auto next = static_cast<uint8_t>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and points past U+10FFFF are not UTF-8.
    static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (point < kLeast[follow] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) {
      return false;
    }
    i += follow + 1;
  }
  return true;
}

}  // namespace

std::string DisplayText(const std::string& bytes) {
  if (IsUtf8(bytes)) return bytes;
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      // A Latin-1 byte is its own code point, at most 0xFF, so two bytes are enough: 0xE9 becomes
      // 0xC3 0xA9.
      text += static_cast<char>(0xC0 | (byte >> 6));
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

}  // namespace mivo
