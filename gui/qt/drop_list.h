// The main window's list box: entries in insertion order, several rows
// selected at once, local files dropped onto it (onto a folder row, which is
// highlighted while they are over it, or anywhere else), rows dragged out of
// it as files, and a row wider than the list shown whole in a tip.
#pragma once

#include <QListWidget>
#include <functional>
#include <string>
#include <vector>

namespace mivo::gui {

class DropList final : public QListWidget {
 public:
  explicit DropList(QWidget* parent);

  // Whether files dropped onto `row` go into that row's folder.
  std::function<bool(int row)> acceptsDropOn;
  // Local files dropped: onto `row` when acceptsDropOn took it, else -1.
  std::function<void(const std::vector<std::string>& paths, int row)> onFilesDropped;
  // The rows a drag out of the list takes, made local files before the drag
  // goes on: their paths, or none to drag nothing.
  std::function<std::vector<std::string>(const std::vector<int>& rows)> onDragOut;

  // The row highlighted as the target of the files dragged over it, or -1.
  int dropRow() const { return dropRow_; }
  // True while rows are being dragged out of the list.
  bool draggingOut() const { return draggingOut_; }
  // The selected rows, top to bottom.
  std::vector<int> SelectedRows() const;

 protected:
  bool viewportEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;

 private:
  int DropRowAt(const QPoint& at) const;
  void HighlightDropRow(int row);

  int dropRow_ = -1;
  bool draggingOut_ = false;
};

}  // namespace mivo::gui
