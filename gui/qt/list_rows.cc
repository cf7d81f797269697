#include "gui/qt/list_rows.h"

#include <QListWidget>
#include <QMetaObject>
#include <QThread>
#include <algorithm>

#include "app/display_text.h"
#include "names/amiga_names.h"

namespace mivo::gui {
namespace {

constexpr int kBytesRole = Qt::UserRole;
// An entry's kind (EntryKind as an int) and its Amiga name; absent on a row of text.
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kNameRole = Qt::UserRole + 2;

QByteArray Bytes(const std::string& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString RowDisplayText(const std::string& bytes) {
  return QString::fromStdString(DisplayText(bytes));
}

ListRows::ListRows(QListWidget* list) : list_(list) {}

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
    item->setData(kBytesRole, Bytes(text));
    const int at = (row < 0 || row > list_->count()) ? list_->count() : row;
    list_->insertItem(at, item);
  });
}

void ListRows::InsertEntry(int row, const ListEntry& entry) {
  OnListThread([this, row, &entry] {
    // An entry's bytes are the Amiga's Latin-1, whatever else they might read as.
    const std::string text = EntryRowText(entry);
    auto* item = new QListWidgetItem(QString::fromStdString(AmigaToUtf8(text)));
    item->setData(kBytesRole, Bytes(text));
    item->setData(kKindRole, static_cast<int>(entry.kind));
    item->setData(kNameRole, Bytes(entry.name));
    const int at = (row < 0 || row > list_->count()) ? list_->count() : row;
    list_->insertItem(at, item);
  });
}

std::optional<ListEntry> ListRows::Entry(int row) const {
  std::optional<ListEntry> entry;
  OnListThread([this, row, &entry] {
    const QListWidgetItem* item = list_->item(row);
    if (!item || !item->data(kKindRole).isValid()) return;
    entry = ListEntry{static_cast<EntryKind>(item->data(kKindRole).toInt()),
                      item->data(kNameRole).toByteArray().toStdString()};
  });
  return entry;
}

void ListRows::Delete(int row) {
  OnListThread([this, row] {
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
  return std::find(rows.begin(), rows.end(), current) != rows.end() ? current : rows.front();
}

std::vector<int> ListRows::SelectedRows() const {
  std::vector<int> rows;
  OnListThread([this, &rows] {
    for (const QListWidgetItem* item : list_->selectedItems()) rows.push_back(list_->row(item));
  });
  std::sort(rows.begin(), rows.end());
  return rows;
}

void ListRows::Progress(const ProgressFigures& figures) {
  OnListThread([this, &figures] {
    if (sink_) sink_(figures);
  });
}

void ListRows::SetProgressSink(ProgressSink sink) { sink_ = std::move(sink); }

}  // namespace mivo::gui
