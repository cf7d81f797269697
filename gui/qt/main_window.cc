#include "gui/qt/main_window.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>

#include "app/app_texts.h"
#include "gui/qt/list_rows.h"
#include "gui/qt/qt_ui.h"
#include "gui/qt/window_icon.h"
#include "shell/status_bar.h"

namespace mivo::gui {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QString MenuText(const std::string& text, int mnemonic) { return Q(MnemonicText(text, mnemonic)); }

QKeySequence Keys(const std::string& portable) {
  return QKeySequence(Q(portable), QKeySequence::PortableText);
}

// A field of the status bar, told apart from the others by its frame. Where
// the bar is too narrow its text is cut with "..." (whole in its tip), so that
// a long device or path never makes the window wider; `shortest` pixels it
// keeps (0: all of it).
class StatusField final : public QLabel {
 public:
  StatusField(const char* name, Qt::TextElideMode elide, int shortest, QWidget* parent)
      : QLabel(parent), elide_(elide), shortest_(shortest) {
    setObjectName(name);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setContentsMargins(4, 0, 4, 0);
  }
  QSize minimumSizeHint() const override {
    QSize hint = QLabel::minimumSizeHint();
    if (shortest_ > 0) hint.setWidth(std::min(hint.width(), shortest_));
    return hint;
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QFrame::paintEvent(event);  // the frame
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), elide_, area.width()));
  }

 private:
  Qt::TextElideMode elide_;
  int shortest_;
};

bool InMenu(int identifier) {
  for (const MenuPopup& popup : MainMenu()) {
    for (const MenuEntry& entry : popup.entries) {
      if (!entry.separator && entry.id == identifier) return true;
    }
  }
  return false;
}

// The commands that act on the selected rows.
bool NeedsARow(int identifier) {
  return identifier == kCommandOpen || identifier == kCommandReceive;
}

// The smallest client area: the four buttons whole (400 pixels, the width the
// layout is made for) and a few rows of the list above the strip.
QSize MinimumClientSize() {
  constexpr int kTall = 1000;
  constexpr int kListRows = 72;
  const MainLayout layout = LayoutMainWindow(0, kTall);
  const Rect& last = layout.buttons[std::size(layout.buttons) - 1];
  return {last.x + last.width, kTall - layout.listBox.height + kListRows};
}

}  // namespace

ClientArea::ClientArea(QWidget* parent) : QWidget(parent) {
  setObjectName("clientArea");
  // The strip below the list shows the window's background, the dark colour
  // of an application's workspace.
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Dark);
}

void ClientArea::SetControls(QWidget* list, std::vector<QPushButton*> buttons) {
  list_ = list;
  buttons_ = std::move(buttons);
  LayOut();
}

void ClientArea::LayOut() {
  const MainLayout layout = LayoutMainWindow(width(), height());
  if (list_) {
    list_->setGeometry(layout.listBox.x, layout.listBox.y, layout.listBox.width,
                       layout.listBox.height);
  }
  for (size_t i = 0; i < buttons_.size() && i < std::size(layout.buttons); ++i) {
    const Rect& r = layout.buttons[i];
    buttons_[i]->setGeometry(r.x, r.y, r.width, r.height);
  }
}

void ClientArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

void ClientArea::mouseDoubleClickEvent(QMouseEvent* event) {
  // Only the strip's own area gets here: the list and the buttons take their clicks.
  if (event->button() == Qt::LeftButton && onStripDoubleClick) {
    onStripDoubleClick();
    event->accept();
    return;
  }
  QWidget::mouseDoubleClickEvent(event);
}

MainWindow::MainWindow(ProgramState& state) : state_(state) {
  setWindowTitle(QString::fromUtf8(mivo::texts::kMainWindowFirstText));
  setObjectName(QString::fromUtf8(mivo::texts::kMainWindowClass));
  BuildMenu();

  setWindowIcon(ProgramIcon());
  client_ = new ClientArea(this);
  client_->setMinimumSize(MinimumClientSize());
  setCentralWidget(client_);
  list_ = new DropList(client_);
  for (const ButtonSpec& spec : MainButtons()) {
    auto* button = new QPushButton(MenuText(spec.text, spec.mnemonic), client_);
    button->setObjectName(Q(spec.text));
    // Enter presses the button that has the focus, as Space does.
    button->setAutoDefault(true);
    buttons_.push_back(button);
    const int id = spec.id;
    connect(button, &QPushButton::clicked, this, [this, id] { RunCommand(id); });
  }
  client_->SetControls(list_, buttons_);
  // Tab goes from the list through the four buttons and back.
  QWidget* previous = list_;
  for (QPushButton* button : buttons_) {
    setTabOrder(previous, button);
    previous = button;
  }
  AddShortcuts();

  rows_ = std::make_unique<ListRows>(list_);
  ui_ = std::make_unique<QtUi>(this, client_, rows_.get());
  state_.context.statusList = rows_.get();
  shell_ = std::make_unique<Shell>(state_, *ui_);
  shell_->onCommandEnded = [this] {
    ShowCheckMarks();
    if (closeAtEnd_)
      QMetaObject::invokeMethod(
          this, [this] { close(); }, Qt::QueuedConnection);
  };
  ShowCheckMarks();
  BuildStatusBar();

  connect(list_, &QListWidget::itemDoubleClicked, this,
          [this] { RunCommand(kListBoxId, kNotifyDoubleClick); });
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ShowRowMenu(at); });
  client_->onStripDoubleClick = [this] { RunOneAtATime([this] { shell_->DoubleClickStrip(); }); };
  list_->acceptsDropOn = [this](int row) { return shell_->IsDropTarget(row); };
  list_->onFilesDropped = [this](const std::vector<std::string>& paths, int row) {
    SendFiles(paths, row);
  };
  list_->onDragOut = [this](const std::vector<int>& rows) { return ReceiveForDrag(rows); };

  setWindowTitle(QString::fromUtf8(mivo::texts::kMainWindowTitle));
  // The status bar comes below the client area, which keeps its size.
  resize(mivo::texts::kMainWindowWidth,
         mivo::texts::kMainWindowHeight + statusBar()->sizeHint().height());
  list_->setFocus();
}

MainWindow::~MainWindow() {
  // The shutdown (if the window never closed) still has the views it waits in.
  shell_.reset();
  state_.context.statusList = nullptr;
}

Ui& MainWindow::ui() { return *ui_; }

QPushButton* MainWindow::button(int identifier) const {
  const std::vector<ButtonSpec>& specs = MainButtons();
  for (size_t i = 0; i < specs.size() && i < buttons_.size(); ++i) {
    if (specs[i].id == identifier) return buttons_[i];
  }
  return nullptr;
}

void MainWindow::BuildMenu() {
  for (const MenuPopup& popup : MainMenu()) {
    QMenu* menu = menuBar()->addMenu(MenuText(popup.text, popup.mnemonic));
    for (const MenuEntry& entry : popup.entries) {
      if (entry.separator) {
        menu->addSeparator();
        continue;
      }
      QAction* action = menu->addAction(MenuText(entry.text, entry.mnemonic));
      action->setData(entry.id);
      action->setShortcut(Keys(ShortcutOf(entry.id)));
      const int id = entry.id;
      if (entry.checkable) {
        action->setCheckable(true);
        checkable_.push_back(action);
      }
      connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    }
  }
}

// The keys of the commands without a menu item; Enter and Backspace only
// while the list has the focus (elsewhere they press a button or do nothing).
void MainWindow::AddShortcuts() {
  for (const Shortcut& shortcut : MainShortcuts()) {
    if (InMenu(shortcut.id)) continue;  // its item carries it
    auto* action = new QAction(this);
    QList<QKeySequence> keys{Keys(shortcut.keys)};
    if (keys.front() == QKeySequence(Qt::Key_Return)) keys << QKeySequence(Qt::Key_Enter);
    action->setShortcuts(keys);
    action->setData(shortcut.id);
    if (shortcut.onList) {
      action->setShortcutContext(Qt::WidgetShortcut);
      list_->addAction(action);
    } else {
      addAction(action);
    }
    const int id = shortcut.id;
    connect(action, &QAction::triggered, this, [this, id] {
      // The row with the focus frame is the one the user means, also when
      // Tab has brought the focus to the list without selecting it.
      if (NeedsARow(id) && list_->hasFocus() && list_->selectedItems().isEmpty() &&
          list_->currentItem()) {
        list_->currentItem()->setSelected(true);
      }
      RunCommand(id);
    });
  }
}

void MainWindow::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setSizeGripEnabled(true);
  // A long device name gives way first, then the middle of a long path; the
  // rate and the link always show whole.
  statusFields_ = {new StatusField("statusPort", Qt::ElideRight, 60, bar),
                   new StatusField("statusRate", Qt::ElideNone, 0, bar),
                   new StatusField("statusLink", Qt::ElideNone, 0, bar),
                   new StatusField("statusPath", Qt::ElideMiddle, 100, bar)};
  for (QLabel* field : statusFields_) bar->addWidget(field, field == statusFields_.back() ? 1 : 0);
  shell_->onStatusChanged = [this](const StatusBarInfo& info) { ShowStatus(info); };
  ShowStatus(shell_->StatusBar());
}

void MainWindow::ShowStatus(const StatusBarInfo& info) {
  const QString texts[] = {Q(StatusPortText(info)), Q(StatusRateText(info)),
                           Q(StatusLinkText(info)), RowDisplayText(StatusPathText(info))};
  for (size_t i = 0; i < statusFields_.size(); ++i) {
    statusFields_[i]->setText(texts[i]);
    statusFields_[i]->setToolTip(texts[i]);
    statusFields_[i]->setVisible(!texts[i].isEmpty());
  }
}

// The menu of a row: the row under the pointer becomes the selection first,
// as a left click would make it.
void MainWindow::ShowRowMenu(const QPoint& at) {
  QListWidgetItem* item = list_->itemAt(at);
  if (item && !item->isSelected()) list_->setCurrentItem(item);
  const bool chosen = !list_->selectedItems().isEmpty();
  QMenu menu(this);
  menu.setObjectName("rowMenu");
  for (const MenuEntry& entry : RowMenu()) {
    QAction* action = menu.addAction(MenuText(entry.text, entry.mnemonic));
    action->setData(entry.id);
    action->setShortcut(Keys(ShortcutOf(entry.id)));
    action->setShortcutContext(Qt::WidgetShortcut);  // shown only; the window's keys act
    action->setEnabled(chosen || !NeedsARow(entry.id));
  }
  const QPoint where = item ? list_->visualItemRect(item).center() : at;
  QAction* picked = menu.exec(list_->viewport()->mapToGlobal(where));
  if (picked) RunCommand(picked->data().toInt());
}

// Rows dragged out of the list: received into a folder of their own, the
// files then offered to whoever takes the drop. A summary that all came is
// not shown: the drag goes on instead.
std::vector<std::string> MainWindow::ReceiveForDrag(const std::vector<int>& rows) {
  auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/mivo-drag-XXXXXX");
  std::vector<std::string> received;
  if (!folder->isValid()) return received;
  const std::string path = QFile::encodeName(folder->path()).toStdString();
  RunOneAtATime([&] {
    ui_->SetQuietInformation(true);
    received = shell_->ReceiveRows(rows, path);
    ui_->SetQuietInformation(false);
  });
  if (!received.empty()) dragFolders_.push_back(std::move(folder));
  return received;
}

// The program state decides the check marks, not Qt's own toggling.
void MainWindow::ShowCheckMarks() {
  for (QAction* action : checkable_) action->setChecked(shell_->IsChecked(action->data().toInt()));
}

template <typename Step>
void MainWindow::RunOneAtATime(Step&& step) {
  if (running_ > 0 || shell_->IsShutDown()) return;
  ++running_;
  step();
  --running_;
  if (closed_ && running_ == 0) Closed();
}

void MainWindow::RunCommand(int identifier, int notification) {
  bool goOn = true;
  RunOneAtATime([&] { goOn = shell_->DispatchCommand(identifier, notification); });
  ShowCheckMarks();
  if (!goOn) close();  // Exit: the shutdown has run
}

void MainWindow::SendFiles(const std::vector<std::string>& paths, int row) {
  RunOneAtATime([&] { shell_->SendDroppedFiles(paths, row); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A listing (or a probe) runs: it stops first, and the window closes at
  // the command's end, without a wait nested here.
  if (!shell_->IsShutDown() && shell_->Busy() && running_ == 0) {
    closeAtEnd_ = true;
    shell_->DispatchCommand(kCommandStop);
    event->ignore();
    return;
  }
  // A transfer runs behind its progress dialog: the shutdown cancels it and
  // everything after it is refused; the window closes at the worker's end,
  // without a wait nested here.
  if (!shell_->IsShutDown() && shell_->runner().worker().Running()) {
    shell_->runner().ShutdownAfterWorker([this] {
      QMetaObject::invokeMethod(
          this, [this] { close(); }, Qt::QueuedConnection);
    });
    event->ignore();
    return;
  }
  if (!shell_->IsShutDown()) shell_->Shutdown();
  event->accept();
  closed_ = true;
  if (running_ == 0) Closed();
}

void MainWindow::Closed() {
  if (!onClosed) return;
  auto closed = std::move(onClosed);
  onClosed = nullptr;
  closed();
}

}  // namespace mivo::gui
