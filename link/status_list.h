// The main list box as the link sees it: the display of every operation.
// Row 0 holds a job's title, row 1 its progress, row 2 the track row of a disk write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mivo {

// Which reading of a job the figures belong to: the transfer itself, or the
// second reading of a verify after it.
enum class ProgressPhase { kTransfer, kVerify };

// A job's progress in numbers, for a bar, a rate and a time left. The rows say
// the same in words for the eyes; no code reads the rows back.
struct ProgressFigures {
  uint64_t bytes = 0;
  uint64_t total = 0;  // 0: the end is not known in advance (a raw receive)
  ProgressPhase phase = ProgressPhase::kTransfer;
  int row = 1;  // the row that shows these figures in words
  friend bool operator==(const ProgressFigures&, const ProgressFigures&) = default;
};

// An entry of a listing as data: what it stands for and the Amiga's own
// bytes of its name (Latin-1; a volume's with its ':'). Nothing reads a kind
// or a name back from a row's text.
enum class EntryKind {
  kVolume,  // "DINF": "DH0:"
  kFolder,  // "DCMD", first field byte 0
  kFile,    // "DCMD", any other first byte
  kName,    // "DDIR": folder or file is not known
};
struct ListEntry {
  EntryKind kind = EntryKind::kName;
  std::string name;
  friend bool operator==(const ListEntry&, const ListEntry&) = default;
};

// The text of an entry's row, in the Amiga's bytes: the name, " [FILE]"
// after a file's. A folder whose own name ends so gets a '/' after it, so
// that it reads as no file's row.
std::string EntryRowText(const ListEntry& entry);

class StatusList {
 public:
  virtual ~StatusList() = default;
  virtual void Reset() = 0;
  // Inserts at `row`; later rows move down. A row past the end is appended.
  virtual void Insert(int row, const std::string& text) = 0;
  // Removes `row`; later rows move up. A row that does not exist is ignored.
  virtual void Delete(int row) = 0;
  virtual int Count() const = 0;
  virtual std::string Text(int row) const = 0;
  // Inserts an entry of a listing at `row`; the row shows EntryRowText. The
  // default keeps the text alone, for a list that keeps no entries.
  virtual void InsertEntry(int row, const ListEntry& entry);
  // The entry `row` shows, or nothing for a row of text (and for a list that
  // keeps no entries).
  virtual std::optional<ListEntry> Entry(int row) const;
  // The selected row, or -1.
  virtual int Selected() const = 0;
  // Every selected row, top to bottom, for a list that lets several rows be
  // selected at once; the default is Selected() alone (none when -1).
  virtual std::vector<int> SelectedRows() const;
  // Diagnostics that are not meant for the user (a checksum that did not
  // match, a short read): the one sink for them, standard output by default.
  virtual void Diagnostic(const std::string& text);
  // The figures of the running job, after every step that moves bytes and
  // once before the first; the default drops them.
  virtual void Progress(const ProgressFigures& figures);
};

// Tells `list` the figures, when there is a list.
inline void ReportProgress(StatusList* list, uint64_t bytes, uint64_t total) {
  if (list) list->Progress(ProgressFigures{bytes, total});
}

// Replaces `row`: deletes it (if it exists) and inserts `text` in its place.
inline void ReplaceRow(StatusList* list, int row, const std::string& text) {
  if (!list) return;
  list->Delete(row);
  list->Insert(row, text);
}

}  // namespace mivo
