// Feeds arbitrary "DCMD" answers, cut into reads of arbitrary sizes, to the
// mount's entry parser and to the list box's parser side by side, and checks
// what they promise: names within their bound, never a "\n" or a trailing
// space in one, the same entries whatever the reads, and the same names in
// both wherever the list box's fit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "browser/browser_texts.h"
#include "browser/listing_parsers.h"
#include "mount/entry_parser.h"

namespace {

// Names the promise broken, so that a finding says which.
#define Check(condition) \
  ((condition) ? (void)0 : (std::fprintf(stderr, "broken: %s\n", #condition), std::abort()))

struct Parsed {
  std::vector<mivo::mount::RawEntry> entries;
  std::vector<mivo::ListEntry> rows;
};

Parsed Parse(const uint8_t* data, size_t size, size_t piece) {
  Parsed parsed;
  mivo::mount::EntryParser entries(
      [&parsed](const mivo::mount::RawEntry& entry) { parsed.entries.push_back(entry); });
  mivo::DirectoryListParser rows(
      [&parsed](int, const mivo::ListEntry& row) { parsed.rows.push_back(row); });
  for (size_t at = 0; at < size; at += piece) {
    const size_t n = size - at < piece ? size - at : piece;
    entries.Feed(data + at, n);
    rows.Feed(data + at, n);
  }
  return parsed;
}

bool SameEntries(const Parsed& a, const Parsed& b) {
  if (a.entries.size() != b.entries.size() || a.rows != b.rows) return false;
  for (size_t i = 0; i < a.entries.size(); ++i) {
    if (a.entries[i].name != b.entries[i].name ||
        a.entries[i].directory != b.entries[i].directory) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the size of the reads (1 to 256 bytes).
  const size_t piece = size_t{data[0]} + 1;
  ++data;
  --size;
  const Parsed parsed = Parse(data, size, piece);
  for (const auto& entry : parsed.entries) {
    Check(entry.name.size() <= mivo::mount::kLongestEntryName);
    Check(entry.name.find('\n') == std::string::npos);
    Check(entry.name.empty() || entry.name.back() != ' ');
  }
  // A 0 ends an entry, not a read: the reads' sizes change nothing.
  Check(SameEntries(parsed, Parse(data, size, size == 0 ? 1 : size)));

  // Line for line, as long as no name was too long for the mount (it drops
  // those, so the lines no longer pair up): the same kind, and the name cut
  // to the list box's room, which keeps a place for " [FILE]" after a file's.
  if (parsed.entries.size() != parsed.rows.size()) return 0;
  const size_t marker = sizeof(mivo::texts::kFileMarker) - 1;
  for (size_t i = 0; i < parsed.rows.size(); ++i) {
    const auto& entry = parsed.entries[i];
    const mivo::ListEntry& row = parsed.rows[i];
    Check(row.kind == (entry.directory ? mivo::EntryKind::kFolder : mivo::EntryKind::kFile));
    const size_t room = mivo::kListingEntryMax - (entry.directory ? 0 : marker);
    if (entry.name.size() <= room) {
      Check(row.name == entry.name);
    } else {
      Check(row.name.size() == room && entry.name.compare(0, room, row.name) == 0);
    }
  }
  return 0;
}
