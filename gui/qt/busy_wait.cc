/*
 * Runs a wait session in a nested event loop while an application-wide event filter swallows the
 * user's input. The end of the work is posted to the loop's thread, where one flag and the loop's
 * quit settle it. The filter can leave one widget usable, and it reports Escape through a
 * callback, which the wait turns into a cancel.
 */
#include "gui/qt/busy_wait.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QWidget>
#include <QWindow>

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

InputOnlyTo::InputOnlyTo(QWidget* open) : open_(open) { qApp->installEventFilter(this); }

InputOnlyTo::~InputOnlyTo() { qApp->removeEventFilter(this); }

bool InputOnlyTo::eventFilter(QObject* watched, QEvent* event) {
  if (IsUserInput(event) && !Open(watched)) {
    // Once per press, which comes as a shortcut override (Escape is the
    // window's Stop key) or a key press, to each object on its way.
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if (onEscape && key && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      const auto* press = static_cast<QKeyEvent*>(event);
      // The override and the key press of one Escape share a timestamp, so the second does not
      // call again. The flag lets a first press stamped 0 count.
      if (!sawEscape_ || press->timestamp() != lastEscapeAt_) onEscape();
      sawEscape_ = true;
      lastEscapeAt_ = press->timestamp();
    }
    return true;
  }
  return QObject::eventFilter(watched, event);
}

// Input comes to the native window first, then to the widget under it.
bool InputOnlyTo::Open(QObject* target) const {
  // With no widget given, as in `Run`, nothing is open and all user input is dropped.
  if (!open_) return false;
  if (auto* window = qobject_cast<QWindow*>(target)) return window == open_->windowHandle();
  auto* widget = qobject_cast<QWidget*>(target);
  return widget && (widget == open_ || open_->isAncestorOf(widget));
}

BusyWait::BusyWait() = default;

void BusyWait::Run(WaitSession& session) {
  ended_ = false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  {
    InputOnlyTo nowhere(nullptr);
    nowhere.onEscape = [&session] { session.Cancel(); };
    // True from Attach skips the loop altogether.
    if (session.Attach(*this)) ended_ = true;
    if (!ended_) loop_.exec();
    session.Detach(*this);
  }
  QApplication::restoreOverrideCursor();
}

void BusyWait::CloseProgress() {
  // Queued even on the loop's own thread: a quit before `exec` has started would be lost.
  QMetaObject::invokeMethod(
      this, [this] { Ended(); }, Qt::QueuedConnection);
}

void BusyWait::Ended() {
  if (ended_) return;
  ended_ = true;
  loop_.quit();
}

}  // namespace mivo::gui
