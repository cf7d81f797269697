// The fixture of the Win32 window tests: mivo-win's main window, shown, with
// the simulated Amiga of --demo at COM1 and a short wait time; and the user
// that works a dialog or message box from a thread of its own.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "files/win32/wide_text.h"
#include "gui/win32/main_window.h"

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
  // The status bar's height: the layout takes the client area above it.
  int StatusHeight() const {
    RECT status;
    GetWindowRect(window_->statusBar(), &status);
    return status.bottom - status.top;
  }

  std::unique_ptr<win32gui::MainWindow> window_;
};

inline std::string WindowText(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return win32::Narrow(text);
}

struct DialogSearch {
  HWND owner;
  HWND skip;            // a dialog already up that is not the one awaited
  std::string caption;  // empty: any
  HWND found = nullptr;
};

inline BOOL CALLBACK FindOwnedDialog(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<DialogSearch*>(data);
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  if (std::wstring(name) == L"#32770" && GetWindow(window, GW_OWNER) == search->owner &&
      window != search->skip && IsWindowVisible(window) &&
      (search->caption.empty() || WindowText(window) == search->caption)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// The user: waits up to 20 s for a dialog owned by `owner` (other than
// `skip`, with `caption` when given) and hands it to `act`, which works its
// controls and presses its buttons.
class User {
 public:
  User(HWND owner, std::function<void(HWND dialog)> act, HWND skip = nullptr,
       std::string caption = {})
      : thread_([owner, skip, caption = std::move(caption), act = std::move(act)] {
          for (int i = 0; i < 2000; ++i) {
            DialogSearch search{owner, skip, caption};
            EnumWindows(FindOwnedDialog, reinterpret_cast<LPARAM>(&search));
            if (search.found) {
              act(search.found);
              return;
            }
            Sleep(10);
          }
        }) {}
  ~User() { thread_.join(); }
  User(const User&) = delete;
  User& operator=(const User&) = delete;

 private:
  std::thread thread_;
};

inline void Press(HWND dialog, int id) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The user's hand on a drop-down list of `dialog`: a click opens it, Down or
// Up keys move to `row`, Enter takes it, as through the keyboard and the
// mouse (SendInput), never by a message that sets the selection. Gives the
// text the closed list shows then.
inline std::string ChooseRow(HWND dialog, int control, int row) {
  HWND combo = GetDlgItem(dialog, control);
  auto waitDropped = [combo](bool dropped) {
    for (int i = 0; i < 300; ++i) {
      if ((SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0) == dropped) return true;
      Sleep(10);
    }
    return false;
  };
  SetForegroundWindow(dialog);
  RECT box;
  GetWindowRect(combo, &box);
  SetCursorPos((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  Sleep(30);
  INPUT click[2] = {};
  click[0].type = click[1].type = INPUT_MOUSE;
  click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, click, sizeof(INPUT));
  if (!waitDropped(true)) return "(the list did not open)";
  const int from = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
  const WORD key = row > from ? VK_DOWN : VK_UP;
  std::vector<INPUT> keys;
  for (int i = 0; i < (row > from ? row - from : from - row); ++i) {
    INPUT press{};
    press.type = INPUT_KEYBOARD;
    press.ki.wVk = key;
    keys.push_back(press);
    press.ki.dwFlags = KEYEVENTF_KEYUP;
    keys.push_back(press);
  }
  for (DWORD flags : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
    INPUT enter{};
    enter.type = INPUT_KEYBOARD;
    enter.ki.wVk = VK_RETURN;
    enter.ki.dwFlags = flags;
    keys.push_back(enter);
  }
  for (INPUT& input : keys) {
    SendInput(1, &input, sizeof(INPUT));
    Sleep(20);
  }
  if (!waitDropped(false)) return "(the list did not close)";
  Sleep(50);  // the selection's notice reaches the dialog
  return WindowText(combo);
}

// The message box's text: its static control with identifier 0xFFFF.
inline std::string MessageText(HWND box) {
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t name[16] = {};
    GetClassNameW(child, name, 16);
    const std::string text = WindowText(child);
    if (std::wstring(name) == L"Static" && !text.empty()) return text;
  }
  return {};
}

}  // namespace mivo::testing
