// A program state with its main window shown: what the window's tests start from.
#pragma once

#include <QTest>
#include <memory>

#include "app/program_state.h"
#include "gui/qt/main_window.h"

namespace mivo::gui::testing {

// A command returns while its listing (or the probe before it) runs on the
// worker: the window's events are served until the command has ended. False
// when it did not end within `timeoutMs`.
inline bool WaitUntilIdle(MainWindow* window, int timeoutMs = 60000) {
  if (!window) return true;
  return QTest::qWaitFor([window] { return !window->shell().Busy(); }, timeoutMs);
}

struct WindowFixture {
  std::unique_ptr<ProgramState> state;
  std::unique_ptr<MainWindow> window;

  // `port`, when given, is the state's port before the window is made.
  bool Open(std::unique_ptr<SerialPort> port = nullptr) {
    state = std::make_unique<ProgramState>();
    state->portHandle = std::move(port);
    window = std::make_unique<MainWindow>(*state);
    window->show();
    return QTest::qWaitForWindowExposed(window.get());
  }
  // The window (and its shutdown) before the state it works on.
  void Close() {
    window.reset();
    state.reset();
  }
};

}  // namespace mivo::gui::testing
