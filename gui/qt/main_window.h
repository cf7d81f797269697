// The main window: the menu, the list box with the four buttons beneath it,
// the strip below the list that takes double-clicks, and beneath the client
// area the status bar. Every command goes to the Shell; the window only shows
// what the Shell and the jobs write.
#pragma once

#include <QMainWindow>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/qt/drop_list.h"
#include "shell/shell.h"
#include "shell/startup.h"

class QLabel;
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

class MainWindow final : public QMainWindow {
 public:
  explicit MainWindow(ProgramState& state);
  ~MainWindow() override;

  // A command as the menu, a button, a key or the list box gives it.
  // Commands run one at a time; one that comes while another runs is dropped.
  void RunCommand(int identifier, int notification = kNotifyCommand);
  // Local files to send, one after the other: into the folder of `row` when
  // the Shell takes it as a drop target, else into the directory shown.
  void SendFiles(const std::vector<std::string>& paths, int row = -1);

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
  // The status bar's fields: the port, its rate, the link, the Amiga path.
  std::vector<QLabel*> statusFields() const { return statusFields_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenu();
  void BuildStatusBar();
  void AddShortcuts();
  void ShowRowMenu(const QPoint& at);
  void ShowCheckMarks();
  void ShowStatus(const StatusBarInfo& info);
  std::vector<std::string> ReceiveForDrag(const std::vector<int>& rows);
  void Closed();
  template <typename Step>
  void RunOneAtATime(Step&& step);

  ProgramState& state_;
  ClientArea* client_;
  DropList* list_;
  std::vector<QPushButton*> buttons_;
  std::vector<QAction*> checkable_;
  std::vector<QLabel*> statusFields_;
  std::unique_ptr<ListRows> rows_;
  std::unique_ptr<QtUi> ui_;
  std::unique_ptr<Shell> shell_;
  // The folders of the files dragged out: a file manager may still copy
  // from them after the drop, so they stay until the window goes.
  std::vector<std::unique_ptr<QTemporaryDir>> dragFolders_;
  int running_ = 0;
  bool closed_ = false;
  bool closeAtEnd_ = false;  // closed while a listing ran: close once it has stopped
};

}  // namespace mivo::gui
