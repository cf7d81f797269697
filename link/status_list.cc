/*
 * Gives StatusList its defaults for a list that keeps no entries, and builds the text of entry
 * rows. An entry inserted through the default becomes plain text, so Entry has nothing to give
 * back.
 */
#include "link/status_list.h"

#include <cstdio>

#include "link/link_texts.h"

namespace mivo {

void StatusList::Diagnostic(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

void StatusList::Progress(const ProgressFigures&) {}

void StatusList::InsertEntry(int row, const ListEntry& entry) { Insert(row, EntryRowText(entry)); }

std::optional<ListEntry> StatusList::Entry(int) const { return std::nullopt; }

std::string EntryRowText(const ListEntry& entry) {
  const std::string marker = texts::kFileMarker;
  switch (entry.kind) {
    case EntryKind::kFile:
      return entry.name + marker;
    case EntryKind::kFolder:
      // The size test comes first: with a name shorter than the marker the subtraction would wrap
      // and compare would throw. A folder "Docs [FILE]" becomes "Docs [FILE]/".
      if (entry.name.size() >= marker.size() &&
          entry.name.compare(entry.name.size() - marker.size(), marker.size(), marker) == 0) {
        return entry.name + "/";
      }
      return entry.name;
    case EntryKind::kVolume:
    case EntryKind::kName:
      break;
  }
  return entry.name;
}

std::vector<int> StatusList::SelectedRows() const {
  const int row = Selected();
  if (row < 0) return {};
  return {row};
}

}  // namespace mivo
