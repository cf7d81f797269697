#include "gui/qt/main_window.h"

#include <QCloseEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QDragEnterEvent>
#include <QFile>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "app/app_texts.h"
#include "gui/qt/gui_texts.h"
#include "gui/qt/list_rows.h"
#include "gui/qt/qt_ui.h"
#include "gui/qt/window_icon.h"
#include "gui/qt/window_keys.h"

namespace mivo::gui {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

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

DropList::DropList(QWidget* parent) : QListWidget(parent) {
  setObjectName("listBox");
  setSortingEnabled(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
}

void DropList::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onEnter) {
    // The row with the focus frame is the one the user means, also when
    // Tab has brought the focus here without selecting it.
    if (selectedItems().isEmpty() && currentItem()) currentItem()->setSelected(true);
    event->accept();
    onEnter();
    return;
  }
  QListWidget::keyPressEvent(event);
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

void DropList::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void DropList::dragMoveEvent(QDragMoveEvent* event) {
  if (LocalFiles(event->mimeData()).empty()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void DropList::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths = LocalFiles(event->mimeData());
  if (paths.empty()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  // The sending runs modal dialogs: not inside the drop, whose source waits for it.
  if (onFilesDropped) {
    QTimer::singleShot(0, this, [this, paths = std::move(paths)] {
      if (onFilesDropped) onFilesDropped(paths);
    });
  }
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
    auto* button = new QPushButton(WithAccessKey(spec.text), client_);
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
  AddButtonShortcuts();

  rows_ = std::make_unique<ListRows>(list_);
  ui_ = std::make_unique<QtUi>(this, client_, rows_.get());
  state_.context.statusList = rows_.get();
  shell_ = std::make_unique<Shell>(state_, *ui_);
  ShowCheckMarks();

  connect(list_, &QListWidget::itemDoubleClicked, this,
          [this] { RunCommand(kListBoxId, kNotifyDoubleClick); });
  list_->onEnter = [this] { RunCommand(kListBoxId, kNotifyDoubleClick); };
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ShowRowMenu(at); });
  client_->onStripDoubleClick = [this] { RunOneAtATime([this] { shell_->DoubleClickStrip(); }); };
  list_->onFilesDropped = [this](const std::vector<std::string>& paths) { SendFiles(paths); };

  setWindowTitle(QString::fromUtf8(mivo::texts::kMainWindowTitle));
  resize(mivo::texts::kMainWindowWidth, mivo::texts::kMainWindowHeight);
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
    QMenu* menu = menuBar()->addMenu(WithAccessKey(popup.text));
    for (const MenuEntry& entry : popup.entries) {
      if (entry.separator) {
        menu->addSeparator();
        continue;
      }
      QAction* action = menu->addAction(WithAccessKey(entry.text));
      action->setData(entry.id);
      action->setShortcut(ShortcutOf(entry.id));
      const int id = entry.id;
      if (entry.checkable) {
        action->setCheckable(true);
        checkable_.push_back(action);
      }
      connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    }
  }
}

// The buttons' commands have no menu item to carry their shortcuts.
void MainWindow::AddButtonShortcuts() {
  for (const CommandShortcut& shortcut : CommandShortcuts()) {
    if (!IsButton(shortcut.id)) continue;
    auto* action = new QAction(this);
    action->setShortcut(shortcut.keys);
    action->setData(shortcut.id);
    addAction(action);
    const int id = shortcut.id;
    connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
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
  struct Entry {
    const char* text;
    int id;
    bool needsRow;
  };
  const Entry entries[] = {{texts::kOpenItem, kListBoxId, true},
                           {texts::kReceiveItem, kCommandReceive, true},
                           {texts::kUpdateItem, kCommandUpdate, false},
                           {texts::kParentItem, kCommandParent, false}};
  for (const Entry& entry : entries) {
    QAction* action = menu.addAction(QString::fromUtf8(entry.text));
    action->setData(entry.id);
    action->setEnabled(chosen || !entry.needsRow);
  }
  const QPoint where = item ? list_->visualItemRect(item).center() : at;
  QAction* picked = menu.exec(list_->viewport()->mapToGlobal(where));
  if (!picked) return;
  const int id = picked->data().toInt();
  if (id == kListBoxId) {
    RunCommand(kListBoxId, kNotifyDoubleClick);
  } else {
    RunCommand(id);
  }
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

void MainWindow::SendFiles(const std::vector<std::string>& paths) {
  RunOneAtATime([&] { shell_->SendDroppedFiles(paths); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Also from inside a running command (a close during a job): the shutdown
  // cancels the job and serves the worker's rows until it has ended.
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
