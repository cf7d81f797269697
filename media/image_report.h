// The checks of a ROM or ADF image as rows for the status list, with the
// verdict.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mivo::media {

enum class ImageKind { kUnknown, kRom, kAdf };

struct ImageReport {
  ImageKind kind = ImageKind::kUnknown;
  // A known kind that passed every check.
  bool good = false;
  // A check found a fault. A disk that is not a DOS disk is neither good nor
  // damaged: games often are so.
  bool damaged = false;
  std::vector<std::string> rows;  // the check, then the digests
};

// The kind by the size, then by the first bytes, then by the ".rom" or ".adf"
// at the end of `name`.
ImageKind GuessKind(std::span<const uint8_t> image, const std::string& name = "");

// Checks `image` as `kind` (guessed when unknown).
ImageReport CheckImage(std::span<const uint8_t> image, ImageKind kind = ImageKind::kUnknown,
                       const std::string& name = "");

}  // namespace mivo::media
