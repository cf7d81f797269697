#include "media/digests.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>

namespace mivo::media {

std::string Crc32Hex(std::span<const uint8_t> bytes) {
  const unsigned long crc = crc32_z(crc32_z(0, nullptr, 0), bytes.data(), bytes.size());
  char text[16];
  std::snprintf(text, sizeof text, "%08lX", crc & 0xFFFFFFFFul);
  return text;
}

std::string Sha1Hex(std::span<const uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr) != 1) return {};
  std::string text;
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    text += pair;
  }
  return text;
}

}  // namespace mivo::media
