// The main window: the menu, the list box with the four buttons beneath it,
// and the strip below the list that takes double-clicks. Every command goes to
// the Shell; the window only shows what the Shell and the jobs write.
#pragma once

#include <QListWidget>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "shell/startup.h"

class QPushButton;

namespace mivo::gui {

class ListRows;
class QtUi;

// The main window's client area: lays the list box and the buttons out as the
// program's layout table says, and takes the double-clicks on its strip.
class ClientArea final : public QWidget {
 public:
  explicit ClientArea(QWidget* parent);
  void SetControls(QWidget* list, std::vector<QPushButton*> buttons);
  std::function<void()> onStripDoubleClick;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void LayOut();

  QWidget* list_ = nullptr;
  std::vector<QPushButton*> buttons_;
};

// The list box: entries in insertion order, and local files dropped onto it.
class DropList final : public QListWidget {
 public:
  explicit DropList(QWidget* parent);
  std::function<void(const std::vector<std::string>& paths)> onFilesDropped;
  // Enter or Return on the list.
  std::function<void()> onEnter;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

class MainWindow final : public QMainWindow {
 public:
  explicit MainWindow(ProgramState& state);
  ~MainWindow() override;

  // A command as the menu, a button or the list box gives it. Commands run one
  // at a time; one that comes while another runs is dropped.
  void RunCommand(int identifier, int notification = kNotifyCommand);
  // Local files to send to the current Amiga directory, one after the other.
  void SendFiles(const std::vector<std::string>& paths);

  // Called once the window has closed and no command runs any more: the
  // program's event loop may end.
  std::function<void()> onClosed;

  Shell& shell() { return *shell_; }
  Ui& ui();
  DropList* list() { return list_; }
  ListRows* statusRows() { return rows_.get(); }
  ClientArea* clientArea() { return client_; }
  // The button of a command identifier (2 to 5), or null.
  QPushButton* button(int identifier) const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenu();
  void AddButtonShortcuts();
  void ShowRowMenu(const QPoint& at);
  void ShowCheckMarks();
  void Closed();
  template <typename Step>
  void RunOneAtATime(Step&& step);

  ProgramState& state_;
  ClientArea* client_;
  DropList* list_;
  std::vector<QPushButton*> buttons_;
  std::vector<QAction*> checkable_;
  std::unique_ptr<ListRows> rows_;
  std::unique_ptr<QtUi> ui_;
  std::unique_ptr<Shell> shell_;
  int running_ = 0;
  bool closed_ = false;
};

}  // namespace mivo::gui
