/*
 * Keeps the rows, the entry behind each row, the selection and the last figures under one mutex,
 * and hands readers copies. Changes to the rows go through Put, Delete or Reset, which edit under
 * the lock, release it and then call Changed to tell the observer. Selecting, diagnostics and
 * progress figures change state without that call.
 */
#include "app/status_rows.h"

#include <algorithm>

namespace mivo {

void StatusRows::SetObserver(Observer observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

// Diagnostics and the observer outlast a reset. The observer is told even when the list was
// already empty.
void StatusRows::Reset() {
  {
    std::lock_guard lock(mutex_);
    rows_.clear();
    entries_.clear();
    selected_.clear();
    progress_.reset();
  }
  Changed();
}

void StatusRows::Insert(int row, const std::string& text) { Put(row, text, std::nullopt); }

void StatusRows::InsertEntry(int row, const ListEntry& entry) {
  Put(row, EntryRowText(entry), entry);
}

void StatusRows::Put(int row, const std::string& text, const std::optional<ListEntry>& entry) {
  {
    std::lock_guard lock(mutex_);
    // A negative row or one past the end appends: with 3 rows, both -1 and 7 give position 3. The
    // same position serves both vectors, which must stay equally long.
    const size_t at = row < 0 ? rows_.size() : std::min<size_t>(row, rows_.size());
    rows_.insert(rows_.begin() + static_cast<long>(at), text);
    entries_.insert(entries_.begin() + static_cast<long>(at), entry);
  }
  Changed();
}

std::optional<ListEntry> StatusRows::Entry(int row) const {
  std::lock_guard lock(mutex_);
  if (row < 0 || static_cast<size_t>(row) >= entries_.size()) return std::nullopt;
  return entries_[row];
}

void StatusRows::Delete(int row) {
  {
    std::lock_guard lock(mutex_);
    if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return;
    rows_.erase(rows_.begin() + row);
    entries_.erase(entries_.begin() + row);
    // The selection holds positions, so those past the new end must go: with 4 rows and {1, 3}
    // selected, a delete leaves 3 rows and {1}.
    const int count = static_cast<int>(rows_.size());
    std::erase_if(selected_, [count](int selected) { return selected >= count; });
  }
  Changed();
}

int StatusRows::Count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(rows_.size());
}

std::string StatusRows::Text(int row) const {
  std::lock_guard lock(mutex_);
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return {};
  return rows_[row];
}

int StatusRows::Selected() const {
  std::lock_guard lock(mutex_);
  return selected_.empty() ? -1 : selected_.front();
}

std::vector<int> StatusRows::SelectedRows() const {
  std::lock_guard lock(mutex_);
  return selected_;
}

void StatusRows::Select(int row) { SelectRows({row}); }

void StatusRows::SelectRows(const std::vector<int>& rows) {
  std::lock_guard lock(mutex_);
  selected_.clear();
  for (int row : rows) {
    if (row >= 0 && static_cast<size_t>(row) < rows_.size()) selected_.push_back(row);
  }
  // unique drops only neighbouring duplicates, hence the sort first: {4, 1, 1} becomes {1, 4}, and
  // Selected gives 1.
  std::sort(selected_.begin(), selected_.end());
  selected_.erase(std::unique(selected_.begin(), selected_.end()), selected_.end());
}

std::vector<std::string> StatusRows::Rows() const {
  std::lock_guard lock(mutex_);
  return rows_;
}

void StatusRows::Diagnostic(const std::string& text) {
  std::lock_guard lock(mutex_);
  diagnostics_.push_back(text);
}

std::vector<std::string> StatusRows::Diagnostics() const {
  std::lock_guard lock(mutex_);
  return diagnostics_;
}

// Takes the mutex itself, which is not recursive, so callers must have released it. The observer
// runs on copies with the lock free, so it may call back into the list without a deadlock.
void StatusRows::Changed() {
  Observer observer;
  std::vector<std::string> rows;
  {
    std::lock_guard lock(mutex_);
    if (!observer_) return;
    observer = observer_;
    rows = rows_;
  }
  observer(rows);
}

// Figures are not rows: the observer hears of row changes only.
void StatusRows::Progress(const ProgressFigures& figures) {
  std::lock_guard lock(mutex_);
  progress_ = figures;
}

std::optional<ProgressFigures> StatusRows::LastProgress() const {
  std::lock_guard lock(mutex_);
  return progress_;
}

}  // namespace mivo
