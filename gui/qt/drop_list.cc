#include "gui/qt/drop_list.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QFile>
#include <QHelpEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyleOption>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <algorithm>

namespace mivo::gui {
namespace {

// The local files among dropped URLs; nothing when any of them is not one.
std::vector<std::string> LocalFiles(const QMimeData* data) {
  std::vector<std::string> paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) return {};
    paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  }
  return paths;
}

}  // namespace

DropList::DropList(QWidget* parent) : QListWidget(parent) {
  setObjectName("listBox");
  setSortingEnabled(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setAcceptDrops(true);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  // The list's own drop indicator knows only its own rows; the row that
  // takes files is painted here.
  setDropIndicatorShown(false);
}

std::vector<int> DropList::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

bool DropList::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // A row wider than the list shows whole beside the pointer; the
    // horizontal scroll bar reaches it too.
    auto* help = static_cast<QHelpEvent*>(event);
    QListWidgetItem* item = itemAt(help->pos());
    QRect text = item ? visualItemRect(item) : QRect();
    if (item) text.setWidth(sizeHintForIndex(indexFromItem(item)).width());
    if (item && (text.left() < 0 || text.right() >= viewport()->width())) {
      QToolTip::showText(help->globalPos(), item->text(), viewport(), visualItemRect(item));
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QListWidget::viewportEvent(event);
}

void DropList::paintEvent(QPaintEvent* event) {
  QListWidget::paintEvent(event);
  const QListWidgetItem* target = dropRow_ >= 0 ? item(dropRow_) : nullptr;
  if (!target) return;
  QPainter painter(viewport());
  QStyleOption option;
  option.initFrom(this);
  option.rect = visualItemRect(target);
  QColor fill = palette().color(QPalette::Highlight);
  fill.setAlpha(90);
  painter.fillRect(option.rect, fill);
  painter.setPen(palette().color(QPalette::Highlight));
  style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemDrop, &option, &painter, this);
}

int DropList::DropRowAt(const QPoint& at) const {
  const QListWidgetItem* under = itemAt(at);
  if (!under) return -1;
  const int under_row = row(under);
  return acceptsDropOn && acceptsDropOn(under_row) ? under_row : -1;
}

void DropList::HighlightDropRow(int row) {
  if (row == dropRow_) return;
  dropRow_ = row;
  viewport()->update();
}

void DropList::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void DropList::dragMoveEvent(QDragMoveEvent* event) {
  // Rows dragged out of this list come back as the files they became: not
  // something to send to the Amiga again.
  if (event->source() == this || LocalFiles(event->mimeData()).empty()) {
    HighlightDropRow(-1);
    event->ignore();
    return;
  }
  HighlightDropRow(DropRowAt(event->position().toPoint()));
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void DropList::dragLeaveEvent(QDragLeaveEvent* event) {
  HighlightDropRow(-1);
  QListWidget::dragLeaveEvent(event);
}

void DropList::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths = LocalFiles(event->mimeData());
  const int target = DropRowAt(event->position().toPoint());
  HighlightDropRow(-1);
  if (event->source() == this || paths.empty()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  // The sending runs modal dialogs: not inside the drop, whose source waits for it.
  if (onFilesDropped) {
    QTimer::singleShot(0, this, [this, paths = std::move(paths), target] {
      if (onFilesDropped) onFilesDropped(paths, target);
    });
  }
}

void DropList::startDrag(Qt::DropActions) {
  if (!onDragOut) return;
  // The files must be whole before a drop: a file manager copies them from
  // their URLs at once, and the desktop asks for nothing else. So they come
  // from the Amiga first, behind the progress dialog, while the button is held.
  const std::vector<std::string> paths = onDragOut(SelectedRows());
  if (paths.empty()) return;
  QList<QUrl> urls;
  for (const std::string& path : paths) {
    urls << QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path)));
  }
  auto* files = new QMimeData;
  files->setUrls(urls);
  auto* drag = new QDrag(this);
  drag->setMimeData(files);
  drag->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(32, 32));
  draggingOut_ = true;
  drag->exec(Qt::CopyAction, Qt::CopyAction);
  draggingOut_ = false;
}

}  // namespace mivo::gui
