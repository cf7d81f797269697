// The desktop program end to end, on a real X server (xvfb-run): the window,
// its menu, buttons, list and dialogs driven with mouse and keyboard as a
// person would, against the simulated Amiga on a pseudo-terminal, each
// transfer checked byte for byte.
//
// The short form (ctest) lists with 150 ms waits; MIVO_E2E_FULL=1 keeps the
// program's own 800 ms and moves bigger files. With MIVO_SCREENSHOTS=DIR it
// also writes PNGs of the main window, the progress dialog and the
// Properties dialog into DIR.
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <sstream>

#include "app/navigation_texts.h"
#include "gui/qt/main_window.h"
#include "shell/shell.h"
#include "sim/pty_amiga.h"
#include "sim/tcp_amiga.h"
#include "testbed/cable/emulated_cable.h"
#include "tests/gui/qt/modal_driver.h"
#include "tests/gui/qt/window_fixture.h"
#include "tests/support/file_bytes.h"

using mivo::gui::MainWindow;
using mivo::gui::testing::AnswerBox;
using mivo::gui::testing::ClickButton;
using mivo::gui::testing::FindButton;
using mivo::gui::testing::ModalDriver;
using mivo::gui::testing::TypeFileName;
using mivo::testing::Pattern;
using mivo::testing::ReadFile;
using mivo::testing::WriteFile;

namespace {

// Answers a question box with Yes.
bool SayYes(QWidget* modal) {
  auto* box = qobject_cast<QMessageBox*>(modal);
  return box && ClickButton(box, "Yes");
}

bool Full() { return qEnvironmentVariableIntValue("MIVO_E2E_FULL") == 1; }
QString ShotFolder() { return qEnvironmentVariable("MIVO_SCREENSHOTS"); }

// Everything on screen within the frames of `widgets`, as a person sees it,
// once they are up and drawn.
void Shoot(const QString& name, std::initializer_list<const QWidget*> widgets) {
  const QString folder = ShotFolder();
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  for (const QWidget* widget : widgets) {
    QVERIFY(QTest::qWaitForWindowExposed(const_cast<QWidget*>(widget)));
  }
  QTest::qWait(200);  // what the windows were just told is on the screen too
  QRect rect;
  for (const QWidget* widget : widgets) rect = rect.united(widget->frameGeometry());
  QScreen* screen = QGuiApplication::primaryScreen();
  const QPixmap shot = screen->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height());
  QVERIFY2(shot.save(folder + "/" + name + ".png"), qPrintable(folder + "/" + name));
}

// `step` on a save chooser, once the name the chooser proposed is noted.
ModalDriver::Step NotingTheProposedName(ModalDriver::Step step, QString* proposed) {
  return [step, proposed](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog) return false;
    if (proposed->isEmpty()) *proposed = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
    return step(modal);
  };
}

QStringList Rows(const QListWidget* list) {
  QStringList rows;
  for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
  return rows;
}

// The simulated Amiga of these tests: DH0: with ReadMe.txt and Work/ (src/
// and notes.txt), RAM:, a floppy in DF0: and its own ROM image.
struct Amiga {
  QTemporaryDir dir;
  std::unique_ptr<mivo::sim::PtyAmiga> sim;
  std::vector<uint8_t> readMe, rom, floppy;

  QString Path(const QString& name) const { return dir.filePath(name); }
  std::string StdPath(const QString& name) const { return Path(name).toStdString(); }

  // `baud`: the rate the Amiga's line runs at, as one that an earlier run moved.
  bool Start(const mivo::sim::Faults& faults = {}, uint32_t baud = 9600) {
    namespace fs = std::filesystem;
    if (!dir.isValid()) return false;
    for (const char* folder : {"DH0/Work/src", "RAM", "pc"})
      fs::create_directories(StdPath(folder));
    readMe = Pattern(Full() ? 200000 : 20000, 2);
    rom = Pattern(524288, 3);
    floppy = Pattern(901120, 4);
    WriteFile(StdPath("DH0/ReadMe.txt"), readMe);
    WriteFile(StdPath("DH0/Work/notes.txt"), Pattern(300, 5));
    WriteFile(StdPath("kick.rom"), rom);
    WriteFile(StdPath("DF0.adf"), floppy);
    mivo::sim::SimConfig config;
    config.volumes = {{"DH0", StdPath("DH0")}, {"RAM", StdPath("RAM")}};
    config.romImage = StdPath("kick.rom");
    config.adfImage = StdPath("DF0.adf");
    config.faults = faults;
    config.baudRate = baud;
    config.logFile = StdPath("words.log");
    config_ = config;
    std::string why;
    sim = mivo::sim::PtyAmiga::Start(config, &why);
    if (!sim) qWarning("no simulated Amiga: %s", why.c_str());
    return sim != nullptr;
  }

  // The adapter's name, as a USB serial adapter's is: a path that goes away
  // when it is pulled and comes back when it is plugged in again.
  std::string Adapter() const { return StdPath("ttyAmiga"); }
  // Plugs the adapter in: the device path made again, the Amiga (with the
  // same volumes, at the rate it ran at, without faults) on its far end.
  bool PlugIn() {
    namespace fs = std::filesystem;
    if (!sim) {
      mivo::sim::SimConfig config = config_;
      config.faults = {};
      std::string why;
      sim = mivo::sim::PtyAmiga::Start(config, &why);
      if (!sim) qWarning("no simulated Amiga: %s", why.c_str());
      if (!sim) return false;
    }
    std::error_code ignored;
    fs::remove(Adapter(), ignored);
    fs::create_symlink(sim->DevicePath(), Adapter(), ignored);
    return !ignored;
  }
  // Pulls it: the line hangs up and the device path is gone.
  void Pull() {
    sim.reset();
    std::error_code ignored;
    std::filesystem::remove(Adapter(), ignored);
  }
  // The same Amiga behind an emulator's serial port on TCP, in place of the
  // pseudo-terminal: at `address` ("127.0.0.1:0" for any free port number);
  // started again without faults when `tcp` is empty and `address` is the
  // port number it had.
  bool StartTcp(const std::string& address, const mivo::sim::Faults& faults = {}) {
    sim.reset();
    mivo::sim::SimConfig config = config_;
    config.faults = faults;
    std::string why;
    tcp = mivo::sim::TcpAmiga::Start(config, address, &why);
    if (!tcp) qWarning("no simulated Amiga on TCP: %s", why.c_str());
    return tcp != nullptr;
  }
  std::unique_ptr<mivo::sim::TcpAmiga> tcp;

 private:
  mivo::sim::SimConfig config_;
};

}  // namespace

class EndToEndTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Without a font Qt draws empty boxes and says nothing.
    QVERIFY(!QFontDatabase::families().isEmpty());
    QVERIFY(!QFontInfo(QApplication::font()).family().isEmpty());
  }

  void cleanup() {
    window_.reset();
    state_.reset();
    cable_.reset();
    amiga_.reset();
    demo_.reset();
  }

  // What `mivo-gui --demo` opens: the built-in Amiga with its sample volumes.
  void demoAmigaListsItsVolumes() {
    state_ = std::make_unique<mivo::ProgramState>();
    mivo::PortOptions options;
    options.demo = true;
    const mivo::PortOpening opening = mivo::OpenProgramPort(*state_, options, &demo_);
    QVERIFY2(opening.opened, opening.error.c_str());
    window_ = std::make_unique<MainWindow>(*state_);
    window_->move(40, 40);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    Click(mivo::kCommandDrive);
    QCOMPARE(Rows(list()), (QStringList{"DF0:", "DH0:", "RAM:"}));
    DoubleClick("DH0:");
    QVERIFY2(Rows(list()).contains("ReadMe.txt [FILE]"), qPrintable(Rows(list()).join(", ")));
    Shoot("demo-window", {window_.get()});
  }

  // A port named with --port that is missing: the window opens all the same
  // with the notice that says why, Serial.... and --demo, and Serial.... works.
  void aMissingPortAtStartOpensTheWindowWithTheNotice() {
    state_ = std::make_unique<mivo::ProgramState>();
    mivo::PortOptions options;
    options.device = "/nonexistent/ttyUSB9";
    options.table = mivo::PortTable{};
    const mivo::PortOpening opening = mivo::OpenProgramPort(*state_, options, nullptr);
    QVERIFY(!opening.opened);
    window_ = std::make_unique<MainWindow>(*state_);
    window_->move(40, 40);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QString said;
    ModalDriver driver;
    driver.Then("the start's notice", [&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box) return false;
      said = box->text();
      Shoot("missing-port-at-start", {window_.get(), box});
      return ClickButton(box, "OK");
    });
    std::ostringstream out;
    mivo::ShowStartupNotices(*state_, opening, window_->ui(), out);
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QVERIFY2(said.startsWith("Cannot open the serial port /nonexistent/ttyUSB9: "),
             qPrintable(said));
    QVERIFY2(said.contains("--demo") && said.contains("Serial...."), qPrintable(said));
    QVERIFY(window_->isVisible());

    ModalDriver serial;
    serial.Then("Serial....", [&](QWidget* modal) {
      if (modal->objectName() != "serialPortDialog") return false;
      return ClickButton(modal, "Cancel");
    });
    ChooseMenu("Options", "Serial....");
    QVERIFY2(serial.WaitDone(), qPrintable(serial.failure()));
  }

  void volumesDirectoriesAndBack() {
    QVERIFY(Open());
    Click(mivo::kCommandDrive);
    QCOMPARE(Rows(list()), (QStringList{"DF0:", "DH0:", "RAM:"}));
    QCOMPARE(window_->windowTitle(), QString("VODORARAVAVIRI(v0.5)-"));

    DoubleClick("DH0:");
    QCOMPARE(window_->windowTitle(), QString("VODORARAVAVIRI(v0.5)-DH0:"));
    QCOMPARE(Rows(list()), (QStringList{"ReadMe.txt [FILE]", "Work"}));
    Shoot("main-window", {window_.get()});

    DoubleClick("Work");
    QCOMPARE(window_->windowTitle(), QString("VODORARAVAVIRI(v0.5)-DH0:Work"));
    QCOMPARE(Rows(list()), (QStringList{"notes.txt [FILE]", "src"}));

    Click(mivo::kCommandParent);
    QCOMPARE(window_->windowTitle(), QString("VODORARAVAVIRI(v0.5)-DH0:"));
    QCOMPARE(Rows(list()), (QStringList{"ReadMe.txt [FILE]", "Work"}));
  }

  // The row that says the Amiga refused a listing is no entry: a double-click
  // on it sends nothing to the Amiga (not even a probe) and shows no box, and
  // Parent and the title keep to Amiga paths.
  void theRefusalRowOpensNothing() {
    QVERIFY(Open());
    ListDh0();
    std::filesystem::remove_all(amiga_->StdPath("DH0/Work"));
    DoubleClick("Work");
    const QString refusal =
        "The Amiga refused to list DH0:Work: it is not a folder, or it is gone. Parent goes back.";
    QCOMPARE(Rows(list()), QStringList{refusal});
    QCOMPARE(window_->windowTitle(), QString("VODORARAVAVIRI(v0.5)-DH0:Work"));

    const std::string words = amiga_->StdPath("words.log");
    const std::vector<uint8_t> before = ReadFile(words);
    QVERIFY(!before.empty());
    QStringList boxes;
    ModalDriver watch(1000);
    watch.Then("no box at all", [&boxes](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      boxes << (box ? box->text() : modal->windowTitle());
      modal->close();
      return true;
    });
    DoubleClick(refusal);
    QTest::qWait(300);
    QCOMPARE(boxes, QStringList{});
    QVERIFY2(ReadFile(words) == before, "the refusal went to the Amiga as a path");
    QCOMPARE(Rows(list()), QStringList{refusal});
    QCOMPARE(window_->windowTitle(), QString("VODORARAVAVIRI(v0.5)-DH0:Work"));
    QVERIFY2(StatusBarText().endsWith("| DH0:Work"), qPrintable(StatusBarText()));

    // Parent goes back, as the row says.
    Click(mivo::kCommandParent);
    QCOMPARE(window_->windowTitle(), QString("VODORARAVAVIRI(v0.5)-DH0:"));
    QCOMPARE(Rows(list()), QStringList{"ReadMe.txt [FILE]"});
  }

  // While a folder is listed the title already names it and the busy cursor
  // shows over the window, which still takes input; both until the
  // listing's end, when the cursor goes back.
  void aListingShowsItsPathAndTheBusyCursorUntilItsEnd() {
    QVERIFY(Open());
    for (int i = 0; i < 60; ++i) {
      WriteFile(amiga_->StdPath("DH0/Work/file" + QString::number(i) + ".txt"), Pattern(10, i));
    }
    ListDh0();
    QStringList busyTitles;
    QTimer look;
    look.setInterval(10);
    connect(&look, &QTimer::timeout, this, [&] {
      if (window_->cursor().shape() == Qt::BusyCursor) busyTitles << window_->windowTitle();
    });
    look.start();
    DoubleClick("Work");
    look.stop();
    QVERIFY2(busyTitles.contains("VODORARAVAVIRI(v0.5)-DH0:Work"),
             qPrintable(busyTitles.join(", ")));
    QCOMPARE(list()->count(), 62);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(window_->cursor().shape() != Qt::BusyCursor);
  }

  // 300 entries at 9,600 baud take about 11 s: the window takes clicks and
  // keys while the rows arrive, Escape stops the listing with the entries
  // that came, and the next command works once the Amiga has sent the rest.
  void aLongListingIsStoppedByEscapeAndTheNextCommandWorks() {
    QVERIFY(Open({}, 9600, {}, false, 9600));
    MakeBigFolder(300);
    ListDh0();
    DoubleClickOnly("Big");
    QTRY_VERIFY_WITH_TIMEOUT(list()->count() >= 20, 20000);
    QVERIFY(window_->shell().Busy());
    // A click selects, End goes to the last row that came, the list scrolls.
    const QRect third = list()->visualItemRect(list()->item(2));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, third.center());
    QCOMPARE(list()->currentRow(), 2);
    QTest::keyClick(list(), Qt::Key_End);
    QVERIFY(list()->currentRow() > 2);
    QVERIFY(window_->shell().Busy());
    QTRY_VERIFY(window_->isActiveWindow());
    QTest::keyClick(list(), Qt::Key_Escape);
    QVERIFY(mivo::gui::testing::WaitUntilIdle(window_.get(), 5000));
    const int shown = list()->count();
    QVERIFY2(shown < 301, qPrintable(QString::number(shown)));
    QCOMPARE(list()->item(shown - 1)->text(), QString::fromUtf8(mivo::texts::kListingStoppedRow));
    QCOMPARE(window_->windowTitle(), QString("VODORARAVAVIRI(v0.5)-DH0:Big"));
    Shoot("listing-stopped", {window_.get()});
    // Parent waits for the rest of the listing to pass, then probes and lists.
    Click(mivo::kCommandParent);
    QCOMPARE(window_->windowTitle(), QString("VODORARAVAVIRI(v0.5)-DH0:"));
    QVERIFY2(Rows(list()).contains("Big") && Rows(list()).contains("ReadMe.txt [FILE]"),
             qPrintable(Rows(list()).join(", ")));
    QVERIFY(QApplication::activeModalWidget() == nullptr);
  }

  // Closing the window while a folder is listed stops the listing and then
  // closes, without waiting for the rest of it.
  void closeDuringAListingStopsItAndEnds() {
    QVERIFY(Open({}, 9600, {}, false, 9600));
    MakeBigFolder(200);
    bool ended = false;
    window_->onClosed = [&ended] { ended = true; };
    ListDh0();
    DoubleClickOnly("Big");
    QTRY_VERIFY_WITH_TIMEOUT(list()->count() >= 10, 20000);
    window_->close();
    QTRY_VERIFY_WITH_TIMEOUT(ended, 5000);
    QVERIFY(window_->shell().IsShutDown());
    QVERIFY(!window_->shell().runner().worker().Running());
    QVERIFY(list()->count() < 200);
  }

  // After a transfer the listing its rows replaced comes back from memory
  // with Ctrl+L, without a word to the Amiga (a file added since does not
  // show); F5 lists the folder again from the Amiga.
  void theListingComesBackAfterATransferAndF5ListsItAgain() {
    QVERIFY(Open());
    ListDh0();
    Select("ReadMe.txt [FILE]");
    const QString target = amiga_->Path("pc/ReadMe.txt");
    ModalDriver driver;
    driver.Then("the save chooser", TypeFileName(target));
    Click(mivo::kCommandReceive);
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QTRY_VERIFY(list()->item(1) && list()->item(1)->text().startsWith("DONE:"));
    WriteFile(amiga_->StdPath("DH0/New.txt"), Pattern(10, 9));
    ChooseMenu("File", "Listing from Memory");
    QCOMPARE(Rows(list()), (QStringList{"ReadMe.txt [FILE]", "Work"}));
    QCOMPARE(window_->windowTitle(), QString("VODORARAVAVIRI(v0.5)-DH0:"));
    // The rows are entries again: Work opens as a folder.
    DoubleClick("Work");
    QCOMPARE(Rows(list()), (QStringList{"notes.txt [FILE]", "src"}));
    Click(mivo::kCommandParent);
    // The keys reach the window once it is active again after the dialogs.
    window_->activateWindow();
    QTRY_VERIFY(window_->isActiveWindow());
    QTest::keyClick(list(), Qt::Key_F5);
    QVERIFY(mivo::gui::testing::WaitUntilIdle(window_.get()));
    QVERIFY2(Rows(list()).contains("New.txt [FILE]"), qPrintable(Rows(list()).join(", ")));
  }

  // A file dropped onto a folder row goes into that folder.
  void aFileDroppedOntoAFolderRowGoesIntoIt() {
    QVERIFY(Open());
    const QString local = amiga_->Path("pc/into.bin");
    WriteFile(local.toStdString(), Pattern(6000, 16));
    ListDh0();
    QListWidgetItem* work = Item("Work");
    QVERIFY(work);
    const QPoint at = list()->visualItemRect(work).center();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(local)});
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list()->viewport(), &enter);
    QCOMPARE(list()->dropRow(), list()->row(work));
    Shoot("drop-onto-folder", {window_.get()});
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list()->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(amiga_->StdPath("DH0/Work/into.bin")), Pattern(6000, 16),
                              20000);
    QTRY_VERIFY(!window_->shell().runner().worker().Running());
    QVERIFY(!QFile::exists(amiga_->Path("DH0/into.bin")));
  }

  void receiveAFile() {
    QVERIFY(Open());
    ListDh0();
    Select("ReadMe.txt [FILE]");
    const QString target = amiga_->Path("pc/ReadMe.txt");
    ModalDriver driver;
    driver.Then("the save chooser", TypeFileName(target));
    Click(mivo::kCommandReceive);
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QCOMPARE(ReadFile(target.toStdString()), amiga_->readMe);
    QVERIFY2(list()->item(1)->text().startsWith("DONE:"), qPrintable(list()->item(1)->text()));
    // Back in the directory of the file.
    QCOMPARE(window_->windowTitle(), QString("VODORARAVAVIRI(v0.5)-DH0:"));
  }

  // An Amiga name in Latin-1 (a folder "Grüße", a file "café.txt"): shown as
  // such, and its own bytes go back to the Amiga to open and receive it.
  void latin1NamesAreOpenedAndReceived() {
    QVERIFY(Open());
    const std::string folder = amiga_->StdPath("DH0") +
                               "/Gr\xFC\xDF"
                               "e";
    std::filesystem::create_directories(folder);
    const std::vector<uint8_t> bytes = Pattern(2500, 12);
    WriteFile(folder + "/caf\xE9.txt", bytes);
    ListDh0();
    DoubleClick(QString::fromUtf8("Grüße"));
    QCOMPARE(window_->windowTitle(), QString::fromUtf8("VODORARAVAVIRI(v0.5)-DH0:Grüße"));
    Select(QString::fromUtf8("café.txt [FILE]"));
    const QString target = amiga_->Path("pc/cafe.txt");
    ModalDriver driver;
    driver.Then("the save chooser", TypeFileName(target));
    Click(mivo::kCommandReceive);
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QCOMPARE(ReadFile(target.toStdString()), bytes);
    QCOMPARE(list()->item(0)->text(),
             QString::fromUtf8("Reception du fichier: DH0:Grüße/café.txt"));
  }

  // A PC name with accents arrives under its Latin-1 name and lists as it
  // was; a name with a character beyond Latin-1 is refused, naming it.
  void accentedNamesAreSentInLatin1() {
    QVERIFY(Open());
    const QString local = amiga_->Path(QString::fromUtf8("pc/Résumé.txt"));
    WriteFile(local.toStdString(), Pattern(4000, 13));
    ListDh0();
    ModalDriver driver;
    driver.Then("the open chooser", TypeFileName(local));
    ChooseMenu("Send", "File...");
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QCOMPARE(ReadFile(amiga_->StdPath("DH0") + "/R\xE9sum\xE9.txt"), Pattern(4000, 13));
    QVERIFY(!std::filesystem::exists(amiga_->StdPath("DH0") + "/R\xC3\xA9sum\xC3\xA9.txt"));
    QTRY_VERIFY(Rows(list()).contains(QString::fromUtf8("Résumé.txt [FILE]")));

    const QString euro = amiga_->Path(QString::fromUtf8("pc/5€.txt"));
    WriteFile(euro.toStdString(), Pattern(10, 14));
    bool refused = false;
    ModalDriver second;
    second.Then("the open chooser", TypeFileName(euro))
        .Then(
            "the refusal",
            AnswerBox(QString::fromUtf8("5€.txt cannot be sent under its own name: \"€\" (U+20AC) "
                                        "cannot be part of an Amiga name: the Amiga's names are "
                                        "Latin-1."),
                      "Send", QMessageBox::Critical, "OK", &refused));
    ChooseMenu("Send", "File...");
    QVERIFY2(second.WaitDone(), qPrintable(second.failure()));
    QVERIFY(refused);
    QCOMPARE(std::distance(std::filesystem::directory_iterator(amiga_->StdPath("DH0")),
                           std::filesystem::directory_iterator()),
             3);  // ReadMe.txt, Work and Résumé.txt
  }

  // A folder "Odd [FILE]" and a file "Odd" are two rows: the folder's row
  // says it is none of a file's, it opens as a folder, and the file is received.
  void aFolderNamedLikeAFileOpensAsAFolder() {
    QVERIFY(Open());
    std::filesystem::create_directories(amiga_->StdPath("DH0/Odd [FILE]"));
    WriteFile(amiga_->StdPath("DH0/Odd [FILE]/inside.txt"), Pattern(10, 15));
    WriteFile(amiga_->StdPath("DH0/Odd"), Pattern(700, 16));
    ListDh0();
    const QStringList rows = Rows(list());
    QCOMPARE(rows.count("Odd [FILE]/"), 1);
    QCOMPARE(rows.count("Odd [FILE]"), 1);
    Select("Odd [FILE]");
    const QString target = amiga_->Path("pc/odd.bin");
    ModalDriver driver;
    driver.Then("the save chooser", TypeFileName(target));
    Click(mivo::kCommandReceive);
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QCOMPARE(ReadFile(target.toStdString()), Pattern(700, 16));
    ListDh0();
    DoubleClick("Odd [FILE]/");
    QCOMPARE(window_->windowTitle(), QString("VODORARAVAVIRI(v0.5)-DH0:Odd [FILE]"));
    QTRY_COMPARE(Rows(list()), QStringList{"inside.txt [FILE]"});
  }

  void sendAFileIntoADirectory() {
    QVERIFY(Open());
    const QString local = amiga_->Path("pc/upload.bin");
    const std::vector<uint8_t> bytes = Pattern(Full() ? 150000 : 30000, 6);
    WriteFile(local.toStdString(), bytes);
    ListDh0();
    DoubleClick("Work");
    ModalDriver driver;
    driver.Then("the open chooser", TypeFileName(local));
    ChooseMenu("Send", "File...");
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QCOMPARE(ReadFile(amiga_->StdPath("DH0/Work/upload.bin")), bytes);
  }

  // From the volume list a send goes to RAM:, and a file of that name there is
  // replaced only after "Replace it?", as in a folder shown.
  void sendToRamAsksBeforeReplacing() {
    QVERIFY(Open());
    const QString local = amiga_->Path("pc/upload.bin");
    WriteFile(local.toStdString(), Pattern(3000, 6));
    const std::vector<uint8_t> before = Pattern(50, 7);
    WriteFile(amiga_->StdPath("RAM/upload.bin"), before);
    Click(mivo::kCommandDrive);
    for (const bool replace : {false, true}) {
      QString question;
      ModalDriver driver;
      driver.Then("the RAM: question", SayYes)
          .Then("the open chooser", TypeFileName(local))
          .Then("Replace?", [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) return false;
            question = box->windowTitle() + ": " + box->text();
            if (!replace) Shoot("send-to-ram-replace", {window_.get(), box});
            return ClickButton(box, replace ? "Yes" : "No");
          });
      ChooseMenu("Send", "File...");
      QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
      QTRY_VERIFY_WITH_TIMEOUT(!window_->shell().runner().worker().Running(), 15000);
      QCOMPARE(question, QString("Send: upload.bin already exists in RAM:. Replace it?"));
      QCOMPARE(ReadFile(amiga_->StdPath("RAM/upload.bin")), replace ? Pattern(3000, 6) : before);
    }
  }

  // Two files dropped onto the list go to the directory shown, one after the other.
  void droppedFilesAreSent() {
    QVERIFY(Open());
    const QString first = amiga_->Path("pc/one.bin");
    const QString second = amiga_->Path("pc/two.bin");
    WriteFile(first.toStdString(), Pattern(5000, 9));
    WriteFile(second.toStdString(), Pattern(7000, 10));
    ListDh0();
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    const QPoint at = list()->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list()->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list()->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(amiga_->StdPath("DH0/two.bin")), Pattern(7000, 10), 20000);
    QCOMPARE(ReadFile(amiga_->StdPath("DH0/one.bin")), Pattern(5000, 9));
    QTRY_VERIFY(!window_->shell().runner().worker().Running());
    delete data;
  }

  void dumpTheRom() {
    QVERIFY(Open());
    ModalDriver driver;
    // Typed without its extension: the chooser adds ".rom".
    driver.Then("the ROM chooser", TypeFileName(amiga_->Path("pc/kickstart")));
    ChooseMenu("Receive", "Rom...");
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QCOMPARE(ReadFile(amiga_->StdPath("pc/kickstart.rom")), amiga_->rom);
    QCOMPARE(list()->item(0)->text(), QString("Reception de la ROM"));
  }

  void writeAnAdfOntoTheFloppy() {
    QVERIFY(Open());
    const QString image = amiga_->Path("pc/game.adf");
    const std::vector<uint8_t> bytes = Pattern(901120, 7);
    WriteFile(image.toStdString(), bytes);
    bool asked = false;
    ModalDriver driver;
    driver
        .Then("the question", AnswerBox("Please insert a empty DISK into DF0:", "Send ADF",
                                        QMessageBox::Question, "Yes", &asked))
        .Then("the ADF chooser", TypeFileName(image));
    ChooseMenu("Send", "Adf to Disk...");
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QVERIFY(asked);
    QCOMPARE(ReadFile(amiga_->StdPath("DF0.adf")), bytes);
    QVERIFY(Rows(list()).contains("Disquette cree ! Retirer la du lecteur"));
  }

  // The Amiga falls silent after three blocks; the user cancels from the
  // progress dialog; the file that was there before is as it was.
  void cancelledReceiveKeepsTheOldFile() {
    mivo::sim::Faults faults;
    faults.stallAfterBlocks = 3;
    QVERIFY(Open(faults));
    const QString target = amiga_->Path("pc/old.txt");
    const std::vector<uint8_t> old = Pattern(777, 8);
    WriteFile(target.toStdString(), old);
    ListDh0();
    Select("ReadMe.txt [FILE]");
    QString seenDetail;
    ModalDriver driver;
    driver.Then("the save chooser", TypeFileName(target))
        .Then("the question whether to replace it", SayYes)
        .Then("the progress dialog after three blocks", [&](QWidget* modal) {
          if (modal->objectName() != "progressDialog") return false;
          if (list()->count() < 2 || !list()->item(1)->text().startsWith("3072 octets")) {
            return false;
          }
          QTest::qWait(200);  // let the bar catch up with the row
          seenDetail = modal->findChild<QLabel*>("progressDetail")->text();
          Shoot("progress-dialog", {window_.get(), modal});
          return ClickButton(modal, "Cancel");
        });
    Click(mivo::kCommandReceive);
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QVERIFY2(seenDetail.startsWith("3072 of "), qPrintable(seenDetail));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->shell().runner().worker().Running(), 15000);
    QCOMPARE(ReadFile(target.toStdString()), old);
  }

  // The Amiga falls silent for a while in the transfer and in its verify: the
  // progress dialog says the line is waiting instead of an old estimate, and
  // says when the second reading runs.
  void aStalledLineShowsAsWaitingAndTheVerifySaysSo() {
    mivo::sim::Faults faults;
    faults.stallAfterBlocks = 3;
    faults.stallMs = 3500;
    QVERIFY(Open(faults));
    ChooseMenu("Options", "Verify after transfer");
    QVERIFY(window_->shell().state().verifyAfterTransfer);
    ListDh0();
    Select("ReadMe.txt [FILE]");
    const QString target = amiga_->Path("pc/verified.txt");
    QStringList seen;
    ModalDriver driver(30000);
    driver.Then("the save chooser", TypeFileName(target))
        .Then("the dialog waiting in the transfer, then in the verify", [&](QWidget* modal) {
          if (modal->objectName() != "progressDialog") return false;
          const QString detail = modal->findChild<QLabel*>("progressDetail")->text();
          const QString rate = modal->findChild<QLabel*>("progressRate")->text();
          const bool verifying = detail.startsWith("Verifying: ");
          if (!rate.startsWith("waiting for the Amiga") || verifying != (seen.size() == 1)) {
            return false;
          }
          seen << detail + " / " + rate;
          Shoot(verifying ? "progress-verifying" : "progress-waiting", {window_.get(), modal});
          return verifying;
        });
    Click(mivo::kCommandReceive);
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->shell().runner().worker().Running(), 30000);
    QCOMPARE(seen.size(), 2);
    const QString figures = QString("3072 of %1 bytes / ").arg(amiga_->readMe.size());
    QVERIFY2(seen[0].startsWith(figures + "waiting for the Amiga… 0:0"), qPrintable(seen[0]));
    QVERIFY2(seen[1].startsWith("Verifying: " + figures + "waiting for the Amiga… 0:0"),
             qPrintable(seen[1]));
    QCOMPARE(ReadFile(target.toStdString()), amiga_->readMe);
  }

  // A rate agreed through Properties..., then a port that cannot be opened:
  // the link stays on its port at the agreed rate, the box says so, and the
  // next Drive lists the volumes (it used to say "Amiga is not connected"
  // until a restart).
  void aBadPortAfterANewRateLeavesTheLinkWorking() {
    QVERIFY(Open({}, 9600, {"/nonexistent/mivo-tty"}));
    Click(mivo::kCommandDrive);
    QCOMPARE(Rows(list()), (QStringList{"DF0:", "DH0:", "RAM:"}));
    ModalDriver driver;
    driver.Then("the Properties dialog, at 19200 baud", [](QWidget* modal) {
      if (modal->objectName() != "propertiesDialog") return false;
      auto* rates = modal->findChild<QComboBox*>("baudRates");
      rates->setCurrentIndex(rates->findText("19200 baud"));
      return ClickButton(modal, "OK");
    });
    ChooseMenu("Options", "Properties...");
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QTRY_VERIFY_WITH_TIMEOUT(Rows(list()).value(0).startsWith("New Parameters:"), 15000);
    QCOMPARE(state_->settings.baudRate, 19200u);

    QString said;
    ModalDriver again;
    again
        .Then("the Serial port dialog, on COM 2",
              [](QWidget* modal) {
                if (modal->objectName() != "serialPortDialog") return false;
                auto* ports = modal->findChild<QListWidget*>("portList");
                ports->item(1)->setSelected(true);
                return ClickButton(modal, "OK");
              })
        .Then("the box of the port that did not open", [&](QWidget* modal) {
          auto* box = qobject_cast<QMessageBox*>(modal);
          if (!box) return false;
          said = box->text();
          Shoot("invalid-port", {box});
          return ClickButton(box, "OK");
        });
    ChooseMenu("Options", "Serial....");
    QVERIFY2(again.WaitDone(), qPrintable(again.failure()));
    QVERIFY2(said.startsWith("Invalid Port, sorry.\n\n") &&
                 said.contains("The link stays on COM1") && said.contains("at 19200 baud"),
             qPrintable(said));

    list()->clear();
    Click(mivo::kCommandDrive);
    QCOMPARE(Rows(list()), (QStringList{"DF0:", "DH0:", "RAM:"}));
    QCOMPARE(StatusBarText(), "COM1 " + QString::fromStdString(amiga_->sim->DevicePath()) +
                                  " | 19200 baud | connected | volumes");
  }

  // The adapter pulled between two commands and plugged back: while it is
  // gone the status bar says so and a command says the port is not there;
  // once it is back the next Update and Drive list again, on the same name.
  void aPulledAdapterIsUsedAgainOncePluggedBack() {
    QVERIFY(Open({}, 9600, {}, true));
    ListDh0();
    QCOMPARE(Rows(list()), (QStringList{"ReadMe.txt [FILE]", "Work"}));
    const QString adapter = QString::fromStdString(amiga_->Adapter());
    QCOMPARE(StatusBarText(), "COM1 " + adapter + " | 9600 baud | connected | DH0:");

    amiga_->Pull();
    const QString said = UpdateWithThePortGone();
    QVERIFY2(said.startsWith("Amiga is not connected\n\nNo serial port is open (COM1 " + adapter),
             qPrintable(said));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->shell().runner().worker().Running(), 15000);
    QVERIFY2(StatusBarText().startsWith("no serial port"), qPrintable(StatusBarText()));

    QVERIFY(amiga_->PlugIn());
    list()->clear();
    Click(mivo::kCommandUpdate);
    QTRY_COMPARE_WITH_TIMEOUT(Rows(list()), (QStringList{"ReadMe.txt [FILE]", "Work"}), 15000);
    QCOMPARE(StatusBarText(), "COM1 " + adapter + " | 9600 baud | connected | DH0:");

    amiga_->Pull();
    ModalDriver again;
    again.Then("the box of the missing port", [](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      return box && ClickButton(box, FindButton(box, "No") ? "No" : "OK");
    });
    Click(mivo::kCommandDrive);
    QVERIFY2(again.WaitDone(), qPrintable(again.failure()));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->shell().runner().worker().Running(), 15000);
    QVERIFY2(StatusBarText().startsWith("no serial port"), qPrintable(StatusBarText()));
    QVERIFY(amiga_->PlugIn());
    list()->clear();
    Click(mivo::kCommandDrive);
    QTRY_COMPARE_WITH_TIMEOUT(Rows(list()), (QStringList{"DF0:", "DH0:", "RAM:"}), 15000);
    QCOMPARE(StatusBarText(), "COM1 " + adapter + " | 9600 baud | connected | volumes");
  }

  // The adapter pulled during a receive: the transfer ends as a line gone,
  // the file that was there before is as it was, and once the adapter is
  // back the next command works.
  void anAdapterPulledDuringATransferLeavesTheOldFileAndWorksOnceBack() {
    mivo::sim::Faults faults;
    faults.stallAfterBlocks = 3;  // holds the transfer open for the pull
    QVERIFY(Open(faults, 9600, {}, true));
    const QString target = amiga_->Path("pc/old.txt");
    const std::vector<uint8_t> old = Pattern(777, 8);
    WriteFile(target.toStdString(), old);
    ListDh0();
    ReceiveWithTheLineGoneMidway(target, [this] { amiga_->Pull(); });
    if (QTest::currentTestFailed()) return;
    QCOMPARE(ReadFile(target.toStdString()), old);
    QCOMPARE(StatusBarText(),
             "COM1 " + QString::fromStdString(amiga_->Adapter()) + " | line gone | DH0:");

    QVERIFY(amiga_->PlugIn());
    list()->clear();
    Click(mivo::kCommandDrive);
    QTRY_COMPARE_WITH_TIMEOUT(Rows(list()), (QStringList{"DF0:", "DH0:", "RAM:"}), 15000);
    QCOMPARE(StatusBarText(), "COM1 " + QString::fromStdString(amiga_->Adapter()) +
                                  " | 9600 baud | connected | volumes");
    DoubleClick("DH0:");
    QCOMPARE(Rows(list()), (QStringList{"ReadMe.txt [FILE]", "Work"}));
  }

  // An emulator's serial port on TCP, the emulator stopped and started again
  // on the same port number: stopped between commands, Update says the port
  // is gone and the next Update after the restart lists again; stopped during
  // a receive, the transfer ends as a line gone, the old file stays, and once
  // it is back Drive lists again.
  void anEmulatorRestartedOnTcpIsUsedAgain() {
    amiga_ = std::make_unique<Amiga>();
    QVERIFY(amiga_->Start());
    QVERIFY(amiga_->StartTcp("127.0.0.1:0"));
    const std::string name = amiga_->tcp->PortName();  // "tcp:127.0.0.1:PORT"
    const std::string address = name.substr(name.find(':') + 1);
    QVERIFY(OpenWindowOn(name));
    ListDh0();
    QCOMPARE(Rows(list()), (QStringList{"ReadMe.txt [FILE]", "Work"}));

    amiga_->tcp.reset();
    const QString said = UpdateWithThePortGone();
    QVERIFY2(said.startsWith("Amiga is not connected\n\nNo serial port is open"), qPrintable(said));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->shell().runner().worker().Running(), 15000);
    QVERIFY2(StatusBarText().startsWith("no serial port"), qPrintable(StatusBarText()));

    mivo::sim::Faults stall;
    stall.stallAfterBlocks = 3;  // holds the receive open for the stop
    QVERIFY(amiga_->StartTcp(address, stall));
    list()->clear();
    Click(mivo::kCommandUpdate);
    QTRY_COMPARE_WITH_TIMEOUT(Rows(list()), (QStringList{"ReadMe.txt [FILE]", "Work"}), 15000);
    QVERIFY2(StatusBarText().contains("| connected | DH0:"), qPrintable(StatusBarText()));

    const QString target = amiga_->Path("pc/old.txt");
    const std::vector<uint8_t> old = Pattern(777, 8);
    WriteFile(target.toStdString(), old);
    ReceiveWithTheLineGoneMidway(target, [this] { amiga_->tcp.reset(); });
    if (QTest::currentTestFailed()) return;
    QCOMPARE(ReadFile(target.toStdString()), old);
    QVERIFY2(StatusBarText().contains("| line gone |"), qPrintable(StatusBarText()));

    QVERIFY(amiga_->StartTcp(address));
    list()->clear();
    Click(mivo::kCommandDrive);
    QTRY_COMPARE_WITH_TIMEOUT(Rows(list()), (QStringList{"DF0:", "DH0:", "RAM:"}), 15000);
    QVERIFY2(StatusBarText().contains("| connected | volumes"), qPrintable(StatusBarText()));
  }

  // The Amiga still at a rate an earlier run moved it to: the not-connected
  // box offers to look for it, the rate that answers is offered, and with it
  // Drive lists the volumes.
  void aRateThatNoLongerMatchesIsFoundAgain() {
    QVERIFY(Open({}, 19200));
    QStringList seen;
    ModalDriver driver;
    const auto answer = [&](const QString& button) {
      return [&seen, button, this](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) return false;
        seen << box->windowTitle() + ": " + box->text();
        Shoot(seen.size() == 1 ? "not-connected" : "rate-found", {box});
        return ClickButton(box, button);
      };
    };
    driver.Then("the not-connected box", answer("Yes")).Then("the rate found", answer("Yes"));
    Click(mivo::kCommandDrive);
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QCOMPARE(seen.size(), 2);
    QVERIFY2(seen[0].startsWith("Connection Error: Amiga is not connected\n\n") &&
                 seen[0].contains("at 9600 baud") &&
                 seen[0].endsWith("Search the other baud rates for the Amiga?"),
             qPrintable(seen[0]));
    QCOMPARE(seen[1], QString("Baud Rate: The Amiga answers at 19200 baud. Use it?"));
    QTRY_COMPARE(Rows(list()), (QStringList{"DF0:", "DH0:", "RAM:"}));
    QCOMPARE(state_->settings.baudRate, 19200u);
    Shoot("status-bar", {window_.get()});
  }

  // A double-click on a file receives it: the chooser proposes the file's
  // own name.
  void doubleClickOnAFileReceivesIt() {
    QVERIFY(Open());
    ListDh0();
    const QString target = amiga_->Path("pc/ReadMe.txt");
    QString proposed;
    ModalDriver driver;
    driver.Then("the save chooser", NotingTheProposedName(TypeFileName(target), &proposed));
    DoubleClick("ReadMe.txt [FILE]");
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QCOMPARE(proposed, QString("ReadMe.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->shell().runner().worker().Running(), 15000);
    QCOMPARE(ReadFile(target.toStdString()), amiga_->readMe);
    QCOMPARE(window_->windowTitle(), QString("VODORARAVAVIRI(v0.5)-DH0:"));
  }

  // A name with spaces inside it is listed and received as it is.
  void receiveAFileWithSpaces() {
    QVERIFY(Open());
    const std::vector<uint8_t> bytes = Pattern(5000, 15);
    WriteFile(amiga_->StdPath("DH0/My File.txt"), bytes);
    ListDh0();
    Select("My File.txt [FILE]");
    const QString target = amiga_->Path("pc/My File.txt");
    QString proposed;
    ModalDriver driver;
    driver.Then("the save chooser", NotingTheProposedName(TypeFileName(target), &proposed));
    Click(mivo::kCommandReceive);
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QCOMPARE(proposed, QString("My File.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->shell().runner().worker().Running(), 15000);
    QCOMPARE(ReadFile(target.toStdString()), bytes);
    QCOMPARE(list()->item(0)->text(), QString("Reception du fichier: DH0:My File.txt"));
  }

  // Two files and a folder selected with Ctrl and the files received into a
  // chosen folder, one after the other, with a summary at the end that counts
  // the folder as skipped. Again, with both files declined at "Replace?": the
  // summary says so with the information icon, not the error's.
  void severalFilesIntoAChosenFolder() {
    QVERIFY(Open());
    const std::vector<uint8_t> other = Pattern(4000, 14);
    WriteFile(amiga_->StdPath("DH0/Other.bin"), other);
    ListDh0();
    const QString into = amiga_->Path("pc");
    const QString folderLine = "\nWork: a folder, skipped (open it to receive its files)";
    const struct {
      const char* shot;
      bool replaceAsked;
      QString summary;
      QMessageBox::Icon icon;
    } rounds[] = {
        {"received-summary", false,
         "Receive: 2 of 2 files received into " + into + "; 1 folder skipped." + folderLine,
         QMessageBox::Information},
        {"received-summary-declined", true,
         "Receive: 0 of 2 files received into " + into +
             "; 2 not replaced; 1 folder skipped.\nOther.bin: not replaced\nReadMe.txt: not "
             "replaced" +
             folderLine,
         QMessageBox::Information},
    };
    for (const auto& round : rounds) {
      Select("Other.bin [FILE]");
      SelectAlso("ReadMe.txt [FILE]");
      SelectAlso("Work");
      QString summary;
      QMessageBox::Icon icon = QMessageBox::NoIcon;
      ModalDriver driver;
      driver.Then("the folder chooser", TypeFileName(into));
      if (round.replaceAsked) {
        for (int i = 0; i < 2; ++i) {
          driver.Then("Replace?", [](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            return box && box->text().endsWith("Replace it?") && ClickButton(box, "No");
          });
        }
      }
      driver.Then("the summary", [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) return false;
        summary = box->windowTitle() + ": " + box->text();
        icon = box->icon();
        Shoot(round.shot, {box});
        return ClickButton(box, "OK");
      });
      Click(mivo::kCommandReceive);
      QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
      QCOMPARE(summary, round.summary);
      QCOMPARE(icon, round.icon);
      QCOMPARE(ReadFile(amiga_->StdPath("pc/ReadMe.txt")), amiga_->readMe);
      QCOMPARE(ReadFile(amiga_->StdPath("pc/Other.bin")), other);
      ListDh0();
    }
  }

  // The window by keys alone, each key going through the X server as the
  // keyboard's do: Tab and Space on Drive, Tab back to the list, the arrows,
  // Enter into a folder, Backspace back, F5 to list again, Enter on a file and
  // Ctrl+R to receive it.
  void keysAloneBrowseAndReceive() {
    NeedWindowManager();
    NeedXdotool();
    QVERIFY(Open());
    window_->activateWindow();
    QTRY_VERIFY(window_->isActiveWindow());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list()));
    QVERIFY(Keys({"Tab"}));
    QTRY_COMPARE(QApplication::focusWidget(),
                 static_cast<QWidget*>(window_->button(mivo::kCommandDrive)));
    QVERIFY(Keys({"space"}));
    QTRY_COMPARE(Rows(list()), (QStringList{"DF0:", "DH0:", "RAM:"}));
    QVERIFY(Keys({"shift+Tab", "Home", "Down"}));
    QTRY_COMPARE(Selected(), QString("DH0:"));
    QVERIFY(Keys({"Return"}));
    QTRY_COMPARE(Rows(list()), (QStringList{"ReadMe.txt [FILE]", "Work"}));
    QVERIFY(Keys({"Down", "Down"}));
    QTRY_COMPARE(Selected(), QString("Work"));
    QVERIFY(Keys({"KP_Enter"}));  // the keypad's
    QTRY_COMPARE(window_->windowTitle(), QString("VODORARAVAVIRI(v0.5)-DH0:Work"));
    QTRY_COMPARE(Rows(list()), (QStringList{"notes.txt [FILE]", "src"}));
    QVERIFY(Keys({"BackSpace"}));
    QTRY_COMPARE(window_->windowTitle(), QString("VODORARAVAVIRI(v0.5)-DH0:"));
    QTRY_COMPARE(Rows(list()), (QStringList{"ReadMe.txt [FILE]", "Work"}));
    list()->clear();
    QVERIFY(Keys({"F5"}));
    QTRY_COMPARE(Rows(list()), (QStringList{"ReadMe.txt [FILE]", "Work"}));
    QVERIFY(Keys({"Down"}));
    QTRY_COMPARE(Selected(), QString("ReadMe.txt [FILE]"));
    const QString target = amiga_->Path("pc/ReadMe.txt");
    ModalDriver driver;
    driver.Then("the save chooser", TypeFileName(target));
    QVERIFY(Keys({"Return"}));  // on a file: receives it
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->shell().runner().worker().Running(), 15000);
    QCOMPARE(ReadFile(target.toStdString()), amiga_->readMe);
    // Ctrl+R receives the file too (here into a second name).
    QVERIFY(Keys({"F5"}));
    QTRY_COMPARE(Rows(list()), (QStringList{"ReadMe.txt [FILE]", "Work"}));
    QVERIFY(Keys({"Down"}));
    QTRY_COMPARE(Selected(), QString("ReadMe.txt [FILE]"));
    const QString second = amiga_->Path("pc/ReadMe-2.txt");
    ModalDriver byCtrlR;
    byCtrlR.Then("the save chooser", TypeFileName(second));
    QVERIFY(Keys({"ctrl+r"}));
    QVERIFY2(byCtrlR.WaitDone(), qPrintable(byCtrlR.failure()));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->shell().runner().worker().Running(), 15000);
    QCOMPARE(ReadFile(second.toStdString()), amiga_->readMe);
  }

  // Two file rows dragged out of the window with the mouse onto another
  // program's window (a file manager's folder, as far as the drop goes): they
  // are received first, then dropped as files, and the other program finds
  // them whole.
  void dragOutToAFolder() {
    NeedWindowManager();
    NeedXdotool();
    QVERIFY(Open());
    const std::vector<uint8_t> other = Pattern(3000, 13);
    WriteFile(amiga_->StdPath("DH0/Other.bin"), other);
    QTemporaryDir folder;
    QProcess target;
    target.start(MIVO_DROP_TARGET, {folder.path()});
    QVERIFY2(target.waitForStarted(10000), qPrintable(target.errorString()));
    QString said;
    QVERIFY(QTest::qWaitFor(
        [&] {
          target.waitForReadyRead(50);
          said += QString::fromLocal8Bit(target.readAllStandardOutput());
          return said.contains('\n');
        },
        15000));
    const QStringList ready = said.trimmed().split(' ');
    QCOMPARE(ready.value(0), QString("ready"));
    const QPoint dropAt(ready.value(1).toInt(), ready.value(2).toInt());

    ListDh0();
    QCOMPARE(Rows(list()), (QStringList{"Other.bin [FILE]", "ReadMe.txt [FILE]", "Work"}));
    Select("Other.bin [FILE]");
    SelectAlso("ReadMe.txt [FILE]");
    const QPoint from =
        list()->viewport()->mapToGlobal(list()->visualItemRect(Item("ReadMe.txt [FILE]")).center());

    // Once the rows have become files and the drag is on, the pointer goes
    // over the other window, waits for it to take the drop, and lets go. Each
    // move is a call of its own with the window's events in between: moves
    // that wait in the queue together reach the window as one.
    const QPoint half = (from + dropAt) / 2;
    const std::vector<QStringList> dragSteps = {
        QStringList{"mousemove"} + At(half),
        QStringList{"mousemove"} + At(dropAt),
        QStringList{"mousemove"} + At(dropAt + QPoint(3, 3)),
        {"sleep", "0.3"},
        {"mouseup", "1"}};
    size_t step = 0;
    QTimer pointer;
    pointer.setInterval(150);
    connect(&pointer, &QTimer::timeout, this, [&] {
      if (step < dragSteps.size() && list()->draggingOut()) Pointer(dragSteps[step++]);
    });
    pointer.start();
    QVERIFY(Pointer(QStringList{"mousemove"} + At(from)));
    QTest::qWait(100);
    QVERIFY(Pointer({"mousedown", "1"}));
    QTest::qWait(100);
    QVERIFY(Pointer(QStringList{"mousemove"} + At(from + QPoint(8, 4))));
    QTest::qWait(100);
    QVERIFY(Pointer(QStringList{"mousemove"} + At(from + QPoint(30, 15))));
    // The drag runs inside this wait: the receive, then the drag itself.
    QTRY_VERIFY_WITH_TIMEOUT(step == dragSteps.size() && !list()->draggingOut(), 60000);
    pointer.stop();
    QTRY_VERIFY_WITH_TIMEOUT(
        QFile::exists(folder.filePath("ReadMe.txt")) && QFile::exists(folder.filePath("Other.bin")),
        15000);
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(folder.filePath("ReadMe.txt").toStdString()), amiga_->readMe,
                              5000);
    QCOMPARE(ReadFile(folder.filePath("Other.bin").toStdString()), other);
    target.kill();
    target.waitForFinished(5000);
  }

  // The window manager's close of the main window (what its close box sends)
  // during a receive: the job is cancelled, the program ends, and the file
  // that was there before is as it was. No busy wait (its cursor) is nested
  // for the worker's end.
  void closeDuringATransferEndsTheProgram() {
    NeedWindowManager();
    mivo::sim::Faults faults;
    faults.stallAfterBlocks = 3;
    QVERIFY(Open(faults));
    bool ended = false;
    window_->onClosed = [&ended] { ended = true; };
    const QString target = amiga_->Path("pc/old.txt");
    const std::vector<uint8_t> old = Pattern(777, 8);
    WriteFile(target.toStdString(), old);
    ListDh0();
    Select("ReadMe.txt [FILE]");
    bool closeSent = false;
    bool busyWaited = false;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&busyWaited] {
      if (QApplication::overrideCursor()) busyWaited = true;
    });
    ModalDriver driver;
    driver.Then("the save chooser", TypeFileName(target))
        .Then("the question whether to replace it", SayYes)
        .Then("the progress dialog with the first blocks", [&](QWidget* modal) {
          if (modal->objectName() != "progressDialog" || list()->count() < 2) return false;
          closeSent = CloseByWindowManager(window_.get());
          watch.start();
          return true;
        });
    Click(mivo::kCommandReceive);
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QVERIFY(closeSent);
    QTRY_VERIFY_WITH_TIMEOUT(ended, 20000);
    watch.stop();
    QVERIFY(!busyWaited);
    QVERIFY(window_->shell().IsShutDown());
    QVERIFY(!window_->shell().runner().worker().Running());
    QVERIFY(!window_->isVisible());
    QCOMPARE(ReadFile(target.toStdString()), old);
  }

  // Every failure says what to do in a box of its own, with its caption and
  // icon; each is shot as the user sees it.
  void failuresSayWhatToDo_data() {
    QTest::addColumn<int>("scenario");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("begins");
    QTest::newRow("no-port") << 0 << "Connection Error" << int(QMessageBox::Critical)
                             << "Amiga is not connected\n\nNo serial port is open";
    QTest::newRow("rate-not-found")
        << 1 << "Baud Rate" << int(QMessageBox::Critical) << "The Amiga answered at none of ";
    QTest::newRow("refused-receive") << 2 << "Transfer failed" << int(QMessageBox::Critical)
                                     << "The Amiga refused to send DH0:ReadMe.txt.";
    QTest::newRow("refused-send") << 3 << "Transfer failed" << int(QMessageBox::Critical)
                                  << "The Amiga refused to take DH0:upload.bin.";
    QTest::newRow("line-gone") << 4 << "Transfer failed" << int(QMessageBox::Critical)
                               << "Reception du fichier: DH0:ReadMe.txt\nFAILED: ";
    QTest::newRow("replace-on-amiga") << 5 << "Send" << int(QMessageBox::Question)
                                      << "ReadMe.txt already exists in DH0:. Replace it?";
    QTest::newRow("replace-local")
        << 6 << "Receive" << int(QMessageBox::Question) << "ReadMe.txt already exists in ";
    QTest::newRow("folder-not-file") << 7 << "Receive" << int(QMessageBox::Information) << "Work";
    QTest::newRow("startup-no-port")
        << 8 << "MIVO AMIGA TRANSFERT" << int(QMessageBox::NoIcon) << "No Serial Port, sorry.\n\n";
  }
  void failuresSayWhatToDo() {
    QFETCH(int, scenario);
    QFETCH(QString, caption);
    QFETCH(int, icon);
    QFETCH(QString, begins);
    if (scenario == 4 && !Full() && ShotFolder().isEmpty()) {
      QSKIP("the line gone: ten seconds of silence before the transfer gives up (full form)");
    }
    mivo::sim::Faults faults;
    faults.silent = scenario == 1;
    faults.refusePaths = scenario == 2 || scenario == 3;
    faults.hangUpAfterBlocks = scenario == 4 ? 2 : 0;
    if (scenario == 0 || scenario == 8) {
      QVERIFY(OpenWithoutAPort());
    } else {
      QVERIFY(Open(faults));
    }
    const QString local = amiga_ ? amiga_->Path("pc/ReadMe.txt") : QString();
    if (scenario == 3) WriteFile(amiga_->StdPath("pc/upload.bin"), Pattern(3000, 17));
    if (scenario == 5 || scenario == 6) WriteFile(local.toStdString(), Pattern(100, 18));
    if (scenario >= 2 && scenario <= 7) {
      Click(mivo::kCommandDrive);
      DoubleClick("DH0:");
    }
    QString seen;
    int seenIcon = -1;
    QString seenCaption;
    const QString name = QTest::currentDataTag();
    const auto shoot = [&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box || box->windowTitle() != caption) return false;
      seen = box->text();
      seenIcon = box->icon();
      seenCaption = box->windowTitle();
      Shoot("message-" + name, {box});
      return ClickButton(box, FindButton(box, "No") ? "No" : "OK");
    };
    const auto declineAnyOther = [](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      return box && ClickButton(box, FindButton(box, "No") ? "No" : "OK");
    };
    ModalDriver driver(30000);
    switch (scenario) {
      case 0:
        driver.Then("the box", shoot);
        Click(mivo::kCommandDrive);
        break;
      case 1:
        driver
            .Then("the offer to search",
                  [](QWidget* modal) {
                    auto* box = qobject_cast<QMessageBox*>(modal);
                    return box && ClickButton(box, "Yes");
                  })
            .Then("the box", shoot);
        Click(mivo::kCommandDrive);
        break;
      case 2:
        Select("ReadMe.txt [FILE]");
        driver.Then("the save chooser", TypeFileName(local)).Then("the box", shoot);
        Click(mivo::kCommandReceive);
        break;
      case 3:
        driver.Then("the open chooser", TypeFileName(amiga_->Path("pc/upload.bin")))
            .Then("the box", shoot);
        ChooseMenu("Send", "File...");
        break;
      case 4:
        Select("ReadMe.txt [FILE]");
        driver.Then("the save chooser", TypeFileName(local)).Then("the box", shoot);
        Click(mivo::kCommandReceive);
        break;
      case 5:
        driver.Then("the box", shoot);
        window_->SendFiles({local.toStdString()});
        break;
      case 6: {
        Select("ReadMe.txt [FILE]");
        QListWidgetItem* work = Item("Work");
        QVERIFY(work);
        WriteFile(amiga_->StdPath("DH0/Other.bin"), Pattern(200, 19));
        Click(mivo::kCommandUpdate);
        Select("Other.bin [FILE]");
        SelectAlso("ReadMe.txt [FILE]");
        driver.Then("the folder chooser", TypeFileName(amiga_->Path("pc")))
            .Then("the box", shoot)
            .Then("the summary", declineAnyOther);
        Click(mivo::kCommandReceive);
        break;
      }
      case 7:
        Select("Work");
        driver.Then("the box", shoot);
        Click(mivo::kCommandReceive);
        break;
      case 8: {
        driver.Then("the box", shoot);
        mivo::PortOpening opening;
        opening.scanned = true;
        std::ostringstream out;
        mivo::ShowStartupNotices(*state_, opening, window_->ui(), out);
        break;
      }
    }
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QCOMPARE(seenCaption, caption);
    QCOMPARE(seenIcon, icon);
    QVERIFY2(seen.startsWith(begins), qPrintable(seen));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->shell().runner().worker().Running(), 15000);
  }

  // The tool dialogs open from their menu items and close with Cancel, OK or
  // Escape; each is shot as the user sees it.
  void toolDialogsFromTheMenu_data() {
    QTest::addColumn<QString>("popup");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("caption");
    QTest::newRow("About") << "Help"
                           << "About..."
                           << "aboutDialog"
                           << "A propos";
    QTest::newRow("Serial port") << "Options"
                                 << "Serial...."
                                 << "serialPortDialog"
                                 << "Change Port (Current:COM1)";
    QTest::newRow("Free test") << "Send"
                               << "Free Test..."
                               << "freeTestDialog"
                               << "Change Port (Current:COM1)";
    QTest::newRow("Align") << "Send"
                           << "Align File..."
                           << "alignDialog"
                           << "Align Executable Amiga for serial sending";
  }
  void toolDialogsFromTheMenu() {
    QFETCH(QString, popup);
    QFETCH(QString, item);
    QFETCH(QString, dialog);
    QFETCH(QString, caption);
    QVERIFY(Open());
    QString seenCaption;
    QString sentStatus;
    ModalDriver driver;
    driver.Then(dialog, [&](QWidget* modal) {
      if (modal->objectName() != dialog) return false;
      seenCaption = modal->windowTitle();
      Shoot(dialog, {modal});
      if (dialog == "freeTestDialog") {
        // SENT says what went.
        QTest::keyClicks(modal->findChild<QLineEdit*>("textField"), "hello amiga");
        ClickButton(modal, "SENT");
        sentStatus = modal->findChild<QLabel*>("freeTestStatus")->text();
        Shoot("freeTestDialog-sent", {modal});
      }
      QTest::keyClick(modal, Qt::Key_Escape);
      return true;
    });
    ChooseMenu(popup, item);
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QCOMPARE(seenCaption, caption);
    if (dialog == "freeTestDialog") {
      QVERIFY2(sentStatus.startsWith("11 bytes sent on COM1"), qPrintable(sentStatus));
    }
  }

  void propertiesDialog() {
    QVERIFY(Open());
    QStringList labels;
    ModalDriver driver;
    driver.Then("the Properties dialog", [&](QWidget* modal) {
      if (modal->objectName() != "propertiesDialog") return false;
      for (const QLabel* label : modal->findChildren<QLabel*>()) {
        if (label->isVisible()) labels << label->text();
      }
      Shoot("properties-dialog", {modal});
      return ClickButton(modal, "Cancel");
    });
    ChooseMenu("Options", "Properties...");
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QCOMPARE(labels, (QStringList{"Baud Rate:", "Wait Time (ms)",
                                  "Max Error CRC:", "OK asks the Amiga to change with the PC."}));
  }

 private:
  static void NeedWindowManager() {
    if (qEnvironmentVariable("MIVO_WINDOW_MANAGER").isEmpty()) {
      QSKIP("needs a window manager: run through with_window_manager.sh");
    }
  }

  static void NeedXdotool() {
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) {
      QSKIP("needs xdotool (scripts/setup installs it)");
    }
  }

  static QStringList At(const QPoint& p) {
    return {QString::number(p.x()), QString::number(p.y())};
  }

  // The mouse moved and its buttons pressed as the X server has them.
  static bool Pointer(const QStringList& steps) { return QProcess::execute("xdotool", steps) == 0; }

  // Keys pressed on the keyboard, as the X server hands them to the window
  // with the focus; they are there to be read when this returns.
  static bool Keys(const QStringList& keys) {
    return QProcess::execute("xdotool", QStringList{"key", "--delay", "40"} + keys) == 0;
  }

  // The status bar's fields as they read, joined by " | ".
  QString StatusBarText() const {
    QStringList parts;
    for (const QLabel* field : window_->statusFields()) {
      if (field->isVisible()) parts << field->text();
    }
    return parts.join(" | ");
  }

  QString Selected() const {
    const QList<QListWidgetItem*> items = list()->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text();
  }

  // Asks the window manager to close `window`, as its close box does
  // (WM_DELETE_WINDOW); wmctrl returns once the request is sent.
  static bool CloseByWindowManager(QWidget* window) {
    const QString id = "0x" + QString::number(window->winId(), 16);
    return QProcess::execute("wmctrl", {"-i", "-c", id}) == 0;
  }

  // The program as it starts on a machine without a serial port.
  bool OpenWithoutAPort() {
    state_ = std::make_unique<mivo::ProgramState>();
    state_->currentPortIndex = 5;
    window_ = std::make_unique<MainWindow>(*state_);
    window_->move(40, 40);
    window_->show();
    return QTest::qWaitForWindowExposed(window_.get());
  }

  // The program as `mivo-gui --port DEVICE` starts it, on this test's Amiga
  // (at `amigaBaud`), with `morePorts` as COM2 and on.
  // `pluggable`: through the adapter's path (Amiga::Adapter), not the pty's.
  // `cableBaud`: through the emulated cable, paced at that rate, as a real
  // line would carry the bytes (0: straight onto the pseudo-terminal).
  bool Open(const mivo::sim::Faults& faults = {}, uint32_t amigaBaud = 9600,
            const mivo::PortTable& morePorts = {}, bool pluggable = false, uint32_t cableBaud = 0) {
    amiga_ = std::make_unique<Amiga>();
    if (!amiga_->Start(faults, amigaBaud)) return false;
    if (pluggable && !amiga_->PlugIn()) return false;
    std::string device = pluggable ? amiga_->Adapter() : amiga_->sim->DevicePath();
    if (cableBaud != 0) {
      mivo::bench::CableConfig line;
      line.baud = cableBaud;
      line.peerDevice = device;
      std::string why;
      cable_ = mivo::bench::EmulatedCable::Start(line, &why);
      if (!cable_) {
        qWarning("no cable: %s", why.c_str());
        return false;
      }
      device = cable_->DeviceA();
    }
    return OpenWindowOn(device, morePorts);
  }

  // Update with the port gone: gives the text of the box that comes, after
  // answering it (No to a search of the rates, where it offers one).
  QString UpdateWithThePortGone() {
    QString said;
    ModalDriver gone;
    gone.Then("the box of the missing port", [&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box) return false;
      said = box->text();
      return ClickButton(box, FindButton(box, "No") ? "No" : "OK");
    });
    Click(mivo::kCommandUpdate);
    if (!gone.WaitDone()) return "no box: " + gone.failure();
    return said;
  }

  // Receives DH0:ReadMe.txt into `target` (which exists: the replace is
  // confirmed) and calls `goAway` once the first blocks have come: the
  // transfer must end in the box that says the line went away.
  void ReceiveWithTheLineGoneMidway(const QString& target, const std::function<void()>& goAway) {
    Select("ReadMe.txt [FILE]");
    QString said;
    ModalDriver driver(30000);
    driver.Then("the save chooser", TypeFileName(target))
        .Then("the question whether to replace it", SayYes)
        .Then("the progress dialog with the first blocks",
              [&](QWidget* modal) {
                if (modal->objectName() != "progressDialog" || list()->count() < 2) return false;
                goAway();
                return true;
              })
        .Then("the box of the failed transfer", [&](QWidget* modal) {
          auto* box = qobject_cast<QMessageBox*>(modal);
          if (!box || box->windowTitle() != "Transfer failed") return false;
          said = box->text();
          return ClickButton(box, "OK");
        });
    Click(mivo::kCommandReceive);
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QVERIFY2(said.startsWith("Reception du fichier: DH0:ReadMe.txt\n"
                             "FAILED: the serial line went away; "),
             qPrintable(said));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->shell().runner().worker().Running(), 15000);
  }

  // The window with `device` as its port.
  bool OpenWindowOn(const std::string& device, const mivo::PortTable& morePorts = {}) {
    state_ = std::make_unique<mivo::ProgramState>();
    mivo::PortOptions options;
    options.device = device;
    options.table = morePorts;
    std::unique_ptr<mivo::DemoAmiga> none;
    const mivo::PortOpening opening = mivo::OpenProgramPort(*state_, options, &none);
    if (!opening.opened) {
      qWarning("port: %s", opening.error.c_str());
      return false;
    }
    if (!Full()) {
      state_->settings.waitTimeMs = 150;
      mivo::LoadContext(*state_);
    }
    window_ = std::make_unique<MainWindow>(*state_);
    window_->move(40, 40);
    window_->show();
    return QTest::qWaitForWindowExposed(window_.get());
  }

  mivo::gui::DropList* list() const { return window_->list(); }

  // DH0:Big with `count` small files, whose listing takes a while at 9,600 baud.
  void MakeBigFolder(int count) {
    std::filesystem::create_directories(amiga_->StdPath("DH0/Big"));
    for (int i = 0; i < count; ++i) {
      WriteFile(amiga_->StdPath("DH0/Big/entry" + QString::number(1000 + i) + ".txt"),
                Pattern(10, i));
    }
  }

  // Drive, then DH0: opened: where most tests start.
  void ListDh0() {
    Click(mivo::kCommandDrive);
    DoubleClick("DH0:");
  }

  void Click(int button) {
    QTest::mouseClick(window_->button(button), Qt::LeftButton);
    QVERIFY(mivo::gui::testing::WaitUntilIdle(window_.get()));
  }

  QListWidgetItem* Item(const QString& text) {
    const QList<QListWidgetItem*> found = list()->findItems(text, Qt::MatchExactly);
    if (found.isEmpty()) {
      qWarning("no entry \"%s\" in %s", qPrintable(text), qPrintable(Rows(list()).join(", ")));
      return nullptr;
    }
    list()->scrollToItem(found.first());
    return found.first();
  }

  void Select(const QString& text) {
    QListWidgetItem* item = Item(text);
    QVERIFY(item);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                      list()->visualItemRect(item).center());
    QVERIFY(item->isSelected());
  }

  // A Ctrl+click: the row joins those selected.
  void SelectAlso(const QString& text) {
    QListWidgetItem* item = Item(text);
    QVERIFY(item);
    const int before = list()->selectedItems().size();
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list()->visualItemRect(item).center());
    QVERIFY(item->isSelected());
    QCOMPARE(list()->selectedItems().size(), before + 1);
  }

  // A person's double-click: the first click, then the second.
  void DoubleClick(const QString& text) {
    DoubleClickOnly(text);
    QVERIFY(mivo::gui::testing::WaitUntilIdle(window_.get()));
  }
  // The double-click alone: the listing it starts runs on.
  void DoubleClickOnly(const QString& text) {
    QListWidgetItem* item = Item(text);
    QVERIFY(item);
    const QPoint at = list()->visualItemRect(item).center();
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, at);
  }

  // Opens the popup from the menu bar and clicks the item.
  void ChooseMenu(const QString& popup, const QString& item) {
    QMenuBar* bar = window_->menuBar();
    QAction* popupAction = nullptr;
    for (QAction* action : bar->actions()) {
      if (QString(action->text()).remove('&') == popup) popupAction = action;
    }
    QVERIFY(popupAction);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(popupAction).center());
    QMenu* menu = popupAction->menu();
    QTRY_VERIFY(menu->isVisible());
    QAction* itemAction = nullptr;
    for (QAction* action : menu->actions()) {
      if (QString(action->text()).remove('&') == item) itemAction = action;
    }
    QVERIFY(itemAction);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(itemAction).center());
    QVERIFY(mivo::gui::testing::WaitUntilIdle(window_.get()));
  }

  std::unique_ptr<mivo::DemoAmiga> demo_;  // all three outlive the port of the state
  std::unique_ptr<Amiga> amiga_;
  std::unique_ptr<mivo::bench::EmulatedCable> cable_;
  std::unique_ptr<mivo::ProgramState> state_;
  std::unique_ptr<MainWindow> window_;
};

QTEST_MAIN(EndToEndTest)
#include "e2e_test.moc"
