/*
 * Turns bytes into hexadecimal text: zlib's CRC-32 as one padded number, or each byte as its own
 * two digits.
 */
#include "media/digests.h"

#include <fmt/format.h>
#include <zlib.h>

#include <iterator>

namespace mivo::media {

std::string Crc32Hex(std::span<const uint8_t> bytes) {
  // The inner call with a null pointer yields zlib's starting value.
  const unsigned long crc = crc32_z(crc32_z(0, nullptr, 0), bytes.data(), bytes.size());
  return fmt::format("{:08X}", crc & 0xFFFFFFFFul);
}

std::string HexText(const unsigned char* bytes, size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) fmt::format_to(std::back_inserter(text), "{:02x}", bytes[i]);
  return text;
}

}  // namespace mivo::media
