// The main window on the offscreen platform: the layout of its client area,
// the menu, the title, the double-clicks, the rows written from the worker,
// dropped files and Exit.
#include "gui/qt/main_window.h"

#include <QAction>
#include <QFileDialog>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QWindow>
#include <sstream>
#include <thread>

#include "app/app_texts.h"
#include "gui/qt/busy_wait.h"
#include "gui/qt/list_rows.h"
#include "shell/shell.h"
#include "tests/gui/qt/modal_driver.h"
#include "tests/gui/qt/window_fixture.h"

using mivo::gui::MainWindow;
using mivo::gui::testing::AnswerBox;
using mivo::gui::testing::ModalDriver;

namespace {

struct ExpectedItem {
  const char* text;  // nullptr: a separator
  int id;
  const char* shortcut = "";
};
struct ExpectedPopup {
  const char* text;
  std::vector<ExpectedItem> items;
};

// The menu as the program's users know it, with its access keys and
// shortcuts, written out here on purpose rather than taken from the tables
// the window is built from.
const std::vector<ExpectedPopup>& ExpectedMenu() {
  static const std::vector<ExpectedPopup> menu = {
      {"&File",
       {{"&CMD DRIVE", 40014},
        {"&Listing from Memory", 40024, "Ctrl+L"},
        {"&Stop Listing", 40023, "Esc"},
        {nullptr, 0},
        {"E&xit", 40009, "Ctrl+Q"}}},
      {"&Send",
       {{"&File...", 40003, "Ctrl+S"},
        {"&Adf to Disk...", 40004},
        {nullptr, 0},
        {"&Send to SER:", 40012},
        {"Send &Companion...", 40022},
        {nullptr, 0},
        {"Send A&bort", 40010},
        {"Send &1024 Abort", 40011},
        {nullptr, 0},
        {"A&lign File...", 40018},
        {nullptr, 0},
        {"Free &Test...", 40019}}},
      {"&Receive",
       {{"&Adf from Disk...", 40006},
        {"&Rom...", 40007},
        {nullptr, 0},
        {"Receive from &SER:", 40013}}},
      {"&Options",
       {{"&Properties...", 40008},
        {"&Serial....", 40017},
        {nullptr, 0},
        {"&Verify after transfer", 40020}}},
      {"&Help", {{"&About...", 40001}}},
  };
  return menu;
}

// Resizes the window so that its client area (the central widget) gets `size`.
void SetClientSize(MainWindow& window, QSize size) {
  const QSize client = window.clientArea()->size();
  window.resize(window.size() + (size - client));
  QTRY_COMPARE_WITH_TIMEOUT(window.clientArea()->size(), size, 2000);
}

void CheckLayout(MainWindow& window, int width, int height) {
  QCOMPARE(window.list()->geometry(), QRect(0, 0, width, std::max(height - 28, 0)));
  const int ids[] = {mivo::kCommandDrive, mivo::kCommandParent, mivo::kCommandReceive,
                     mivo::kCommandUpdate};
  const int xs[] = {10, 110, 210, 310};
  for (int i = 0; i < 4; ++i) {
    QPushButton* button = window.button(ids[i]);
    QVERIFY(button);
    QCOMPARE(button->geometry(), QRect(xs[i], height - 25, 90, 20));
  }
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(fixture_.Open()); }
  void cleanup() { fixture_.Close(); }

  void layoutOfAClientArea400By254() {
    SetClientSize(*fixture_.window, QSize(400, 254));
    CheckLayout(*fixture_.window, 400, 254);
    QCOMPARE(fixture_.window->list()->size(), QSize(400, 226));
  }

  void layoutFollowsEveryResize_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("wide") << 900 << 254;
    QTest::newRow("tall") << 400 << 700;
    QTest::newRow("narrow") << 250 << 300;
    QTest::newRow("lower than the strip") << 420 << 20;
  }
  void layoutFollowsEveryResize() {
    QFETCH(int, width);
    QFETCH(int, height);
    SetClientSize(*fixture_.window, QSize(400, 254));
    fixture_.window->setMinimumSize(0, 0);
    fixture_.window->clientArea()->setMinimumSize(0, 0);
    SetClientSize(*fixture_.window, QSize(width, height));
    CheckLayout(*fixture_.window, width, height);
  }

  // Made smaller than it may be, the client area keeps the four buttons whole
  // and a few rows of the list.
  void minimumSizeKeepsTheFourButtons() {
    fixture_.window->resize(120, 60);
    QTest::qWait(50);
    const QSize client = fixture_.window->clientArea()->size();
    QVERIFY2(client.width() >= 400 && client.height() >= 100,
             qPrintable(QString("%1x%2").arg(client.width()).arg(client.height())));
    const QRect area = fixture_.window->clientArea()->rect();
    for (const int id :
         {mivo::kCommandDrive, mivo::kCommandParent, mivo::kCommandReceive, mivo::kCommandUpdate}) {
      QVERIFY(area.contains(fixture_.window->button(id)->geometry()));
    }
    QVERIFY(fixture_.window->list()->height() >= 72);
  }

  // The icon in the sizes a desktop asks for, drawn (not empty).
  void windowCarriesTheProgramIcon() {
    const QIcon icon = fixture_.window->windowIcon();
    QVERIFY(!icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    for (const int size : {16, 32, 48, 256}) QVERIFY(sizes.contains(QSize(size, size)));
    const QImage image = icon.pixmap(32, 32).toImage();
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) drawn += qAlpha(image.pixel(x, y)) > 0;
    }
    QVERIFY2(drawn > 32 * 32 / 4, qPrintable(QString::number(drawn)));
  }

  // A row wider than the list: the horizontal scroll bar reaches its end, and
  // the pointer over it shows it whole; a short row shows no tip.
  void longRowsAreReadable() {
    SetClientSize(*fixture_.window, QSize(420, 254));
    QListWidget* list = fixture_.window->list();
    const QString longRow =
        "DH0:Work/Projects/Amiga/Sources/An/Unusually/Deep/Folder/With/A/Long/Name [FILE]";
    list->addItem("Short");
    list->addItem(longRow);
    list->doItemsLayout();
    QTRY_VERIFY(list->horizontalScrollBar()->maximum() > 0);
    auto tipAt = [&](int row) {
      QToolTip::hideText();  // goes after a moment
      if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000)) return QString("stuck");
      const QPoint at = list->visualItemRect(list->item(row)).center();
      QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
      QApplication::sendEvent(list->viewport(), &help);
      QTest::qWait(400);  // long enough for a tip that was hidden to have gone
      return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(tipAt(1), longRow);
    QCOMPARE(tipAt(0), QString());
  }

  void buttonsCarryTheirTexts() {
    // With their access keys: Alt+D, Alt+P, Alt+C (Alt+R opens the Receive
    // menu) and Alt+U.
    QCOMPARE(fixture_.window->button(mivo::kCommandDrive)->text(), QString("&Drive"));
    QCOMPARE(fixture_.window->button(mivo::kCommandParent)->text(), QString("&Parent"));
    QCOMPARE(fixture_.window->button(mivo::kCommandReceive)->text(), QString("Re&ceive..."));
    QCOMPARE(fixture_.window->button(mivo::kCommandUpdate)->text(), QString("&Update"));
  }

  void titleAfterCreation() {
    QCOMPARE(fixture_.window->windowTitle(), QString("VODORARAVAVIRI(v0.5)"));
  }

  void menuTreeAndIdentifiers() {
    const QList<QAction*> popups = fixture_.window->menuBar()->actions();
    const auto& expected = ExpectedMenu();
    QCOMPARE(popups.size(), static_cast<qsizetype>(expected.size()));
    for (size_t p = 0; p < expected.size(); ++p) {
      QMenu* menu = popups[static_cast<qsizetype>(p)]->menu();
      QVERIFY(menu);
      QCOMPARE(menu->title(), QString(expected[p].text));
      const QList<QAction*> items = menu->actions();
      QCOMPARE(items.size(), static_cast<qsizetype>(expected[p].items.size()));
      for (size_t i = 0; i < expected[p].items.size(); ++i) {
        const QAction* item = items[static_cast<qsizetype>(i)];
        const ExpectedItem& want = expected[p].items[i];
        if (!want.text) {
          QVERIFY2(item->isSeparator(), qPrintable(menu->title() + " item " + QString::number(i)));
          continue;
        }
        QVERIFY(!item->isSeparator());
        QCOMPARE(item->text(), QString(want.text));
        QCOMPARE(item->data().toInt(), want.id);
        QCOMPARE(item->shortcut().toString(), QString(want.shortcut));
        QVERIFY(item->isEnabled());
        // Only "Verify after transfer" carries a check mark, off at start.
        QCOMPARE(item->isCheckable(), want.id == mivo::kCommandVerify);
        QVERIFY(!item->isChecked());
      }
    }
  }

  // The check mark shows the program state's switch, which each click turns.
  void verifyItemTurnsTheSwitch() {
    QAction* verify = nullptr;
    for (QAction* popup : fixture_.window->menuBar()->actions()) {
      for (QAction* item : popup->menu()->actions()) {
        if (item->data().toInt() == mivo::kCommandVerify) verify = item;
      }
    }
    QVERIFY(verify);
    for (const bool expected : {true, false}) {
      verify->trigger();
      QCOMPARE(fixture_.state->verifyAfterTransfer, expected);
      QCOMPARE(verify->isChecked(), expected);
    }
  }

  // Without a port the probe fails: the strip's double-click shows the box.
  void stripDoubleClickProbes() {
    SetClientSize(*fixture_.window, QSize(400, 254));
    bool seenOk = false;
    ModalDriver driver;
    driver.Then("the not-connected box",
                AnswerBox("Amiga is not connected\n\nNo serial port is open. Choose one with "
                          "Serial.... in the Options menu, or start with --demo to try mivo "
                          "without an Amiga.",
                          "Connection Error", QMessageBox::Critical, "OK", &seenOk));
    // Right of the last button, inside the strip.
    QTest::mouseDClick(fixture_.window->clientArea(), Qt::LeftButton, {}, QPoint(405, 240));
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QVERIFY(seenOk);
    // No title refresh follows a double-click on the strip.
    QCOMPARE(fixture_.window->windowTitle(), QString("VODORARAVAVIRI(v0.5)"));
  }

  // A list of status rows holds nothing to open: no probe, but the title is refreshed.
  void listDoubleClickOnStatusRows() {
    fixture_.window->list()->addItem("DONE: 1 octets recu sur 1");
    QListWidget* list = fixture_.window->list();
    list->doItemsLayout();
    const QRect row = list->visualItemRect(list->item(0));
    QVERIFY(!row.isEmpty());
    ModalDriver driver(500);
    driver.Then("no box at all", [](QWidget*) { return false; });
    int clicks = 0;
    connect(list, &QListWidget::itemDoubleClicked, this, [&clicks] { ++clicks; });
    // A person's double-click: the first click, then the second one.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::qWait(300);
    QCOMPARE(clicks, 1);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(fixture_.window->windowTitle(), QString("VODORARAVAVIRI(v0.5)-"));
  }

  // A file dropped onto the list goes the way of Send "File...": here, without
  // a port, to the send box.
  void droppedFileIsSent() {
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QCoreApplication::applicationFilePath())});
    bool seenOk = false;
    ModalDriver driver;
    driver.Then("the send box",
                AnswerBox("Amiga is not connected.\n\nNo serial port is open. Choose one with "
                          "Serial.... in the Options menu, or start with --demo to try mivo "
                          "without an Amiga.",
                          "Connection Error", QMessageBox::Critical, "OK", &seenOk));
    QListWidget* list = fixture_.window->list();
    const QPoint at = list->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QVERIFY(seenOk);
    delete data;
  }

  void droppedUrlThatIsNotAFileIsRefused() {
    QMimeData data;
    data.setUrls({QUrl("https://example.org/a.adf")});
    QListWidget* list = fixture_.window->list();
    QDragEnterEvent enter(list->viewport()->rect().center(), Qt::CopyAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter);
    QVERIFY(!enter.isAccepted());
  }

  void exitClosesTheWindow() {
    bool closed = false;
    fixture_.window->onClosed = [&closed] { closed = true; };
    QAction* exit = nullptr;
    for (QAction* popup : fixture_.window->menuBar()->actions()) {
      for (QAction* item : popup->menu()->actions()) {
        if (item->data().toInt() == mivo::kCommandExit) exit = item;
      }
    }
    QVERIFY(exit);
    exit->trigger();
    QVERIFY(closed);
    QVERIFY(!fixture_.window->isVisible());
    QVERIFY(fixture_.window->shell().IsShutDown());
  }

  // The start-up notices, with their caption, before the window is shown.
  void startupNotices_data() {
    QTest::addColumn<bool>("opened");
    QTest::addColumn<uint>("index");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("stdoutText");
    QTest::newRow("COM3 opened") << true << 2u << "Port COM3.\n\nThe link is on COM3."
                                 << "";
    QTest::newRow("no port") << false << 5u
                             << "No Serial Port, sorry.\n\nNo serial device was found on this "
                                "machine.\n\nStart with --demo to try mivo without an Amiga, or "
                                "with --port DEVICE to name the serial device; Serial.... in the "
                                "Options menu tries another port."
                             << "No Serial Port (MIVO AMIGA TRANSFERT)";
  }
  void startupNotices() {
    QFETCH(bool, opened);
    QFETCH(uint, index);
    QFETCH(QString, box);
    QFETCH(QString, stdoutText);
    fixture_.window->hide();
    fixture_.state->currentPortIndex = index;
    mivo::PortOpening opening;
    opening.opened = opened;
    opening.scanned = true;
    bool seenOk = false;
    ModalDriver driver;
    driver.Then(box, AnswerBox(box, "MIVO AMIGA TRANSFERT", QMessageBox::NoIcon, "OK", &seenOk));
    std::ostringstream out;
    mivo::ShowStartupNotices(*fixture_.state, opening, fixture_.window->ui(), out);
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QVERIFY(seenOk);
    QCOMPARE(QString::fromStdString(out.str()), stdoutText);
  }

  // COM1 opened: nothing to say.
  void noNoticeForCom1() {
    mivo::PortOpening opening;
    opening.opened = true;
    opening.scanned = true;
    std::ostringstream out;
    mivo::ShowStartupNotices(*fixture_.state, opening, fixture_.window->ui(), out);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(out.str().empty());
  }

  // Each chooser shows its kind's filter and suffix, and opens with the path chosen last.
  void choosersCarryTheirFiltersAndTheLastPath_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("suffix");
    const int any = static_cast<int>(mivo::FileKind::kAny);
    const int adf = static_cast<int>(mivo::FileKind::kAdf);
    const int rom = static_cast<int>(mivo::FileKind::kRom);
    QTest::newRow("Receive...") << true << any << ""
                                << "All File (*)"
                                << "";
    QTest::newRow("File...") << false << any << ""
                             << "All File (*)"
                             << "";
    QTest::newRow("Adf to Disk...") << false << adf << ""
                                    << "ADF File (*.adf)"
                                    << "adf";
    QTest::newRow("Adf from Disk...") << true << adf << ".adf"
                                      << "ADF File (*.adf)"
                                      << "adf";
    QTest::newRow("Rom...") << true << rom << ".rom"
                            << "ROM File (*.rom)"
                            << "rom";
  }
  void choosersCarryTheirFiltersAndTheLastPath() {
    QFETCH(bool, save);
    QFETCH(int, kind);
    QFETCH(QString, extension);
    QFETCH(QString, filter);
    QFETCH(QString, suffix);
    QTemporaryDir dir;
    const QString chosen = dir.filePath(suffix.isEmpty() ? "chosen" : "chosen." + suffix);
    QFile(chosen).open(QIODevice::WriteOnly);
    auto run = [&] {
      const auto k = static_cast<mivo::FileKind>(kind);
      return save ? fixture_.window->ui().ChooseSaveFile(k, extension.toStdString(), "")
                  : fixture_.window->ui().ChooseOpenFile(k);
    };
    QStringList filters, selected;
    QString seenSuffix;
    bool modeOk = false;
    ModalDriver driver;
    driver.Then("the chooser", [&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (!dialog) return false;
      filters = dialog->nameFilters();
      seenSuffix = dialog->defaultSuffix();
      modeOk = save ? dialog->acceptMode() == QFileDialog::AcceptSave
                    : dialog->acceptMode() == QFileDialog::AcceptOpen &&
                          dialog->fileMode() == QFileDialog::ExistingFile;
      return mivo::gui::testing::TypeFileName(chosen)(dialog);
    });
    if (save) {
      driver.Then("the overwrite question", [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        return box && mivo::gui::testing::ClickButton(box, "Yes");
      });
    }
    std::optional<std::string> path = run();
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QVERIFY(path.has_value());
    QCOMPARE(QString::fromStdString(*path), chosen);
    QCOMPARE(filters, QStringList{filter});
    QCOMPARE(seenSuffix, suffix);
    QVERIFY(modeOk);

    // The next chooser opens on that path; cancelled, it gives nothing.
    ModalDriver again;
    again.Then("the second chooser", [&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (!dialog) return false;
      selected = dialog->selectedFiles();
      return mivo::gui::testing::ClickButton(dialog, "Cancel");
    });
    QVERIFY(!run().has_value());
    QVERIFY2(again.WaitDone(), qPrintable(again.failure()));
    QCOMPARE(selected, QStringList{chosen});
  }

  // Rows written from another thread arrive in the order written, each call
  // carried out by the GUI thread while the writer waits.
  // A busy wait drops the user's keys, except Escape, which asks the work to
  // stop: the wait then ends when the work does.
  void escapeDuringABusyWaitAsksTheWorkToStop() {
    struct Session final : mivo::WaitSession {
      mivo::ProgressView* view = nullptr;
      int cancels = 0;
      bool Attach(mivo::ProgressView& shown) override {
        view = &shown;
        return false;
      }
      void Detach(mivo::ProgressView&) override { view = nullptr; }
      void Cancel() override {
        ++cancels;
        if (view) view->CloseProgress();  // the work ends at its next check
      }
    } session;
    QWindow* window = fixture_.window->windowHandle();
    QVERIFY(window);
    bool stillWaitingAfterA = false;
    QTimer::singleShot(30, [&] { QTest::keyClick(window, Qt::Key_A); });
    QTimer::singleShot(80, [&] {
      stillWaitingAfterA = session.view != nullptr;
      QTest::keyClick(window, Qt::Key_Escape);
    });
    // Never a hang: the wait ends after 5 s whatever happened.
    QTimer::singleShot(5000, [&] {
      if (session.view) session.view->CloseProgress();
    });
    mivo::gui::BusyWait wait;
    wait.Run(session);
    QVERIFY(stillWaitingAfterA);
    QCOMPARE(session.cancels, 1);
  }

  // The worker never waits for the GUI thread: it is joined here before a
  // single event is served, having read its own rows back from the model.
  // The list then shows them in order once the queued calls are delivered.
  void rowsFromTheWorkerArriveInOrder() {
    mivo::gui::ListRows rows(fixture_.window->list());
    std::vector<std::string> seenByWorker;
    std::thread worker([&] {
      rows.Reset();
      for (int i = 0; i < 200; ++i) {
        rows.Insert(i, "row " + std::to_string(i));
        if (i % 10 == 9) mivo::ReplaceRow(&rows, 0, "first " + std::to_string(i));
      }
      rows.Delete(199);
      rows.Delete(500);  // a row that does not exist
      for (int i = 0; i < rows.Count(); i += 50) seenByWorker.push_back(rows.Text(i));
    });
    worker.join();
    QCOMPARE(seenByWorker, (std::vector<std::string>{"first 199", "row 50", "row 100", "row 150"}));
    QListWidget* list = fixture_.window->list();
    QTRY_COMPARE(list->count(), 199);
    QCOMPARE(list->item(0)->text(), QString("first 199"));
    QCOMPARE(list->item(1)->text(), QString("row 1"));
    QCOMPARE(list->item(198)->text(), QString("row 198"));
    QCOMPARE(rows.Count(), 199);
  }

  // From the GUI thread itself the calls run at once (a blocking queued call
  // from there would wait for itself).
  void rowsFromTheGuiThreadRunAtOnce() {
    mivo::gui::ListRows rows(fixture_.window->list());
    rows.Reset();
    rows.Insert(0, "b");
    rows.Insert(0, "a");
    rows.Insert(-1, "c");
    QCOMPARE(rows.Count(), 3);
    QCOMPARE(rows.Text(0), std::string("a"));
    QCOMPARE(rows.Text(2), std::string("c"));
    QCOMPARE(rows.Selected(), -1);
    fixture_.window->list()->setFocus();
    fixture_.window->list()->item(1)->setSelected(true);
    QCOMPARE(rows.Selected(), 1);
  }

  // An Amiga name in Latin-1 goes back to the Amiga byte for byte.
  void rowBytesThatAreNotUtf8SurviveTheList() {
    mivo::gui::ListRows rows(fixture_.window->list());
    const std::string latin1 = "M\xfcller [FILE]";
    rows.Insert(0, latin1);
    QCOMPARE(rows.Text(0), latin1);
    QCOMPARE(fixture_.window->list()->item(0)->text(), QString::fromUtf8("M\xc3\xbcller [FILE]"));
  }

 private:
  mivo::gui::testing::WindowFixture fixture_;
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
