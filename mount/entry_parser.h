// The "DCMD" answer as the mount reads it. The list box's parser drops every
// space and cuts long names; a folder of the PC needs the real name, or the
// file could not be fetched under it.
#pragma once

#include <functional>
#include <string>

#include "browser/listing_parsers.h"

namespace mivo::mount {

// Longest name kept; a longer one is dropped whole, as a cut name would name
// another entry.
inline constexpr size_t kLongestEntryName = 255;

struct RawEntry {
  std::string name;  // Latin-1, as the Amiga sent it
  bool directory = false;
};

// One line per entry: the 4-byte field (first byte 0 for a directory), the
// name, the padding spaces, "\n". Spaces inside the name stay, the padding
// after it goes. A 0 byte outside a field ends the read, as for every listing.
class EntryParser final : public ListingParser {
 public:
  using Sink = std::function<void(const RawEntry& entry)>;
  explicit EntryParser(Sink sink) : ListingParser(nullptr), sink_(std::move(sink)) {}

 private:
  bool Take(uint8_t byte) override;
  EntryField field_;
  std::string name_;
  bool overlong_ = false;
  Sink sink_;
};

}  // namespace mivo::mount
