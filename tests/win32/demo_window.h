// The fixture of the Win32 window tests: mivo-win's main window, shown, with
// the simulated Amiga of --demo at COM1 and a short wait time.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "gui/win32/main_window.h"
#include "files/win32/wide_text.h"

namespace mivo::testing {

class DemoWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    ASSERT_TRUE(win32gui::MainWindow::RegisterWindowClass(instance));
    PortOptions options;
    options.demo = true;
    window_ = std::make_unique<win32gui::MainWindow>(instance, options);
    ASSERT_TRUE(window_->Create(SW_SHOWNORMAL)) << window_->startFailure();
    window_->state().settings.waitTimeMs = 50;
    LoadContext(window_->state());
  }
  void TearDown() override {
    window_.reset();
    // The quit message of the shutdown stays with this test.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  // WM_COMMAND as the menu or a button sends it; returns once it has run.
  void Command(int identifier) {
    SendMessageW(window_->window(), WM_COMMAND, MAKEWPARAM(identifier, BN_CLICKED), 0);
  }

  std::unique_ptr<win32gui::MainWindow> window_;
};

inline std::string WindowText(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return win32::Narrow(text);
}

}  // namespace mivo::testing
