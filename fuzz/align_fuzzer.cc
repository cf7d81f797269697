// AlignImage on arbitrary bytes: it must never read or write out of bounds,
// and whatever it accepts must come out padded as promised.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "align/aligner.h"

namespace {

uint32_t Load32(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 |
         uint32_t{bytes[at + 3]};
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Two bytes choose the alignment, below 16,384 so that outputs stay small;
  // odd values and 0 exercise the refusals.
  const uint32_t alignment = (uint32_t{data[0]} << 8 | data[1]) & 0x3FFF;
  const std::vector<uint8_t> source(data + 2, data + size);
  const mivo::AlignedImage image = mivo::AlignImage(source, alignment);
  if (!image.ok()) {
    Check(image.bytes.empty());
    return 0;
  }
  const std::vector<uint8_t>& out = image.bytes;
  const size_t pad = out.size() - source.size();
  Check(out.size() > source.size() && pad <= alignment && pad % 4 == 0);
  Check(out.size() % alignment == 0);

  const size_t tableSize = Load32(source, 8);
  const size_t sizeAt = 24 + 4 * tableSize;
  const uint32_t entry0 = Load32(source, 20);
  const size_t end = sizeAt + 4 + 4 * size_t{entry0 & mivo::kHunkSizeMask};
  const uint32_t newSize = (entry0 & mivo::kHunkSizeMask) + static_cast<uint32_t>(pad / 4);
  Check(Load32(out, 20) == (newSize | (entry0 & mivo::kHunkMemoryFlags)));
  Check(Load32(out, sizeAt) == newSize);
  // Everything else is the source, with the zeros inserted at the end of the data.
  Check(std::equal(source.begin(), source.begin() + 20, out.begin()));
  Check(std::equal(source.begin() + 24, source.begin() + static_cast<std::ptrdiff_t>(sizeAt),
                   out.begin() + 24));
  Check(std::equal(source.begin() + static_cast<std::ptrdiff_t>(sizeAt + 4),
                   source.begin() + static_cast<std::ptrdiff_t>(end),
                   out.begin() + static_cast<std::ptrdiff_t>(sizeAt + 4)));
  Check(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(end),
                    out.begin() + static_cast<std::ptrdiff_t>(end + pad),
                    [](uint8_t b) { return b == 0; }));
  Check(std::equal(source.begin() + static_cast<std::ptrdiff_t>(end), source.end(),
                   out.begin() + static_cast<std::ptrdiff_t>(end + pad)));
  return 0;
}
