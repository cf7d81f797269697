// SHA-1 from Windows' own cryptography (bcrypt), which every Windows has.
#include <windows.h>
#include <bcrypt.h>

#include "media/digests.h"

namespace mivo::media {

std::string Sha1Hex(std::span<const uint8_t> bytes) {
  constexpr size_t kSha1Bytes = 20;
  unsigned char digest[kSha1Bytes];
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, 0) != 0) return {};
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool done = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0;
  // BCryptHashData takes at most 4 GiB at a time; the images are far smaller.
  done = done &&
         BCryptHashData(hash, const_cast<PUCHAR>(bytes.data()), static_cast<ULONG>(bytes.size()),
                        0) == 0 &&
         BCryptFinishHash(hash, digest, kSha1Bytes, 0) == 0;
  if (hash) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return done ? HexText(digest, kSha1Bytes) : std::string();
}

}  // namespace mivo::media
