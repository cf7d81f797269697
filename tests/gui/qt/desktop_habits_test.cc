// The desktop habits of the main window, on the offscreen platform against
// the built-in simulated Amiga: Tab goes round the list and the buttons, every
// key runs its command, the menu of a row runs what it names, the status bar
// follows the port, the link and the path, and files dragged over the list
// light up the row that takes them.
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "gui/qt/main_window.h"
#include "shell/shell.h"
#include "shell/startup.h"
#include "tests/gui/qt/modal_driver.h"
#include "tests/gui/qt/window_fixture.h"

using mivo::gui::MainWindow;
using mivo::gui::testing::ModalDriver;

namespace {

QStringList Rows(const QListWidget* list) {
  QStringList rows;
  for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
  return rows;
}

// A listing runs on after the command that started it has returned.
void WaitForTheCommand() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* window = dynamic_cast<mivo::gui::MainWindow*>(widget)) {
      QVERIFY(mivo::gui::testing::WaitUntilIdle(window));
    }
  }
}

// The keys go where a person's would: to the widget with the focus, once the
// window has caught up with what came before (the list lays its rows out late).
void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::qWait(20);
  QWidget* focus = QApplication::focusWidget();
  QVERIFY(focus);
  QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
  WaitForTheCommand();
}

}  // namespace

class DesktopHabitsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    state_ = std::make_unique<mivo::ProgramState>();
    mivo::PortOptions options;
    options.demo = true;
    const mivo::PortOpening opening = mivo::OpenProgramPort(*state_, options, &demo_);
    QVERIFY2(opening.opened, opening.error.c_str());
    state_->settings.waitTimeMs = 150;
    mivo::LoadContext(*state_);
    window_ = std::make_unique<MainWindow>(*state_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  }
  void cleanup() {
    window_.reset();
    state_.reset();
    demo_.reset();
  }

  void tabGoesRoundTheListAndTheButtons() {
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list()));
    const int order[] = {mivo::kCommandDrive, mivo::kCommandParent, mivo::kCommandReceive,
                         mivo::kCommandUpdate};
    for (const int id : order) {
      Press(Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window_->button(id)));
    }
    Press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list()));
  }

  // Alt+D lists the volumes, the arrows choose, Enter opens, Backspace goes
  // up, F5 lists again.
  void keysAloneBrowse() {
    Press(Qt::Key_D, Qt::AltModifier);
    QTRY_COMPARE(Rows(list()), (QStringList{"DF0:", "DH0:", "RAM:"}));
    list()->setFocus();
    Press(Qt::Key_Down);
    Press(Qt::Key_Down);
    QCOMPARE(list()->selectedItems().value(0)->text(), QString("DH0:"));
    Press(Qt::Key_Return);
    QCOMPARE(Rows(list()), (QStringList{"ReadMe.txt [FILE]", "S"}));
    QCOMPARE(window_->windowTitle(), QString("VODORARAVAVIRI(v0.5)-DH0:"));
    Press(Qt::Key_Down);  // the first row: a new listing has no current row
    Press(Qt::Key_Down);
    Press(Qt::Key_Enter);  // the keypad's
    QCOMPARE(window_->windowTitle(), QString("VODORARAVAVIRI(v0.5)-DH0:S"));
    QCOMPARE(Rows(list()), (QStringList{"Startup-Sequence [FILE]"}));
    Press(Qt::Key_Backspace);
    QCOMPARE(Rows(list()), (QStringList{"ReadMe.txt [FILE]", "S"}));
    QCOMPARE(window_->windowTitle(), QString("VODORARAVAVIRI(v0.5)-DH0:"));
    list()->clear();
    Press(Qt::Key_F5);
    QCOMPARE(Rows(list()), (QStringList{"ReadMe.txt [FILE]", "S"}));
  }

  // Tab brings the focus frame onto a row without selecting it: Enter opens
  // that row all the same.
  void enterOpensTheRowWithTheFocusFrame() {
    window_->button(mivo::kCommandDrive)->setFocus();
    Press(Qt::Key_Space);
    QTRY_COMPARE(Rows(list()), (QStringList{"DF0:", "DH0:", "RAM:"}));
    Press(Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list()));
    list()->setCurrentRow(2, QItemSelectionModel::NoUpdate);
    QVERIFY(list()->selectedItems().isEmpty());
    Press(Qt::Key_Return);
    QCOMPARE(window_->windowTitle(), QString("VODORARAVAVIRI(v0.5)-RAM:"));
    QCOMPARE(Rows(list()), (QStringList{"Notes.txt [FILE]"}));
  }

  // Ctrl+R receives the selected file and Ctrl+S sends one: each opens its
  // chooser (cancelled here).
  void shortcutsOpenTheirChoosers_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("save");
    QTest::newRow("Ctrl+R Receive...") << int(Qt::Key_R) << true;
    QTest::newRow("Ctrl+S Send File...") << int(Qt::Key_S) << false;
  }
  void shortcutsOpenTheirChoosers() {
    QFETCH(int, key);
    QFETCH(bool, save);
    OpenDh0();
    list()->setCurrentRow(0);  // ReadMe.txt [FILE]
    bool saving = !save;
    ModalDriver driver;
    driver.Then("the chooser", [&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (!dialog) return false;
      saving = dialog->acceptMode() == QFileDialog::AcceptSave;
      return mivo::gui::testing::CancelFileDialog()(dialog);
    });
    Press(key, Qt::ControlModifier);
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QCOMPARE(saving, save);
  }

  void ctrlQExits() {
    bool closed = false;
    window_->onClosed = [&closed] { closed = true; };
    Press(Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(closed);
    QVERIFY(window_->shell().IsShutDown());
  }

  // The menu of a row: the row under the pointer becomes the selection, and
  // each item runs its command.
  void rowMenuRunsWhatItNames_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("Open") << "Open"
                          << "VODORARAVAVIRI(v0.5)-DH0:S" << QStringList{"Startup-Sequence [FILE]"};
    QTest::newRow("Update") << "Update"
                            << "VODORARAVAVIRI(v0.5)-DH0:" << QStringList{"ReadMe.txt [FILE]", "S"};
  }
  void rowMenuRunsWhatItNames() {
    QFETCH(QString, item);
    QFETCH(QString, title);
    QFETCH(QStringList, rows);
    OpenDh0();
    list()->clearSelection();
    QStringList items;
    QTimer look;
    look.setInterval(20);
    connect(&look, &QTimer::timeout, this, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      look.stop();
      for (QAction* action : menu->actions()) {
        items << QString(action->text()).remove('&');
        if (QString(action->text()).remove('&') == item) menu->setActiveAction(action);
      }
      QTest::keyClick(menu, Qt::Key_Return);
    });
    look.start();
    QListWidgetItem* row = list()->item(1);  // S
    const QPoint at = list()->visualItemRect(row).center();
    QTest::mouseClick(list()->viewport(), Qt::RightButton, {}, at);
    WaitForTheCommand();
    if (items.isEmpty()) {
      // Where the platform makes no menu event of the right click by itself.
      QContextMenuEvent event(QContextMenuEvent::Mouse, at, list()->viewport()->mapToGlobal(at));
      QApplication::sendEvent(list()->viewport(), &event);
      WaitForTheCommand();
    }
    QCOMPARE(items, (QStringList{"Open", "Receive...", "Update", "Parent"}));
    QCOMPARE(window_->windowTitle(), title);
    QCOMPARE(Rows(list()), rows);
  }

  // Below the client area, which keeps the size it has without it: the port
  // with its device, the rate, whether the Amiga answered, the path shown.
  void statusBarFollowsTheLinkAndThePath() {
    const QWidget* client = window_->clientArea();
    const QRect clientInWindow(client->mapTo(window_.get(), QPoint(0, 0)), client->size());
    QVERIFY(window_->statusBar()->geometry().top() >= clientInWindow.bottom());
    QCOMPARE(window_->height() - window_->statusBar()->height(), clientInWindow.bottom() + 1);
    QCOMPARE(Status(),
             (QStringList{"COM1 the simulated Amiga", "9600 baud", "not tried yet", "volumes"}));
    OpenDh0();
    QCOMPARE(Status(), (QStringList{"COM1 the simulated Amiga", "9600 baud", "connected", "DH0:"}));
    list()->setCurrentRow(1);  // S
    Press(Qt::Key_Return);
    QCOMPARE(Status().value(3), QString("DH0:S"));
  }

  // A long device name in a window made as small as it goes: the device is cut
  // in its field (whole in its tip), the rate, the link and the path still
  // show whole.
  void aLongDeviceNameGivesWayToThePath() {
    const QString device = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    state_->portTable[0] = device.toStdString();
    QTest::mouseClick(window_->button(mivo::kCommandDrive), Qt::LeftButton);
    WaitForTheCommand();
    QTRY_COMPARE(Status().value(0), "COM1 " + device);
    window_->resize(window_->minimumSizeHint());
    QTest::qWait(50);
    const std::vector<QLabel*> fields = window_->statusFields();
    QVERIFY(fields[0]->width() < fields[0]->sizeHint().width());
    for (size_t i = 1; i < fields.size(); ++i) {
      QVERIFY2(fields[i]->width() >= fields[i]->sizeHint().width(),
               qPrintable(fields[i]->objectName() + " " + QString::number(fields[i]->width())));
    }
    QCOMPARE(fields[0]->toolTip(), "COM1 " + device);
  }

  // Files dragged over the list light up a folder or volume row, never a
  // file row; leaving the list puts the light out.
  void draggedFilesLightUpTheRowThatTakesThem() {
    OpenDh0();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QCoreApplication::applicationFilePath())});
    const auto moveOver = [&](int row) {
      const QPoint at = list()->visualItemRect(list()->item(row)).center();
      QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(list()->viewport(), &move);
      return move.isAccepted();
    };
    const QPoint first = list()->visualItemRect(list()->item(0)).center();
    QDragEnterEvent enter(first, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list()->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QCOMPARE(window_->list()->dropRow(), -1);  // ReadMe.txt [FILE]
    QVERIFY(moveOver(1));
    QCOMPARE(window_->list()->dropRow(), 1);  // S
    const QImage lit = list()->viewport()->grab().toImage();
    QVERIFY(moveOver(0));
    QCOMPARE(window_->list()->dropRow(), -1);
    QVERIFY(moveOver(1));
    QDragLeaveEvent leave;
    QApplication::sendEvent(list()->viewport(), &leave);
    QCOMPARE(window_->list()->dropRow(), -1);
    // The lit row is painted in the selection's colour, the others are not.
    const QColor highlight = list()->palette().color(QPalette::Highlight);
    const auto tinted = [&](const QImage& image, int row) {
      const QPoint at = list()->visualItemRect(list()->item(row)).topLeft() + QPoint(2, 2);
      const QColor c = image.pixelColor(at);
      const QColor base = list()->palette().color(QPalette::Base);
      return qAbs(c.blue() - base.blue()) + qAbs(c.red() - base.red()) > 10 &&
             qAbs(c.hue() - highlight.hue()) < 30;
    };
    QVERIFY(tinted(lit, 1));
    QVERIFY(!tinted(lit, 0));
  }

  // Several rows at once: Selected() is the one last clicked among them.
  void severalRowsSelected() {
    OpenDh0();
    mivo::StatusList* rows = state_->context.statusList;
    list()->item(1)->setSelected(true);
    list()->setCurrentRow(0, QItemSelectionModel::Select);
    QCOMPARE(rows->SelectedRows(), (std::vector<int>{0, 1}));
    QCOMPARE(rows->Selected(), 0);
    list()->setCurrentRow(1, QItemSelectionModel::Select);
    QCOMPARE(rows->Selected(), 1);
    list()->clearSelection();
    QCOMPARE(rows->SelectedRows(), std::vector<int>{});
    QCOMPARE(rows->Selected(), -1);
  }

 private:
  QListWidget* list() const { return window_->list(); }

  QStringList Status() const {
    QStringList fields;
    for (const QLabel* field : window_->statusFields()) fields << field->text();
    return fields;
  }

  void OpenDh0() {
    QTest::mouseClick(window_->button(mivo::kCommandDrive), Qt::LeftButton);
    WaitForTheCommand();
    QTRY_COMPARE(Rows(list()), (QStringList{"DF0:", "DH0:", "RAM:"}));
    list()->setFocus();
    list()->setCurrentRow(1);
    Press(Qt::Key_Return);
    QCOMPARE(Rows(list()), (QStringList{"ReadMe.txt [FILE]", "S"}));
  }

  std::unique_ptr<mivo::DemoAmiga> demo_;  // outlives the port of the state
  std::unique_ptr<mivo::ProgramState> state_;
  std::unique_ptr<MainWindow> window_;
};

QTEST_MAIN(DesktopHabitsTest)
#include "desktop_habits_test.moc"
