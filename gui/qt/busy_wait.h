// A wait without a dialog, for port work whose caller needs the answer
// before it goes on (the negotiation, the listing of a drop's folder, the
// shutdown): the windows keep repainting and the worker's rows arrive, the
// cursor shows that the program is busy, and the user's clicks and keys are
// dropped so that commands still run one at a time; Escape stops the work.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <functional>

class QWidget;

#include "app/ui.h"

namespace mivo::gui {

// While it lives, the user's mouse and keys reach only `open` (and its
// children): the rest of the program looks as it did but takes no input.
// Closes from the window manager are not input and still arrive.
class InputOnlyTo final : public QObject {
 public:
  explicit InputOnlyTo(QWidget* open);
  // Called for the Escape key, which goes nowhere else meanwhile.
  std::function<void()> onEscape;
  ~InputOnlyTo() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Open(QObject* target) const;

  QWidget* open_;
  bool sawEscape_ = false;
  quint64 lastEscapeAt_ = 0;
};

class BusyWait final : public QObject, public ProgressView {
 public:
  BusyWait();
  // Attached, an event loop until the work ends, detached.
  void Run(WaitSession& session);
  // From any thread.
  void CloseProgress() override;

 private:
  void Ended();

  QEventLoop loop_;
  bool ended_ = false;
};

// True for the events a person makes with mouse and keyboard.
bool IsUserInput(const QEvent* event);

}  // namespace mivo::gui
