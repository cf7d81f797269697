#include "tests/gui/qt/modal_driver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

namespace mivo::gui::testing {
namespace {

constexpr int kLookMs = 20;

qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

QString Plain(QString text) { return text.remove('&'); }

}  // namespace

QWidget* ActiveDialog() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  // The progress dialog keeps the user to itself without being modal to Qt.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->objectName() == "progressDialog") return widget;
  }
  return nullptr;
}

ModalDriver::ModalDriver(int stepTimeoutMs) : stepTimeoutMs_(stepTimeoutMs) {
  timer_.setInterval(kLookMs);
  connect(&timer_, &QTimer::timeout, this, &ModalDriver::Look);
  stepSince_ = NowMs();
  timer_.start();
}

ModalDriver::~ModalDriver() { timer_.stop(); }

ModalDriver& ModalDriver::Then(QString what, Step step) {
  if (steps_.empty()) stepSince_ = NowMs();
  steps_.push_back({std::move(what), std::move(step)});
  return *this;
}

bool ModalDriver::WaitDone() {
  while (!steps_.empty() && failure_.isEmpty()) QTest::qWait(kLookMs);
  // Whatever the steps left open is not the test's business any more.
  return failure_.isEmpty();
}

void ModalDriver::Fail(const QString& why) {
  if (failure_.isEmpty()) failure_ = why;
  steps_.clear();
  CloseAllModals();
}

void ModalDriver::Look() {
  if (steps_.empty()) {
    // Every step has acted: a dialog that still stays up is one no step
    // closed, and the test would wait for it for ever.
    QWidget* modal = ActiveDialog();
    if (!modal || modal->objectName() == "progressDialog") {
      stepSince_ = NowMs();
    } else if (NowMs() - stepSince_ > stepTimeoutMs_) {
      const auto* box = qobject_cast<QMessageBox*>(modal);
      Fail(QString("a dialog stayed up: %1 \"%2\"%3")
               .arg(modal->metaObject()->className(), modal->windowTitle(),
                    box ? " saying \"" + box->text() + "\"" : QString()));
    }
    return;
  }
  if (NowMs() - stepSince_ > stepTimeoutMs_) {
    QWidget* modal = ActiveDialog();
    Fail(QString("timed out waiting for: %1 (modal up: %2 \"%3\")")
             .arg(steps_.front().what, modal ? modal->metaObject()->className() : "none",
                  modal ? modal->windowTitle() : ""));
    return;
  }
  QWidget* modal = ActiveDialog();
  if (!modal || !modal->isVisible()) {
    lastActed_ = nullptr;
    return;
  }
  // The dialog a step has acted on is not the next one's until it has gone.
  if (modal == lastActed_ || actionPending_) return;
  // The step runs from a timer of its own: this one does not fire again while
  // its handler runs, and a step may open a nested dialog that the next step
  // must meet (a chooser opened from a dialog, a question from a chooser).
  actionPending_ = true;
  QPointer<QWidget> target = modal;
  QTimer::singleShot(0, this, [this, target] { Act(target); });
}

void ModalDriver::Act(QPointer<QWidget> modal) {
  actionPending_ = false;
  if (steps_.empty() || !modal || modal != ActiveDialog()) return;
  Entry entry = std::move(steps_.front());
  steps_.pop_front();
  QPointer<QWidget> before = lastActed_;
  const qint64 since = stepSince_;
  lastActed_ = modal;
  stepSince_ = NowMs();
  if (modal != lastLogged_) {
    lastLogged_ = modal;
    qInfo("step \"%s\" looks at %s \"%s\"", qPrintable(entry.what),
          modal->metaObject()->className(), qPrintable(modal->windowTitle()));
  }
  if (!entry.step(modal)) {
    lastActed_ = before;
    stepSince_ = since;
    steps_.push_front(std::move(entry));
  }
}

void CloseAllModals() {
  for (int round = 0; round < 20; ++round) {
    QWidget* modal = ActiveDialog();
    if (!modal) return;
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
    QApplication::processEvents();
  }
}

QAbstractButton* FindButton(QWidget* dialog, const QString& text) {
  if (!dialog) return nullptr;
  for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
    if (button->isVisible() && Plain(button->text()) == text) return button;
  }
  return nullptr;
}

bool ClickButton(QWidget* dialog, const QString& text) {
  QAbstractButton* button = FindButton(dialog, text);
  // A dialog just shown may not be laid out yet: its buttons have no size to
  // click in, and the click would go nowhere. The step comes again.
  if (!button || button->rect().isEmpty()) return false;
  bool clicked = false;
  const QMetaObject::Connection noting =
      QObject::connect(button, &QAbstractButton::clicked, [&clicked] { clicked = true; });
  QTest::mouseClick(button, Qt::LeftButton);
  QObject::disconnect(noting);
  return clicked;
}

ModalDriver::Step AnswerBox(const QString& text, const QString& caption, int icon,
                            const QString& button, bool* seenOk) {
  return [=](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return false;
    // The text of the box, or that text with what to do after a blank line.
    const bool textOk = box->text() == text || box->text().startsWith(text + "\n\n");
    const bool ok = textOk && box->windowTitle() == caption && box->icon() == icon;
    if (!ok) {
      qWarning("message box differs: \"%s\" / \"%s\" / icon %d", qPrintable(box->text()),
               qPrintable(box->windowTitle()), static_cast<int>(box->icon()));
    }
    if (seenOk) *seenOk = ok;
    return ClickButton(box, button);
  };
}

ModalDriver::Step TypeFileName(const QString& path) {
  return [=](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog) return false;
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (!name) return false;
    // As a person does it: to the folder first, then the name typed into the
    // field and taken as the Open or Save button takes it. (A whole path in
    // the field makes the dialog select rows of its list on the way, and a
    // folder selected there would be opened instead of the name taken.)
    const QFileInfo target(path);
    if (QDir(dialog->directory()).absolutePath() != target.absolutePath()) {
      dialog->setDirectory(target.absolutePath());
      QTest::qWait(100);
    }
    name->setFocus();
    QTest::keySequence(name, QKeySequence::SelectAll);
    QTest::keyClick(name, Qt::Key_Backspace);
    // Letters beyond ASCII as a keyboard that has them sends them: keys with
    // their text (keyClicks takes ASCII alone).
    for (const QChar c : target.fileName()) {
      if (c.unicode() < 0x80) {
        QTest::keyClick(name, c.toLatin1());
      } else {
        QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, QString(c), Qt::NoModifier);
      }
    }
    QTest::qWait(100);
    if (QCompleter* completer = name->completer(); completer && completer->popup()->isVisible()) {
      QTest::keyClick(completer->popup(), Qt::Key_Escape);
    }
    // The dialog may still change its list and field while it loads the
    // folder in the background: the choice is made afresh just before it is
    // taken. A dialog that is not ready for it yet stays up: the step then
    // comes again at the next look.
    for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>()) {
      if (view->objectName() == "listView" || view->objectName() == "treeView") {
        view->clearSelection();
      }
    }
    name->setText(target.fileName());
    QMetaObject::invokeMethod(dialog, "accept");
    return !dialog->isVisible();
  };
}

ModalDriver::Step CancelFileDialog() {
  return [](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog) return false;
    return ClickButton(dialog, "Cancel");
  };
}

}  // namespace mivo::gui::testing
