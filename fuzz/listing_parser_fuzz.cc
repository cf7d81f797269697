// Feeds arbitrary answers to one listing parser, cut into reads of arbitrary
// sizes, and checks what every parser promises: entries stay within their 63
// characters and arrive at consecutive rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "browser/listing_parsers.h"

namespace {

std::unique_ptr<mivo::ListingParser> MakeParser(mivo::ListingParser::EntrySink sink) {
#if MIVO_FUZZ_LISTING == 0
  return std::make_unique<mivo::VolumeListParser>(std::move(sink));
#elif MIVO_FUZZ_LISTING == 1
  return std::make_unique<mivo::DirectoryListParser>(std::move(sink));
#else
  return std::make_unique<mivo::ShortDirectoryListParser>(std::move(sink));
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the size of the reads (1 to 256 bytes).
  const size_t piece = size_t{data[0]} + 1;
  ++data;
  --size;
  int expectedRow = 0;
  auto parser = MakeParser([&expectedRow](int row, const mivo::ListEntry& entry) {
    if (row != expectedRow++ || entry.name.size() > mivo::kListingEntryMax) std::abort();
  });
  for (size_t at = 0; at < size; at += piece) {
    parser->Feed(data + at, size - at < piece ? size - at : piece);
  }
  if (parser->rowCount() != expectedRow) std::abort();
  return 0;
}
