// The digests of a whole image, for comparing it with a published list.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace mivo::media {

// Eight upper-case hexadecimal digits, as the lists of known ROMs show them.
std::string Crc32Hex(std::span<const uint8_t> bytes);
// Forty lower-case hexadecimal digits.
std::string Sha1Hex(std::span<const uint8_t> bytes);

// Lower-case hexadecimal, two digits a byte.
std::string HexText(const unsigned char* bytes, size_t length);

}  // namespace mivo::media
