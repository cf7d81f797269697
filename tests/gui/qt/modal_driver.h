// Drives modal dialogs as a person would: a timer looks at the active modal
// widget every few milliseconds, from inside whatever event loop the dialog
// runs, and hands it to the next scripted step. A step that has not found its
// dialog in time fails the test, and every modal still open is then closed so
// that the test ends instead of hanging.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>

class QAbstractButton;
class QMessageBox;
class QWidget;

namespace mivo::gui::testing {

class ModalDriver final : public QObject {
 public:
  // Gives true once it has acted on `modal` (typically by closing it); false
  // to be asked again at the next look.
  using Step = std::function<bool(QWidget* modal)>;

  explicit ModalDriver(int stepTimeoutMs = 10000);
  ~ModalDriver() override;

  // Steps run in order, each on a modal that shows after the previous step acted.
  ModalDriver& Then(QString what, Step step);
  // True when every step has acted; otherwise what is missing in `failure()`.
  bool Done() const { return steps_.empty() && failure_.isEmpty(); }
  const QString& failure() const { return failure_; }
  // Waits (serving events) until all steps have acted or one timed out.
  bool WaitDone();

 private:
  void Look();
  void Act(QPointer<QWidget> modal);
  void Fail(const QString& why);

  struct Entry {
    QString what;
    Step step;
  };
  std::deque<Entry> steps_;
  QTimer timer_;
  int stepTimeoutMs_;
  qint64 stepSince_ = 0;
  // Guarded: a dialog made after another one went may take its address.
  QPointer<QWidget> lastActed_;
  QPointer<QWidget> lastLogged_;
  bool actionPending_ = false;
  QString failure_;
};

// The modal widget that is up, or the progress dialog, which keeps the user
// to itself without being modal to Qt; null when neither is up.
QWidget* ActiveDialog();

// Closes every modal widget that is up (reject, then close), innermost first.
void CloseAllModals();

// The button of `dialog` whose text is `text` (mnemonics ignored), or null.
QAbstractButton* FindButton(QWidget* dialog, const QString& text);
// A mouse click on the button `text` of `dialog`; false when it has none or
// the click did not reach it (a dialog not laid out yet).
bool ClickButton(QWidget* dialog, const QString& text);

// A step for a message box: checks its text (`text` alone, or followed by a
// blank line and what to do), caption and icon (into `*seenOk` and the test
// log) and presses `button`.
ModalDriver::Step AnswerBox(const QString& text, const QString& caption, int icon,
                            const QString& button, bool* seenOk = nullptr);
// A step for a Qt file dialog: types `path` into its name field and presses Return.
ModalDriver::Step TypeFileName(const QString& path);
// A step that presses Cancel on a file dialog.
ModalDriver::Step CancelFileDialog();

}  // namespace mivo::gui::testing
