#include "browser/listing_parsers.h"

#include "browser/browser_texts.h"

namespace mivo {
namespace {

constexpr size_t kFileMarkerLength = sizeof(texts::kFileMarker) - 1;

}  // namespace

void ListingEntry::Append(char c, size_t room) {
  if (room > kListingEntryMax) room = kListingEntryMax;
  if (length_ < room) text_[length_++] = c;
}

void ListingEntry::Truncate(size_t length) {
  if (length < length_) length_ = length;
}

void ListingParser::Feed(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (!Take(bytes[i])) return;
  }
}

void ListingParser::Emit(const ListingEntry& entry, EntryKind kind) {
  if (rowCount_ >= kListingRowLimit) {
    overflowed_ = true;
    return;
  }
  if (sink_) sink_(rowCount_, ListEntry{kind, entry.Text()});
  ++rowCount_;
}

bool VolumeListParser::Take(uint8_t byte) {
  switch (byte) {
    case 0:
      // Ends the line's name: no volume, unless its ':' came first.
      skip_ = true;
      entry_.Clear();
      return true;
    case ' ':
      skip_ = true;
      entry_.Clear();
      return true;
    case ':':
      // A colon with no name before it is no entry, and changes nothing.
      if (entry_.length() > 0) {
        entry_.Append(':');
        Emit(entry_, EntryKind::kVolume);
        entry_.Clear();
        skip_ = true;
      }
      return true;
    case '\n':
      entry_.Clear();
      skip_ = false;
      return true;
    default:
      // One place is kept free for the closing ':'.
      if (!skip_) entry_.Append(static_cast<char>(byte), kListingEntryMax - 1);
      return true;
  }
}

bool DirectoryListParser::Take(uint8_t byte) {
  if (field_.Take(byte)) return true;
  if (ended_ && byte != '\n') return true;  // after a 0: the rest of the line
  switch (byte) {
    case 0:
      ended_ = true;  // the name ends here; the line's "\n" still lists it
      return true;
    case ' ':
      if (spaces_ < kListingEntryMax) ++spaces_;  // more would not fit anyway
      return true;
    case '\n':
      spaces_ = 0;
      ended_ = false;
      if (field_.bytes[0] != 0) {
        entry_.Truncate(kListingEntryMax - kFileMarkerLength);
        Emit(entry_, EntryKind::kFile);
      } else {
        Emit(entry_, EntryKind::kFolder);
      }
      entry_.Clear();
      field_.count = 0;
      return true;
    default:
      for (; spaces_ > 0; --spaces_) entry_.Append(' ');
      entry_.Append(static_cast<char>(byte));
      return true;
  }
}

bool ShortDirectoryListParser::Take(uint8_t byte) {
  if (field_.Take(byte)) return true;
  if (ended_ && byte != ' ' && byte != '\n') return true;  // after a 0: the rest of the record
  switch (byte) {
    case 0:
      // The name ends here, as at its space; the record ends at the space.
      if (entry_.length() > 0) Emit(entry_, EntryKind::kName);
      entry_.Clear();
      ended_ = true;
      return true;
    case ' ':
      if (ended_) {
        ended_ = false;
        field_.count = 0;
        return true;
      }
      if (entry_.length() > 0) {
        Emit(entry_, EntryKind::kName);
        entry_.Clear();
        field_.count = 0;
      }
      return true;
    case '\n':
      entry_.Clear();
      ended_ = false;
      field_.count = 0;
      return true;
    default:
      entry_.Append(static_cast<char>(byte));
      return true;
  }
}

}  // namespace mivo
