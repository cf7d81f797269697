#include "gui/qt/busy_wait.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMetaObject>

namespace mivo::gui {

bool IsUserInput(const QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

BusyWait::BusyWait() = default;

void BusyWait::Run(WaitSession& session) {
  ended_ = false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  qApp->installEventFilter(this);
  if (session.Attach(*this)) ended_ = true;
  if (!ended_) loop_.exec();
  session.Detach(*this);
  qApp->removeEventFilter(this);
  QApplication::restoreOverrideCursor();
}

void BusyWait::CloseProgress() {
  QMetaObject::invokeMethod(this, [this] { Ended(); }, Qt::QueuedConnection);
}

void BusyWait::Ended() {
  if (ended_) return;
  ended_ = true;
  loop_.quit();
}

bool BusyWait::eventFilter(QObject* watched, QEvent* event) {
  if (IsUserInput(event)) return true;
  return QObject::eventFilter(watched, event);
}

}  // namespace mivo::gui
