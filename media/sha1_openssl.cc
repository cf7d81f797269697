/*
 * Hashes a byte span with OpenSSL's one-call SHA-1 digest, returned through HexText.
 */
#include <openssl/evp.h>

#include "media/digests.h"

namespace mivo::media {

std::string Sha1Hex(std::span<const uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // EVP_Digest gives 1 on success; a failure becomes an empty string.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr) != 1) return {};
  return HexText(digest, length);
}

}  // namespace mivo::media
