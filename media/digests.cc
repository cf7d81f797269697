/*
 * Turns bytes into hexadecimal text, either directly or as their CRC-32 from zlib.
 */
#include "media/digests.h"

#include <zlib.h>

#include <cstdio>

namespace mivo::media {

std::string Crc32Hex(std::span<const uint8_t> bytes) {
  const unsigned long crc = crc32_z(crc32_z(0, nullptr, 0), bytes.data(), bytes.size());
  char text[16];
  // unsigned long can be 64 bits wide; the mask keeps the output at eight digits.
  std::snprintf(text, sizeof text, "%08lX", crc & 0xFFFFFFFFul);
  return text;
}

std::string HexText(const unsigned char* bytes, size_t length) {
  std::string text;
  char pair[3];
  for (size_t i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    text += pair;
  }
  return text;
}

}  // namespace mivo::media
