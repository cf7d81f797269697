// The views of the five dialogs: what they show from their models, and that
// the user's input reaches the models (against a pseudo-terminal or the
// simulated Amiga where the model talks to the line).
#include "gui/qt/dialog_views.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/program_state.h"
#include "gui/qt/main_window.h"
#include "serial/posix/posix_serial_port.h"
#include "sim/pty_amiga.h"
#include "tests/align/hunk_fixture.h"
#include "tests/gui/qt/modal_driver.h"
#include "tests/gui/qt/window_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/pty_pair.h"

using mivo::gui::MainWindow;
using mivo::gui::testing::AnswerBox;
using mivo::gui::testing::ClickButton;
using mivo::gui::testing::ModalDriver;
using mivo::gui::testing::TypeFileName;

namespace {

// Reads the rows by index, so a box that is not on screen gives its texts as well; the hidden
// block-length list is checked this way.
QStringList Texts(const QComboBox* box) {
  QStringList texts;
  for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
  return texts;
}

// Collects the texts of the labels at any depth below the dialog, in the order Qt finds them, so
// the lists compared with it depend on the order in which the view creates its labels.
QStringList Labels(const QWidget* dialog) {
  QStringList texts;
  for (const QLabel* label : dialog->findChildren<QLabel*>()) {
    // isHidden() is true for a label hidden on its own account, whereas !isVisible() would also
    // drop every label of a dialog that has not been shown yet.
    if (!label->isHidden()) texts << label->text();
  }
  return texts;
}

// Shows `dialog` modally and runs `script` on it once it is up; the script
// ends it. Fails the test when it does not end.
template <typename Script>
bool RunModal(QDialog& dialog, ModalDriver& driver, Script script) {
  // exec() blocks, so the script is queued first and runs from the dialog's own event loop. The
  // captures by reference stay valid because this function does not return before exec() does. A
  // failed QVERIFY or QCOMPARE in the script leaves only the script's lambda, which is why the
  // dialog may still be open after it.
  QTimer::singleShot(0, &dialog, [&] {
    script();
    // A script that stopped at a failed check leaves the dialog open.
    if (dialog.isVisible()) dialog.reject();
  });
  dialog.exec();
  // Asked once the dialog has ended, so that the answer covers the boxes and choosers the script
  // brought up. The result goes back to the caller, whose QVERIFY turns false into a failed test.
  const bool done = driver.WaitDone();
  if (!done) qWarning("%s", qPrintable(driver.failure()));
  return done;
}

}  // namespace

// Qt Test calls init() before and cleanup() after each test function, so each one starts from a
// newly opened fixture. A test opens a model from the program state or from nothing, puts a view
// over it with the main window as parent, and drives the view's widgets, found by object name.
// What reached the model is then read from the state, the port or the file written.
class DialogViewsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(fixture_.Open()); }
  // The fixture closes first, since the port in its state may be connected to the simulated Amiga,
  // which has to outlive it.
  void cleanup() {
    fixture_.Close();
    amiga_.reset();
  }

  void propertiesShowsTheSettings() {
    mivo::PropertiesDialogModel model =
        mivo::OpenPropertiesDialog(*fixture_.state, fixture_.window->ui());
    mivo::gui::PropertiesView view(model, fixture_.window.get());
    // Shown without exec(), as nothing is answered here. The check below that the block-length
    // list is invisible needs this: in a view that was never shown, every child would be
    // invisible.
    view.show();
    QCOMPARE(view.windowTitle(), QString("Properties"));
    auto* rates = view.findChild<QComboBox*>("baudRates");
    QCOMPARE(Texts(rates), (QStringList{"9600 baud", "19200 baud", "21600 baud", "24000 baud",
                                        "26400 baud", "28800 baud", "31200 baud"}));
    QCOMPARE(rates->currentText(), QString("9600 baud"));
    QCOMPARE(view.findChild<QLineEdit*>("waitTime")->text(), QString("800"));
    QCOMPARE(view.findChild<QLineEdit*>("maxErrors")->text(), QString("4"));
    // The block-length list is there, hidden.
    auto* lengths = view.findChild<QComboBox*>("bufferLengths");
    QVERIFY(lengths && !lengths->isVisible());
    QCOMPARE(Texts(lengths), (QStringList{"1024 bytes", "2048 bytes", "4096 bytes"}));
    QCOMPARE(Labels(&view), (QStringList{"Baud Rate:", "Wait Time (ms)", "Max Error CRC:",
                                         "OK asks the Amiga to change with the PC."}));
  }

  // OK hands the chosen row and the typed fields to the negotiation: against
  // the simulated Amiga 28,800 baud is agreed, stored, and shown next time.
  void propertiesOkNegotiatesTheChosenRate() {
    // Comes before the model is opened, because it replaces the port in the state and loads the
    // context again.
    QVERIFY(StartAmiga());
    // Differs from the 150 typed below, so the final check can pass only if the typed value
    // reached the settings.
    fixture_.state->settings.waitTimeMs = 100;
    mivo::PropertiesDialogModel model =
        mivo::OpenPropertiesDialog(*fixture_.state, fixture_.window->ui());
    mivo::gui::PropertiesView view(model, fixture_.window.get());
    ModalDriver driver;
    QVERIFY(RunModal(view, driver, [&] {
      // The rate is chosen by keyboard, as a user would: from 9600 the Down key passes 19200,
      // 21600, 24000 and 26400, and the fifth press reaches 28800.
      auto* rates = view.findChild<QComboBox*>("baudRates");
      rates->setFocus();
      while (rates->currentText() != "28800 baud") QTest::keyClick(rates, Qt::Key_Down);
      auto* wait = view.findChild<QLineEdit*>("waitTime");
      // Selecting first makes the keys replace the text; otherwise 150 would be added to the 100
      // already there.
      wait->selectAll();
      QTest::keyClicks(wait, "150");
      ClickButton(&view, "OK");
    }));
    // The dialog has closed while the negotiation runs on the worker, the
    // window's events served; its end stores the rate.
    QVERIFY(fixture_.window->shell().Busy());
    QVERIFY(mivo::gui::testing::WaitUntilIdle(fixture_.window.get()));
    QCOMPARE(fixture_.state->settings.baudRate, 28800u);
    QCOMPARE(fixture_.state->settings.waitTimeMs, 150u);
    // The open port must have changed too, not just the stored setting.
    QCOMPARE(fixture_.state->portHandle->GetBaudRate(), 28800u);
    mivo::PropertiesDialogModel again =
        mivo::OpenPropertiesDialog(*fixture_.state, fixture_.window->ui());
    mivo::gui::PropertiesView next(again, fixture_.window.get());
    QCOMPARE(next.findChild<QComboBox*>("baudRates")->currentText(), QString("28800 baud"));
  }

  // A field that is not a number, or out of range, is refused with its range
  // by Return and by OK alike; the dialog stays up with the field selected.
  void propertiesRefusesAFieldOutOfRange() {
    QVERIFY(StartAmiga());
    fixture_.state->settings.waitTimeMs = 100;
    mivo::PropertiesDialogModel model =
        mivo::OpenPropertiesDialog(*fixture_.state, fixture_.window->ui());
    mivo::gui::PropertiesView view(model, fixture_.window.get());
    bool sawLimit = false, sawNumber = false;
    ModalDriver driver;
    // The driver's steps are queued before the dialog runs, in the order the script causes the
    // boxes: the wait time first, by Return, then the error limit, by OK.
    driver.Then("the wait time refused",
                AnswerBox("The wait time must be a number of milliseconds from 0 to 10000, not "
                          "\"99999\".",
                          "Properties", QMessageBox::Warning, "OK", &sawLimit));
    driver.Then("the error limit refused",
                AnswerBox("Max Error CRC must be a number from 0 to 16, not \"abc\".", "Properties",
                          QMessageBox::Warning, "OK", &sawNumber));
    bool stayedUp = false;
    // Three attempts: 99999 is above 10000 and is refused; 150 is in range, but "abc" is no number
    // and is refused; 150 with 6 is accepted and closes the dialog.
    QVERIFY(RunModal(view, driver, [&] {
      auto* wait = view.findChild<QLineEdit*>("waitTime");
      auto* errors = view.findChild<QLineEdit*>("maxErrors");
      QVERIFY(QTest::qWaitForWindowExposed(&view));
      view.activateWindow();
      wait->setFocus();
      wait->selectAll();
      QTest::keyClicks(wait, "99999");
      QTest::keyClick(wait, Qt::Key_Return);
      wait->selectAll();
      QTest::keyClicks(wait, "150");
      errors->selectAll();
      QTest::keyClicks(errors, "abc");
      ClickButton(&view, "OK");
      // Read between the second refusal and the last OK, because once that OK has closed the
      // dialog isVisible() would be false in any case.
      stayedUp = view.isVisible() && errors->hasSelectedText();
      errors->selectAll();
      QTest::keyClicks(errors, "6");
      ClickButton(&view, "OK");
    }));
    QVERIFY(sawLimit);
    QVERIFY(sawNumber);
    QVERIFY(stayedUp);
    // The accepted OK leaves work running after the dialog has closed, so the settings are read
    // only when the window is idle again.
    QVERIFY(mivo::gui::testing::WaitUntilIdle(fixture_.window.get()));
    QCOMPARE(fixture_.state->settings.waitTimeMs, 150u);
    QCOMPARE(fixture_.state->settings.maxCrcErrors, 6u);
  }

  void propertiesCancelChangesNothing() {
    mivo::PropertiesDialogModel model =
        mivo::OpenPropertiesDialog(*fixture_.state, fixture_.window->ui());
    mivo::gui::PropertiesView view(model, fixture_.window.get());
    ModalDriver driver;
    QVERIFY(RunModal(view, driver, [&] {
      // Row 3 is 24000 baud, a real change from 9600 that Escape must discard.
      view.findChild<QComboBox*>("baudRates")->setCurrentIndex(3);
      QTest::keyClick(&view, Qt::Key_Escape);
    }));
    QCOMPARE(fixture_.state->settings.baudRate, 9600u);
    QCOMPARE(fixture_.state->settings.waitTimeMs, 800u);
  }

  // No row is selected, also once the list has the focus; OK without a row
  // goes back to the last choice (COM1), which does not open here.
  void serialPortShowsItsCaptionAndTheCurrentPort() {
    // The index counts from 0, so 1 is COM2: the caption names it, and row 1 is the one selected
    // when the list has the focus.
    fixture_.state->currentPortIndex = 1;
    mivo::SerialPortDialogModel model =
        mivo::OpenSerialPortDialog(*fixture_.state, fixture_.window->ui());
    mivo::gui::SerialPortView view(model, fixture_.window.get());
    bool seenOk = false;
    ModalDriver driver;
    driver.Then("Invalid Port",
                AnswerBox("Invalid Port, sorry.\n\nCOM2: no serial device at this number",
                          "MIVO AMIGA TRANSFERT", QMessageBox::NoIcon, "OK", &seenOk));
    QVERIFY(RunModal(view, driver, [&] {
      QCOMPARE(view.windowTitle(), QString("Change Port (Current:COM2)"));
      auto* ports = view.findChild<QListWidget*>("portList");
      QCOMPARE(ports->count(), 5);
      // Each port with its device and whether it is free; this machine has none.
      QCOMPARE(ports->item(4)->text(), QString("COM 5  no device"));
      ports->setFocus();
      QCOMPARE(ports->selectedItems().size(), 1);
      QCOMPARE(ports->row(ports->selectedItems().first()), 1);
      ClickButton(&view, "OK");
    }));
    QVERIFY(seenOk);
    // The port that could not be opened leaves the current index as it was.
    QCOMPARE(fixture_.state->currentPortIndex, 1u);
  }

  // SENT sends what was typed, at most 39 characters, at 115,200 baud.
  void freeTestSendsTheTypedText() {
    mivo::testing::PtyPair pty;
    mivo::OpenError error;
    fixture_.state->portHandle = mivo::OpenPosixSerialPort(pty.slavePath(), &error);
    QVERIFY2(fixture_.state->portHandle, error.message.c_str());
    mivo::FreeTestDialogModel model = mivo::OpenFreeTestDialog(*fixture_.state);
    mivo::gui::FreeTestView view(model, fixture_.window.get());
    // 50 characters, 11 more than the field takes; the first 39 end with "lazy".
    const QString typed = "The quick brown fox jumps over the lazy dog 123456";
    ModalDriver driver;
    QVERIFY(RunModal(view, driver, [&] {
      QCOMPARE(view.windowTitle(), QString("Change Port (Current:COM1)"));
      auto* text = view.findChild<QLineEdit*>("textField");
      text->setFocus();
      QTest::keyClicks(text, typed);
      ClickButton(&view, "SENT");
      // The field itself holds no more than 39 characters, so what is shown is also what is sent.
      QCOMPARE(text->text(), typed.left(39));
      QCOMPARE(view.findChild<QLineEdit*>("replyField")->text(),
               QString::fromStdString(model.replyField));
      // The sign that it went.
      auto* status = view.findChild<QLabel*>("freeTestStatus");
      QVERIFY(status);
      QVERIFY2(status->text().startsWith("39 bytes sent on COM1") &&
                   status->text().contains("at 115200 baud."),
               qPrintable(status->text()));
      ClickButton(&view, "OK");
    }));
    // Reads the other end of the pseudo-terminal, which shows that the bytes left through the port
    // and not only that the status label says so.
    const std::vector<uint8_t> sent = pty.Receive(39);
    QCOMPARE(std::string(sent.begin(), sent.end()), typed.left(39).toStdString());
    // The rate used for sending stays set on the port after the dialog has closed.
    QCOMPARE(fixture_.state->portHandle->GetBaudRate(), 115200u);
  }

  void aboutShowsItsTexts() {
    const mivo::AboutDialogModel model = mivo::OpenAboutDialog();
    mivo::gui::AboutView view(model, fixture_.window.get());
    ModalDriver driver;
    QVERIFY(RunModal(view, driver, [&] {
      QCOMPARE(view.windowTitle(), QString("A propos"));
      QCOMPARE(Labels(&view), (QStringList{"Mivo Transfert AMIGA. v0.5  (2016/02)", "WARNING:",
                                           "This is a beta version and may be not stable"}));
      QTest::keyClick(&view, Qt::Key_Escape);
    }));
  }

  void alignRefusesAValueThatIsNotAMultipleOf4() {
    mivo::AlignDialogModel model = mivo::OpenAlignDialog();
    mivo::gui::AlignView view(model, fixture_.window->ui(), fixture_.window.get());
    bool seenOk = false;
    ModalDriver driver;
    driver.Then("Must be 4 multiple!",
                AnswerBox("Must be 4 multiple!", "Error", QMessageBox::Critical, "OK", &seenOk));
    QVERIFY(RunModal(view, driver, [&] {
      auto* alignment = view.findChild<QLineEdit*>("alignment");
      QCOMPARE(alignment->text(), QString("200"));
      alignment->selectAll();
      // 202 leaves 2 when divided by 4, while the 200 the dialog opens with would pass. Should the
      // refusal leave the dialog open, RunModal rejects it when the script ends.
      QTest::keyClicks(alignment, "202");
      ClickButton(&view, "OK");
    }));
    QVERIFY(seenOk);
  }

  // The files come through the choosers; OK aligns and says so.
  void alignAlignsTheChosenFiles() {
    QTemporaryDir dir;
    const QString source = dir.filePath("prog");
    const QString dest = dir.filePath("prog.aligned");
    const std::vector<uint8_t> exe = mivo::testing::OneCodeHunk(1);  // 40 bytes
    mivo::testing::WriteFile(source.toStdString(), exe);
    mivo::AlignDialogModel model = mivo::OpenAlignDialog();
    mivo::gui::AlignView view(model, fixture_.window->ui(), fixture_.window.get());
    bool seenOk = false;
    ModalDriver driver;
    // The steps follow the order of the script's clicks: each chooser is answered while its
    // button's click is still being handled, so the path can be compared right after the click.
    driver.Then("the source chooser", TypeFileName(source))
        .Then("the destination chooser", TypeFileName(dest))
        .Then("Done !", AnswerBox("Done !", "Success", QMessageBox::NoIcon, "OK", &seenOk));
    QVERIFY(RunModal(view, driver, [&] {
      QTest::mouseClick(view.findChild<QPushButton*>("chooseSource"), Qt::LeftButton);
      QCOMPARE(view.findChild<QLineEdit*>("sourcePath")->text(), source);
      QTest::mouseClick(view.findChild<QPushButton*>("chooseDest"), Qt::LeftButton);
      QCOMPARE(view.findChild<QLineEdit*>("destPath")->text(), dest);
      auto* alignment = view.findChild<QLineEdit*>("alignment");
      alignment->selectAll();
      QTest::keyClicks(alignment, "16");
      ClickButton(&view, "OK");
    }));
    QVERIFY2(driver.failure().isEmpty(), qPrintable(driver.failure()));
    QVERIFY(seenOk);
    // The 40 bytes have grown to 48, a multiple of 16; a plain copy would still have 40.
    QCOMPARE(mivo::testing::ReadFile(dest.toStdString()).size(), size_t{48});
  }

 private:
  // Puts a port to a new simulated Amiga in place of the fixture's. Returns false if the simulator
  // does not start or its device does not open, and callers wrap it in QVERIFY to stop the test
  // there.
  bool StartAmiga() {
    std::string why;
    amiga_ = mivo::sim::PtyAmiga::Start(mivo::sim::SimConfig{}, &why);
    if (!amiga_) {
      qWarning("no simulated Amiga: %s", why.c_str());
      return false;
    }
    mivo::OpenError error;
    fixture_.state->portHandle = mivo::OpenPosixSerialPort(amiga_->DevicePath(), &error);
    if (!fixture_.state->portHandle) return false;
    // Loaded after the new port is in the state, so that the context is built with that port in
    // place.
    mivo::LoadContext(*fixture_.state);
    return true;
  }

  std::unique_ptr<mivo::sim::PtyAmiga> amiga_;  // outlives the state's port
  mivo::gui::testing::WindowFixture fixture_;
};

// Supplies main() with a QApplication, which the widgets need. The class is declared in a source
// file, so its moc output has to be included after it.
QTEST_MAIN(DialogViewsTest)
#include "dialog_views_test.moc"
