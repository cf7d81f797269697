// Feeds arbitrary bytes to the ROM and ADF checks, as a ROM image, as an ADF
// image and as a file of unknown kind, and checks what they promise: two rows,
// a volume name of at most 30 characters, a verdict that is never both good
// and damaged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "media/adf_check.h"
#include "media/image_report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> image(data, size);
  for (const auto kind : {mivo::media::ImageKind::kRom, mivo::media::ImageKind::kAdf,
                          mivo::media::ImageKind::kUnknown}) {
    const auto report = mivo::media::CheckImage(image, kind);
    if (report.rows.size() != 2 || (report.good && report.damaged)) std::abort();
  }
  const auto adf = mivo::media::CheckAdf(image);
  size_t characters = 0;
  for (const char c : adf.volumeName) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (characters > mivo::media::kLongestVolumeName) std::abort();
  return 0;
}
