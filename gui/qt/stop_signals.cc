/*
 * Turns stop signals into an ordinary window close by way of a pipe: the handler writes a byte,
 * the notifier on the read end wakes the event loop, and CloseEverything runs there. The detour is
 * needed because Qt's functions must not be called inside a signal handler.
 */
#include "gui/qt/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

namespace mivo::gui {
namespace {

// The handler may only write a byte; the event loop reads it.
int signalPipe[2] = {-1, -1};

void OnStopSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
}

void CloseEverything(QWidget* window) {
  if (window) window->close();
  // What a command still shows (a question, a chooser) ends as if declined.
  for (int round = 0; round < 20; ++round) {
    // Looked up anew each round, since rejecting one dialog can uncover another; the limit ends
    // the loop if one refuses to go.
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) break;
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
    QApplication::processEvents();
  }
}

}  // namespace

void CloseOnStopSignals(QWidget* window) {
  if (signalPipe[0] < 0) {
    // Non-blocking, so that the draining read below ends on an empty pipe and the handler never
    // hangs on a full one.
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  }
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, window);
  QPointer<QWidget> target = window;
  QObject::connect(notifier, &QSocketNotifier::activated, window, [target] {
    char bytes[16];
    while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    CloseEverything(target);
  });
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace mivo::gui
