// The parsers of the three listing answers. Each is a small state machine fed
// the bytes of one read at a time: a line may be split between two reads, so
// everything it has collected carries over to the next read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "link/status_list.h"

namespace mivo {

// Characters an entry holds at most (its buffer is 64 bytes with the NUL).
inline constexpr size_t kListingEntryMax = 63;
// Entries one listing keeps at most: far more than an Amiga directory holds,
// few enough that a peer that never stops cannot fill the memory of a list box.
inline constexpr int kListingRowLimit = 50000;

// The entry being collected. Characters beyond its room are dropped; the
// closing ':' of a volume and the " [FILE]" of a file always keep their place,
// so an over-long name is cut, never its marker.
class ListingEntry {
 public:
  // Appends `c` while the entry holds fewer than `room` characters.
  void Append(char c, size_t room = kListingEntryMax);
  // Keeps at most the first `length` characters.
  void Truncate(size_t length);
  void Clear() { length_ = 0; }
  size_t length() const { return length_; }
  std::string Text() const { return std::string(text_.data(), length_); }

 private:
  std::array<char, kListingEntryMax + 1> text_{};
  size_t length_ = 0;
};

class ListingParser {
 public:
  // Receives each finished entry with the row it belongs at (0, 1, 2, ...).
  using EntrySink = std::function<void(int row, const ListEntry& entry)>;

  explicit ListingParser(EntrySink sink) : sink_(std::move(sink)) {}
  virtual ~ListingParser() = default;
  ListingParser(const ListingParser&) = delete;
  ListingParser& operator=(const ListingParser&) = delete;

  // Walks the bytes of one read from the first; the next read goes on in the
  // state reached. A 0 byte that is not part of an entry field ends the entry
  // being collected (a name that a companion ended as a C string), never the
  // read: the entries after it are all listed.
  void Feed(const uint8_t* bytes, size_t count);

  // Entries found so far; the next one goes to this row.
  int rowCount() const { return rowCount_; }
  // True once an entry came beyond kListingRowLimit; it and those after it are dropped.
  bool overflowed() const { return overflowed_; }

 protected:
  // Takes one byte; false would end the read (none of the parsers does).
  virtual bool Take(uint8_t byte) = 0;
  void Emit(const ListingEntry& entry, EntryKind kind);

  ListingEntry entry_;

 private:
  EntrySink sink_;
  int rowCount_ = 0;
  bool overflowed_ = false;
};

// "DINF": lines; an entry is a name without spaces directly followed by ':'
// at the start of a line. The rest of its line is ignored.
class VolumeListParser final : public ListingParser {
 public:
  using ListingParser::ListingParser;

 private:
  bool Take(uint8_t byte) override;
  bool skip_ = false;
};

// The 4-byte entry field that starts each line of "DCMD" and each record of
// "DDIR". Its bytes are taken whatever they are: a 0 or a "\n" among them ends nothing.
struct EntryField {
  std::array<uint8_t, 4> bytes{};
  int count = 0;
  // True when `byte` went into the field.
  bool Take(uint8_t byte) {
    if (count >= 4) return false;
    bytes[static_cast<size_t>(count++)] = byte;
    return true;
  }
};

// "DCMD": one line per entry, the field (first byte 0 for a directory), the
// name, maybe spaces, "\n". Spaces inside the name stay, so that the entry
// names a file that can be received; the padding after it goes (a name that
// itself ends in a space cannot be told from its padding). A file's name is
// cut so that its row fits the entry with " [FILE]".
class DirectoryListParser final : public ListingParser {
 public:
  using ListingParser::ListingParser;

 private:
  bool Take(uint8_t byte) override;
  EntryField field_;
  // Spaces seen since the last other character of the name: kept only when
  // another character follows them.
  size_t spaces_ = 0;
  bool ended_ = false;  // a 0 ended the name: the rest of the line is dropped
};

// "DDIR": records of a field, a name and one space; a "\n" after the field
// discards the name collected so far.
class ShortDirectoryListParser final : public ListingParser {
 public:
  using ListingParser::ListingParser;

 private:
  bool Take(uint8_t byte) override;
  EntryField field_;
  bool ended_ = false;  // a 0 ended the name: the rest of the record is dropped
};

}  // namespace mivo
