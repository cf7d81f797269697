// The "DCMD" and "DINF" answers as the mount reads them. The list box's
// parsers cut long names and keep nothing after a volume's name; a folder of
// the PC needs the real name, or the file could not be fetched under it, and
// df needs the size the volume list gives.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
// after it goes. A 0 byte outside a field ends the name, and the rest of its
// line is dropped, as for every listing.
class EntryParser final : public ListingParser {
 public:
  using Sink = std::function<void(const RawEntry& entry)>;
  explicit EntryParser(Sink sink) : ListingParser(nullptr), sink_(std::move(sink)) {}

 private:
  bool Take(uint8_t byte) override;
  EntryField field_;
  std::string name_;
  bool overlong_ = false;
  bool ended_ = false;  // a 0 came: the rest of the line is dropped
  Sink sink_;
};

struct VolumeEntry {
  std::string name;               // Latin-1, without the ':'
  std::optional<uint64_t> bytes;  // the size after the name, when the line gives one
};

// The size that a volume line gives after its name: a number with K, M or G
// after it (a number alone counts bytes), or nothing.
std::optional<uint64_t> VolumeSize(const std::string& rest);

// Lines: a volume is a name without spaces directly followed by ':' at the
// start of a line (the same names the list box finds); the rest of its line
// holds its size. Lines that begin with a space, or whose first word has no
// ':', hold no volume.
class VolumeParser final : public ListingParser {
 public:
  explicit VolumeParser(std::vector<VolumeEntry>& out) : ListingParser(nullptr), out_(out) {}

 private:
  bool Take(uint8_t byte) override;
  void EndLine();
  std::vector<VolumeEntry>& out_;
  std::string name_;
  std::string rest_;
  bool inName_ = true;  // still at the line's first word
  bool skip_ = false;   // the line holds no volume
  bool overlong_ = false;
  bool ended_ = false;  // a 0 came: the rest of the line is dropped
};

}  // namespace mivo::mount
