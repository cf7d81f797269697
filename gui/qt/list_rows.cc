#include "gui/qt/list_rows.h"

#include <QListWidget>
#include <QMetaObject>
#include <QThread>

#include "app/display_text.h"

namespace mivo::gui {
namespace {

constexpr int kBytesRole = Qt::UserRole;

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
    item->setData(kBytesRole, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    const int at = (row < 0 || row > list_->count()) ? list_->count() : row;
    list_->insertItem(at, item);
  });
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
  int selected = -1;
  // The selection, not the current row: a list that only has the focus has
  // a current row but nothing the user chose.
  OnListThread([this, &selected] {
    const QList<QListWidgetItem*> items = list_->selectedItems();
    if (!items.isEmpty()) selected = list_->row(items.first());
  });
  return selected;
}

void ListRows::Progress(const ProgressFigures& figures) {
  OnListThread([this, &figures] {
    if (sink_) sink_(figures);
  });
}

void ListRows::SetProgressSink(ProgressSink sink) { sink_ = std::move(sink); }

}  // namespace mivo::gui
