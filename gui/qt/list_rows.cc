/*
 * Keeps the rows in a vector under a mutex and repeats each change on the list box. A changing
 * method alters the vector under the lock, releases it, then passes a closure to OnList, which
 * runs or queues it depending on the thread. The selection is read from the list box itself.
 */
#include "gui/qt/list_rows.h"

#include <QListWidget>
#include <QMetaObject>
#include <QThread>
#include <algorithm>

#include "app/display_text.h"
#include "names/amiga_names.h"

namespace mivo::gui {
namespace {

QListWidgetItem* ItemOf(const std::string& bytes, const std::optional<ListEntry>& entry) {
  // An entry's bytes are the Amiga's Latin-1, whatever else they might read as.
  return new QListWidgetItem(entry ? QString::fromStdString(AmigaToUtf8(bytes))
                                   : RowDisplayText(bytes));
}

}  // namespace

QString RowDisplayText(const std::string& bytes) {
  return QString::fromStdString(DisplayText(bytes));
}

ListRows::ListRows(QListWidget* list) : list_(list) {}

// A queued change runs after the caller has returned, so the closures copy the row, text and
// figures.
template <typename Change>
void ListRows::OnList(Change&& change) {
  if (QThread::currentThread() == list_->thread()) {
    change();
    return;
  }
  QMetaObject::invokeMethod(list_, std::forward<Change>(change), Qt::QueuedConnection);
}

// With 3 rows, -1 and 7 both give 3, the end, while 1 stays 1.
int ListRows::InsertAt(int row, int count) { return (row < 0 || row > count) ? count : row; }

void ListRows::Reset() {
  {
    // The lock ends with this block because OnList may run the change at once; a list signal
    // handler that then called Count() would lock the same non-recursive mutex again.
    const std::lock_guard<std::mutex> lock(mutex_);
    rows_.clear();
  }
  OnList([this] { list_->clear(); });
}

void ListRows::Insert(int row, const std::string& text) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    rows_.insert(rows_.begin() + InsertAt(row, static_cast<int>(rows_.size())), Row{text, {}});
  }
  OnList([this, row, text] { list_->insertItem(InsertAt(row, list_->count()), ItemOf(text, {})); });
}

void ListRows::InsertEntry(int row, const ListEntry& entry) {
  const std::string text = EntryRowText(entry);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    rows_.insert(rows_.begin() + InsertAt(row, static_cast<int>(rows_.size())), Row{text, entry});
  }
  OnList([this, row, text, entry] {
    list_->insertItem(InsertAt(row, list_->count()), ItemOf(text, entry));
  });
}

void ListRows::Delete(int row) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    rows_.erase(rows_.begin() + row);
  }
  OnList([this, row] {
    // takeItem gives up the list's ownership of the item, so it is deleted here.
    if (row >= 0 && row < list_->count()) delete list_->takeItem(row);
  });
}

int ListRows::Count() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(rows_.size());
}

std::string ListRows::Text(int row) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
  return rows_[static_cast<size_t>(row)].bytes;
}

// Null for a row out of range and also for one inserted as plain text.
std::optional<ListEntry> ListRows::Entry(int row) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (row < 0 || row >= static_cast<int>(rows_.size())) return std::nullopt;
  return rows_[static_cast<size_t>(row)].entry;
}

// With rows 2 and 5 selected, current row 5 gives 5 and current row 8 gives 2.
int ListRows::Selected() const {
  // The selection, not the current row: a list that only has the focus has
  // a current row but nothing the user chose. Of several, the one last
  // clicked when it is among them, else the top one.
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return -1;
  const int current = list_->currentRow();
  return std::find(rows.begin(), rows.end(), current) != rows.end() ? current : rows.front();
}

std::vector<int> ListRows::SelectedRows() const {
  std::vector<int> rows;
  for (const QListWidgetItem* item : list_->selectedItems()) rows.push_back(list_->row(item));
  // Selected() relies on this order when it takes front() as the top row.
  std::sort(rows.begin(), rows.end());
  return rows;
}

void ListRows::Progress(const ProgressFigures& figures) {
  OnList([this, figures] {
    // Tested when the change runs, so figures still queued after the sink was cleared are dropped.
    if (sink_) sink_(figures);
  });
}

void ListRows::SetProgressSink(ProgressSink sink) { sink_ = std::move(sink); }

}  // namespace mivo::gui
