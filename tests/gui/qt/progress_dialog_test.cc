// Jobs behind the progress dialog, on the real worker thread and the real
// list box: a job that completes, one cancelled with the Cancel button, the
// Escape key or the close box, one that ends before its dialog shows, and the
// close of the main window while a job runs.
#include "gui/qt/progress_dialog.h"

#include <QCursor>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>

#include "app/app_texts.h"
#include "app/jobs.h"
#include "app/status_rows.h"
#include "gui/qt/list_rows.h"
#include "gui/qt/main_window.h"
#include "gui/qt/stop_signals.h"
#include "tests/gui/qt/modal_driver.h"
#include "tests/gui/qt/window_fixture.h"

using mivo::gui::MainWindow;
using mivo::gui::ProgressDialog;
using mivo::gui::testing::ClickButton;
using mivo::gui::testing::ModalDriver;

namespace {

using namespace std::chrono_literals;

// What happened, in order, on either thread.
class Log {
 public:
  void Add(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(what);
  }
  std::vector<std::string> Entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
  }
  bool Has(const std::string& what) const {
    const auto entries = Entries();
    return std::find(entries.begin(), entries.end(), what) != entries.end();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

// A port that only says when it goes away; the jobs here never touch the line.
class NotingPort final : public mivo::SerialPort {
 public:
  explicit NotingPort(Log& log) : log_(log) {}
  ~NotingPort() override { log_.Add("port closed"); }
  mivo::LineStatus QueryStatus() override { return {}; }
  uint32_t QueuedBytes() override { return 0; }
  void PurgeInput() override {}
  void PurgeOutput() override {}
  void DrainOutput() override {}
  uint32_t Read(uint8_t*, uint32_t) override { return 0; }
  uint32_t Write(const uint8_t*, uint32_t count) override { return count; }
  bool SetBaudRate(uint32_t rate) override {
    rate_ = rate;
    return true;
  }
  uint32_t GetBaudRate() override { return rate_; }
  void SetReadTimeouts(const mivo::ReadTimeouts& timeouts) override { timeouts_ = timeouts; }
  mivo::ReadTimeouts GetReadTimeouts() override { return timeouts_; }
  void WaitForInput(uint32_t, uint32_t ms) override { std::this_thread::sleep_for(1ms * ms); }
  mivo::Clock& clock() override { return mivo::SystemClock(); }

 private:
  Log& log_;
  uint32_t rate_ = 9600;
  mivo::ReadTimeouts timeouts_{};
};

// A job in the frame of every job: title row, then `rows` progress rows of
// "%d octets recu sur %d" with their figures, one every `everyMs`; with `untilCancel` it goes
// on until asked to stop, then writes its cancel row after `finishMs`.
mivo::JobProcedure TestJob(Log& log, const std::string& name, int rows, int everyMs,
                           bool untilCancel = false, int finishMs = 0) {
  return [&log, name, rows, everyMs, untilCancel, finishMs](mivo::ProgramState& state) {
    log.Add(name + " started");
    mivo::RunJobFrame(state, name, [&](mivo::ProgramState& s) {
      mivo::TransferContext& c = s.context;
      for (int i = 1; untilCancel || i <= rows; ++i) {
        if (c.cancelRequested.load()) {
          std::this_thread::sleep_for(1ms * finishMs);
          mivo::ReplaceRow(c.statusList, 1, "CANCEL: " + std::to_string(i * 1024) + " octets");
          log.Add(name + " cancel row");
          break;
        }
        mivo::ReplaceRow(
            c.statusList, 1,
            std::to_string(i * 1024) + " octets recu sur " + std::to_string(rows * 1024));
        mivo::ReportProgress(c.statusList, i * 1024, rows * 1024);
        std::this_thread::sleep_for(1ms * everyMs);
      }
    });
    log.Add(name + " ended");
  };
}

std::vector<QString> Rows(const QListWidget* list) {
  std::vector<QString> rows;
  for (int i = 0; i < list->count(); ++i) rows.push_back(list->item(i)->text());
  return rows;
}

class PaintCounter final : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

// A wait session scripted by the test.
class FakeSession final : public mivo::WaitSession {
 public:
  bool endedBeforeShown = false;
  int attached = 0, detached = 0, cancelled = 0;
  std::atomic<mivo::ProgressView*> view{nullptr};  // looked at from the job's thread too
  bool Attach(mivo::ProgressView& v) override {
    ++attached;
    view = &v;
    return endedBeforeShown;
  }
  void Detach(mivo::ProgressView&) override { ++detached; }
  void Cancel() override { ++cancelled; }
};

}  // namespace

class ProgressDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(fixture_.Open(std::make_unique<NotingPort>(log_)));
    mivo::PrepareContext(*fixture_.state);
  }
  void cleanup() {
    fixture_.Close();
    log_.Clear();
  }

  void completedJobClosesItsDialog() {
    bool looked = false;
    QPoint dialogAt, expectedAt;
    ModalDriver driver;
    driver.Then("the progress dialog", [&](QWidget* modal) {
      if (modal->objectName() != "progressDialog") return false;
      looked = modal->windowTitle() == "Operation en cours..." &&
               modal->findChild<QLabel*>("progressText")->text() == "Cancel pour Annuler" &&
               modal->findChild<QPushButton*>("cancelButton")->text() == "Cancel";
      dialogAt = modal->pos();
      expectedAt = fixture_.window->clientArea()->mapToGlobal(QPoint(60, 60));
      return true;
    });
    fixture_.window->shell().runner().StartJob(TestJob(log_, "Job", 20, 30));
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QVERIFY(looked);
    QCOMPARE(dialogAt, expectedAt);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QTRY_VERIFY(!fixture_.window->shell().runner().worker().Running());
    QCOMPARE(Rows(fixture_.window->list()),
             (std::vector<QString>{"Job", "20480 octets recu sur 20480"}));
    QVERIFY(!fixture_.window->shell().runner().worker().Marked());
  }

  // The bar under the text follows the job's figures.
  void barShowsTheShareDone() {
    int seenPercent = -1;
    QString seenDetail;
    ModalDriver driver;
    driver.Then("the dialog at half way", [&](QWidget* modal) {
      if (modal->objectName() != "progressDialog") return false;
      auto* bar = modal->findChild<QProgressBar*>("progressBar");
      if (bar->value() < 50) return false;
      seenPercent = bar->value();
      seenDetail = modal->findChild<QLabel*>("progressDetail")->text() + " / " +
                   modal->findChild<QLabel*>("progressRate")->text();
      return true;
    });
    fixture_.window->shell().runner().StartJob(TestJob(log_, "Job", 40, 25));
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QVERIFY(seenPercent >= 50 && seenPercent <= 100);
    QVERIFY2(seenDetail.contains(" of 40960 bytes"), qPrintable(seenDetail));
    QVERIFY2(seenDetail.contains("/s") && seenDetail.contains("left"), qPrintable(seenDetail));
  }

  // A raw receive has no total: the bar only says that something goes on.
  void rowWithoutATotalShowsABusyBar() {
    int maximum = -1;
    ModalDriver driver;
    driver.Then("the dialog", [&](QWidget* modal) {
      if (modal->objectName() != "progressDialog" || fixture_.window->list()->count() < 2) {
        return false;
      }
      maximum = modal->findChild<QProgressBar*>("progressBar")->maximum();
      return true;
    });
    fixture_.window->shell().runner().StartJob([](mivo::ProgramState& state) {
      mivo::RunJobFrame(state, "Raw", [](mivo::ProgramState& s) {
        for (int i = 1; i <= 10; ++i) {
          mivo::ReplaceRow(s.context.statusList, 1, std::to_string(i * 100) + " octets recu(s)");
          mivo::ReportProgress(s.context.statusList, i * 100, 0);
          std::this_thread::sleep_for(30ms);
        }
      });
    });
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QCOMPARE(maximum, 0);
  }

  // Every job starts afresh: "Starting..." and a moving bar until its own
  // first figures, whatever the job before it left behind.
  void everyJobStartsAfresh() {
    mivo::gui::ListRows* rows = fixture_.window->statusRows();
    QStringList seen;
    for (int job = 0; job < 2; ++job) {
      ProgressDialog dialog(fixture_.window->clientArea(), rows);
      FakeSession session;
      auto look = [&] {
        auto* bar = dialog.findChild<QProgressBar*>("progressBar");
        seen << dialog.findChild<QLabel*>("progressDetail")->text() + " | " +
                    QString::number(bar->maximum() == 0 ? -1 : bar->value());
      };
      QTimer::singleShot(0, &dialog, [&] {
        look();
        rows->Progress({901120, 901120});
        look();
        session.view.load()->CloseProgress();
      });
      dialog.Run(session);
    }
    // Figures that come while no dialog runs go nowhere.
    rows->Progress({12, 12});
    const QString starting = QString::fromUtf8(mivo::texts::kProgressStarting) + " | -1";
    const QString full = QString("901120 of 901120 bytes | 100");
    QCOMPARE(seen, QStringList({starting, full, starting, full}));
  }

  // A line gone quiet shows as waiting, not as the estimate from before; the
  // verify's second reading says that it is one.
  void aQuietLineShowsAsWaitingAndTheVerifySaysSo() {
    mivo::gui::ListRows* rows = fixture_.window->statusRows();
    ProgressDialog dialog(fixture_.window->clientArea(), rows);
    FakeSession session;
    QString waiting, verifying;
    QTimer::singleShot(0, &dialog, [&] {
      auto* rate = dialog.findChild<QLabel*>("progressRate");
      auto* detail = dialog.findChild<QLabel*>("progressDetail");
      rows->Progress({1000, 3000});
      // No figures from here on: the dialog's own timer reads them again.
      QTRY_VERIFY_WITH_TIMEOUT(rate->text().startsWith("waiting for the Amiga"), 6000);
      waiting = detail->text() + " / " + rate->text();
      rows->Progress({0, 3000, mivo::ProgressPhase::kVerify});
      verifying = detail->text() + " / " + rate->text();
      session.view.load()->CloseProgress();
    });
    dialog.Run(session);
    QVERIFY2(QRegularExpression("^1000 of 3000 bytes / waiting for the Amiga… 0:0[2-6]$")
                 .match(waiting)
                 .hasMatch(),
             qPrintable(waiting));
    QCOMPARE(verifying, QString("Verifying: 0 of 3000 bytes / "));
  }

  // Cancel, Escape and the close box: the dialog ends at once, the job's
  // cancel row comes after, and a new job waits for the worker's end.
  void cancelEndsTheDialogAtOnce_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("Cancel button") << 0;
    QTest::newRow("Escape key") << 1;
    QTest::newRow("close box") << 2;
  }
  void cancelEndsTheDialogAtOnce() {
    QFETCH(int, how);
    ModalDriver driver;
    driver.Then("the progress dialog, after a few rows", [&](QWidget* modal) {
      if (modal->objectName() != "progressDialog" || fixture_.window->list()->count() < 2)
        return false;
      if (how == 0) return ClickButton(modal, "Cancel");
      if (how == 1) {
        QTest::keyClick(modal, Qt::Key_Escape);
      } else {
        modal->close();
      }
      return true;
    });
    fixture_.window->shell().runner().StartJob(TestJob(log_, "First", 0, 20, true, 400));
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    // Back from the dialog while the worker still finishes its pass.
    QVERIFY(!log_.Has("First cancel row"));
    QVERIFY(fixture_.state->context.cancelRequested.load() == 1);
    QTRY_VERIFY_WITH_TIMEOUT(log_.Has("First cancel row"), 5000);
    // The row reaches the list as a queued call after the worker wrote it.
    QTRY_COMPARE(fixture_.window->list()->item(1)->text().left(7), QString("CANCEL:"));

    mivo::PrepareContext(*fixture_.state);
    fixture_.window->shell().runner().StartJob(TestJob(log_, "Second", 2, 10));
    QTRY_VERIFY(log_.Has("Second ended"));
    const auto entries = log_.Entries();
    const auto firstEnded = std::find(entries.begin(), entries.end(), "First ended");
    const auto secondStarted = std::find(entries.begin(), entries.end(), "Second started");
    QVERIFY(firstEnded < secondStarted);
  }

  // Without row calls that need the GUI thread the job can end before its
  // dialog is up: the dialog then ends by itself, every time.
  void jobEndingBeforeTheDialogShows() {
    mivo::StatusRows memoryRows;
    fixture_.state->context.statusList = &memoryRows;
    for (int i = 0; i < 30; ++i) {
      mivo::PrepareContext(*fixture_.state);
      fixture_.window->shell().runner().StartJob(
          [](mivo::ProgramState& s) { mivo::RunJobFrame(s, "Quick", [](mivo::ProgramState&) {}); });
      QVERIFY(QApplication::activeModalWidget() == nullptr);
    }
    QCOMPARE(memoryRows.Rows(), (std::vector<std::string>{"Quick"}));
  }

  // The view's side alone: a session that has already ended never shows it.
  void dialogOfAnEndedJobIsNeverShown() {
    ProgressDialog dialog(fixture_.window->clientArea(), fixture_.window->statusRows());
    FakeSession session;
    session.endedBeforeShown = true;
    bool shown = false;
    QTimer look;
    connect(&look, &QTimer::timeout, [&] { shown = shown || dialog.isVisible(); });
    look.start(1);
    dialog.Run(session);
    QVERIFY(!shown);
    QCOMPARE(session.attached, 1);
    QCOMPARE(session.detached, 1);
    QCOMPARE(session.cancelled, 0);
  }

  // The job's end may be told twice and from another thread; neither cancels.
  void endToldTwiceFromAnotherThread() {
    ProgressDialog dialog(fixture_.window->clientArea(), fixture_.window->statusRows());
    FakeSession session;
    std::thread teller([&] {
      const auto until = std::chrono::steady_clock::now() + 20s;
      while (!session.view && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
      if (!session.view) return;          // the dialog never attached: the run below fails
      std::this_thread::sleep_for(50ms);  // while the dialog is up
      session.view.load()->CloseProgress();
      session.view.load()->CloseProgress();
    });
    dialog.Run(session);
    teller.join();
    QCOMPARE(session.cancelled, 0);
    QCOMPARE(session.detached, 1);
    QVERIFY(!dialog.isVisible());
  }

  // While port work runs on the worker (a listing, the probe, the
  // negotiation), the window repaints, shows the busy cursor and drops the
  // user's clicks.
  void busyWaitRepaintsShowsTheCursorAndDropsClicks() {
    PaintCounter canvas;
    canvas.resize(50, 50);
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    const int paintsBefore = canvas.paints;
    bool busyCursor = false;
    QTimer during;
    during.setSingleShot(true);
    connect(&during, &QTimer::timeout, [&] {
      busyCursor = QApplication::overrideCursor() &&
                   QApplication::overrideCursor()->shape() == Qt::WaitCursor;
      canvas.update();
      // Without a link a click on Drive would show the not-connected box.
      QTest::mouseClick(fixture_.window->button(mivo::kCommandDrive), Qt::LeftButton);
    });
    during.start(150);
    fixture_.window->shell().runner().RunBlocking([] { std::this_thread::sleep_for(600ms); });
    QVERIFY(busyCursor);
    QVERIFY(canvas.paints > paintsBefore);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
  }

  // While the dialog is up the main window takes neither clicks nor keys
  // (here Drive or F5 would show the not-connected box), while the dialog's
  // own Cancel still works.
  void mainWindowTakesNoInputDuringAJob() {
    bool tried = false;
    ModalDriver driver;
    driver.Then("the progress dialog", [&](QWidget* modal) {
      if (modal->objectName() != "progressDialog" || fixture_.window->list()->count() < 2) {
        return false;
      }
      QTest::mouseClick(fixture_.window->button(mivo::kCommandDrive), Qt::LeftButton);
      QTest::keyClick(fixture_.window->list(), Qt::Key_F5);
      QTest::keyClick(fixture_.window->list(), Qt::Key_D, Qt::AltModifier);
      QTest::qWait(100);
      tried = true;
      return ClickButton(modal, "Cancel");
    });
    fixture_.window->shell().runner().StartJob(TestJob(log_, "Job", 0, 20, true));
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QVERIFY(tried);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QTRY_VERIFY(log_.Has("Job ended"));
    QCOMPARE(fixture_.window->list()->item(0)->text(), QString("Job"));
    // Input reaches the window again once the dialog has gone.
    ModalDriver after;
    after.Then("the not-connected box (declining the rate search)",
               mivo::gui::testing::AnswerBox("Amiga is not connected", "Connection Error",
                                             QMessageBox::Question, "No"));
    QTest::mouseClick(fixture_.window->button(mivo::kCommandDrive), Qt::LeftButton);
    QVERIFY2(after.WaitDone(), qPrintable(after.failure()));
  }

  // The close of the main window during a job: the job is cancelled, its last
  // rows are served, the port closes only after the worker has ended, and the
  // window then, brought back by the event loop.
  void closingTheMainWindowDuringAJob() {
    bool closed = false;
    fixture_.window->onClosed = [&closed] { closed = true; };
    ModalDriver driver;
    driver.Then("the progress dialog", [&](QWidget* modal) {
      if (modal->objectName() != "progressDialog" || fixture_.window->list()->count() < 2)
        return false;
      fixture_.window->close();
      return true;
    });
    fixture_.window->shell().runner().StartJob(TestJob(log_, "Job", 0, 20, true, 300));
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QVERIFY(fixture_.window->shell().IsShutDown());
    QTRY_VERIFY(!fixture_.window->isVisible());
    QTRY_VERIFY(closed);
    const auto entries = log_.Entries();
    const auto cancelRow = std::find(entries.begin(), entries.end(), "Job cancel row");
    const auto ended = std::find(entries.begin(), entries.end(), "Job ended");
    const auto portClosed = std::find(entries.begin(), entries.end(), "port closed");
    QVERIFY(cancelRow != entries.end());
    QVERIFY(portClosed != entries.end());
    QVERIFY(cancelRow < ended && ended < portClosed);
    // The row reaches the list as a queued call after the worker wrote it.
    QTRY_COMPARE(fixture_.window->list()->item(1)->text().left(7), QString("CANCEL:"));
  }

  // A stop signal (SIGTERM from the session, Ctrl-C in the terminal) during
  // a job takes the same way as the close of the window.
  void stopSignalDuringAJob() {
    mivo::gui::CloseOnStopSignals(fixture_.window.get());
    bool closed = false;
    fixture_.window->onClosed = [&closed] { closed = true; };
    ModalDriver driver;
    driver.Then("the progress dialog", [&](QWidget* modal) {
      if (modal->objectName() != "progressDialog" || fixture_.window->list()->count() < 2) {
        return false;
      }
      raise(SIGTERM);
      return true;
    });
    fixture_.window->shell().runner().StartJob(TestJob(log_, "Job", 0, 20, true, 100));
    QVERIFY2(driver.WaitDone(), qPrintable(driver.failure()));
    QTRY_VERIFY(closed);
    QVERIFY(fixture_.window->shell().IsShutDown());
    const auto entries = log_.Entries();
    const auto ended = std::find(entries.begin(), entries.end(), "Job ended");
    const auto portClosed = std::find(entries.begin(), entries.end(), "port closed");
    QVERIFY(ended != entries.end() && portClosed != entries.end() && ended < portClosed);
  }

 private:
  Log log_;
  mivo::gui::testing::WindowFixture fixture_;
};

QTEST_MAIN(ProgressDialogTest)
#include "progress_dialog_test.moc"
