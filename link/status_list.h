// The main list box as the link sees it: the display of every operation.
// Row 0 holds a job's title, row 1 its progress, row 2 the track row of a disk write.
#pragma once

#include <string>

namespace mivo {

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
  // The selected row, or -1.
  virtual int Selected() const = 0;
  // Diagnostics that are not meant for the user (a checksum that did not
  // match, a short read): the one sink for them, standard output by default.
  virtual void Diagnostic(const std::string& text);
};

// Replaces `row`: deletes it (if it exists) and inserts `text` in its place.
inline void ReplaceRow(StatusList* list, int row, const std::string& text) {
  if (!list) return;
  list->Delete(row);
  list->Insert(row, text);
}

}  // namespace mivo
