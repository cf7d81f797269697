/*
 * Carries each access to the list widget over to the widget's own thread and brings the answer
 * back. A row holds both the text shown and the bytes it was made from, and reading a row prefers
 * the bytes.
 */
#include "gui/qt/list_rows.h"

#include <QListWidget>
#include <QMetaObject>
#include <QThread>
#include <algorithm>

#include "app/display_text.h"

namespace mivo::gui {
namespace {

constexpr int kBytesRole = Qt::UserRole;

}  // namespace

QString RowDisplayText(const std::string& bytes) {
  return QString::fromStdString(DisplayText(bytes));
}

ListRows::ListRows(QListWidget* list) : list_(list) {}

// The call blocks until the action has run, so actions may capture the caller's arguments and
// results by reference. The widget's thread must keep handling events while a worker calls; if it
// just waited for the worker, neither would go on.
template <typename Action>
void ListRows::OnListThread(Action&& action) const {
  if (QThread::currentThread() == list_->thread()) {
    action();
    return;
  }
  QMetaObject::invokeMethod(list_, std::forward<Action>(action), Qt::BlockingQueuedConnection);
}

void ListRows::Reset() {
  OnListThread([this] { list_->clear(); });
}

void ListRows::Insert(int row, const std::string& text) {
  OnListThread([this, row, &text] {
    auto* item = new QListWidgetItem(RowDisplayText(text));
    item->setData(kBytesRole, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    // With three rows, -1 and 7 both become 3, which appends. The count is read inside the action,
    // so it fits the list at the moment of insertion.
    const int at = (row < 0 || row > list_->count()) ? list_->count() : row;
    list_->insertItem(at, item);
  });
}

void ListRows::Delete(int row) {
  OnListThread([this, row] {
    // takeItem() hands the item over to the caller, hence the delete; a row out of range is
    // ignored.
    if (row >= 0 && row < list_->count()) delete list_->takeItem(row);
  });
}

int ListRows::Count() const {
  int count = 0;
  OnListThread([this, &count] { count = list_->count(); });
  return count;
}

std::string ListRows::Text(int row) const {
  std::string text;
  OnListThread([this, row, &text] {
    const QListWidgetItem* item = list_->item(row);
    // A missing row reads as an empty string, just like an empty row.
    if (!item) return;
    const QVariant bytes = item->data(kBytesRole);
    text = bytes.isValid() ? bytes.toByteArray().toStdString() : item->text().toStdString();
  });
  return text;
}

int ListRows::Selected() const {
  // The selection, not the current row: a list that only has the focus has
  // a current row but nothing the user chose. Of several, the one last
  // clicked when it is among them, else the top one.
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return -1;
  int current = -1;
  OnListThread([this, &current] { current = list_->currentRow(); });
  // With rows 2, 5 and 7 selected, a current row of 5 gives 5 and one of 9 gives 2. The two reads
  // are separate trips, but the result always comes from the selection read first.
  return std::find(rows.begin(), rows.end(), current) != rows.end() ? current : rows.front();
}

std::vector<int> ListRows::SelectedRows() const {
  std::vector<int> rows;
  OnListThread([this, &rows] {
    for (const QListWidgetItem* item : list_->selectedItems()) rows.push_back(list_->row(item));
  });
  // Qt promises no order for the selected items, and Selected() relies on the top row being first.
  std::sort(rows.begin(), rows.end());
  return rows;
}

void ListRows::Progress(const ProgressFigures& figures) {
  OnListThread([this, &figures] {
    // Without a sink the figures are dropped.
    if (sink_) sink_(figures);
  });
}

void ListRows::SetProgressSink(ProgressSink sink) { sink_ = std::move(sink); }

}  // namespace mivo::gui
