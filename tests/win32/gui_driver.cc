// Drives a running mivo-win.exe from outside, as a user would, one step per
// argument group: find the main window, send it commands, wait for rows in
// its list box or for a dialog, fill a file chooser, close it. Prints what it
// sees; exits 1 when a step does not come true within 20 seconds.
//   gui_driver find | command ID | rows N | row TEXT | window TITLE | gone TITLE |
//              press TITLE ID | choose TITLE ID TEXT | save-as PATH | keys KEYS |
//              focus NAME | clear | close ...
// KEYS: keys typed one after the other, separated by commas, each a name
// with optional modifiers: "tab", "shift+tab", "down", "enter", "back", "f5",
// "alt+d", "ctrl+r", "space", "escape". NAME: the control that must have the
// keyboard focus: "list" or a button's identifier. clear empties the list box
// (so that a listing's rows can be told from the ones before). choose selects
// the row TEXT in the list box ID of the window TITLE, printing its rows.
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "files/win32/wide_text.h"

namespace {

using mivo::win32::Narrow;
using mivo::win32::Widen;

constexpr DWORD kStepMs = 20000;
constexpr int kFileNameCombo = 1148;  // the choosers' file name field
constexpr int kFileNameEdit = 1152;

bool WaitFor(const std::function<bool()>& condition) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < kStepMs) {
    if (condition()) return true;
    Sleep(20);
  }
  return false;
}

HWND MainWindow() { return FindWindowW(L"MivoAmigaBrowserFrame", nullptr); }

HWND TopWindow(const std::string& title) { return FindWindowW(nullptr, Widen(title).c_str()); }

std::vector<std::string> Rows(HWND list) {
  std::vector<std::string> rows;
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t text[512] = {};
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    rows.push_back(Narrow(text));
  }
  return rows;
}

struct ChooserSearch {
  HWND found = nullptr;
};

BOOL CALLBACK FindChooser(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<ChooserSearch*>(data);
  wchar_t name[32] = {};
  GetClassNameW(window, name, 32);
  if (IsWindowVisible(window) && std::wstring(name) == L"#32770" &&
      (GetDlgItem(window, kFileNameCombo) || GetDlgItem(window, kFileNameEdit))) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

int Fail(const std::string& step) {
  std::printf("gui_driver: %s did not come true\n", step.c_str());
  return 1;
}

// The virtual key of a key's name; 0 when unknown.
WORD VirtualKey(const std::string& name) {
  static const std::vector<std::pair<std::string, WORD>> keys = {
      {"tab", VK_TAB},     {"enter", VK_RETURN}, {"back", VK_BACK},   {"f5", VK_F5},
      {"down", VK_DOWN},   {"up", VK_UP},        {"space", VK_SPACE}, {"escape", VK_ESCAPE},
      {"shift", VK_SHIFT}, {"ctrl", VK_CONTROL}, {"alt", VK_MENU}};
  for (const auto& [key, code] : keys) {
    if (key == name) return code;
  }
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
    return static_cast<WORD>(std::toupper(static_cast<unsigned char>(name[0])));
  }
  return 0;
}

INPUT KeyInput(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

// Types one key with its modifiers ("shift+tab") as the keyboard would, to
// the window that has the focus. False for a name it does not know.
bool TypeKey(const std::string& spec) {
  std::vector<WORD> held;
  size_t start = 0;
  for (;;) {
    const size_t plus = spec.find('+', start);
    const WORD key = VirtualKey(spec.substr(start, plus - start));
    if (key == 0) return false;
    held.push_back(key);
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  std::vector<INPUT> inputs;
  for (WORD key : held) inputs.push_back(KeyInput(key, false));
  for (size_t i = held.size(); i-- > 0;) inputs.push_back(KeyInput(held[i], true));
  return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

// The control of the main window that has the keyboard focus.
HWND FocusedControl() {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  const DWORD thread = GetWindowThreadProcessId(MainWindow(), nullptr);
  return thread && GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

void Command(HWND window, int id) {
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& step = args[i];
    auto next = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : std::string(); };
    if (step == "find") {
      if (!WaitFor([] { return MainWindow() && IsWindowVisible(MainWindow()); })) return Fail(step);
      std::printf("main window found\n");
    } else if (step == "command") {
      // As a user's click: only once the window takes input again (not
      // during a wait or a dialog).
      const int id = std::atoi(next().c_str());
      if (!WaitFor([] { return IsWindowEnabled(MainWindow()) != 0; })) return Fail(step);
      Command(MainWindow(), id);
    } else if (step == "rows") {
      const size_t want = static_cast<size_t>(std::atoi(next().c_str()));
      HWND list = GetDlgItem(MainWindow(), 0);
      if (!WaitFor([&] { return Rows(list).size() >= want; })) return Fail(step);
      for (const std::string& row : Rows(list)) std::printf("row: %s\n", row.c_str());
    } else if (step == "row") {
      const std::string text = next();
      HWND list = GetDlgItem(MainWindow(), 0);
      auto has = [&] {
        for (const std::string& row : Rows(list)) {
          if (row == text) return true;
        }
        return false;
      };
      if (!WaitFor(has)) return Fail(step + " " + text);
      std::printf("row: %s\n", text.c_str());
    } else if (step == "window") {
      const std::string title = next();
      if (!WaitFor([&] { return TopWindow(title) && IsWindowVisible(TopWindow(title)); })) {
        return Fail(step + " " + title);
      }
      std::printf("window: %s\n", title.c_str());
    } else if (step == "gone") {
      const std::string title = next();
      if (!WaitFor([&] { return TopWindow(title) == nullptr; })) return Fail(step + " " + title);
    } else if (step == "press") {
      const std::string title = next();
      const int id = std::atoi(next().c_str());
      HWND window = TopWindow(title);
      if (!window) return Fail(step + " " + title);
      Command(window, id);
    } else if (step == "choose") {
      const std::string title = next();
      const int id = std::atoi(next().c_str());
      const std::string text = next();
      HWND list = GetDlgItem(TopWindow(title), id);
      if (!list) return Fail(step + " " + title);
      for (const std::string& row : Rows(list)) std::printf("row: %s\n", row.c_str());
      const LRESULT row = SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(Widen(text).c_str()));
      if (row == LB_ERR) return Fail(step + " " + text);
      SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    } else if (step == "save-as") {
      const std::string path = next();
      ChooserSearch search;
      if (!WaitFor([&] {
            search.found = nullptr;
            EnumWindows(FindChooser, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
          })) {
        return Fail(step);
      }
      HWND field = GetDlgItem(search.found, kFileNameCombo);
      if (!field) field = GetDlgItem(search.found, kFileNameEdit);
      SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Widen(path).c_str()));
      Command(search.found, IDOK);
    } else if (step == "keys") {
      // As a user types: only once the window takes input, with it in front.
      const std::string keys = next() + ",";
      if (!WaitFor([] { return IsWindowEnabled(MainWindow()) != 0; })) return Fail(step);
      SetForegroundWindow(MainWindow());
      for (size_t start = 0, comma; (comma = keys.find(',', start)) != std::string::npos;
           start = comma + 1) {
        if (!TypeKey(keys.substr(start, comma - start))) {
          return Fail(step + " " + keys.substr(start, comma - start));
        }
        Sleep(50);
      }
    } else if (step == "focus") {
      const std::string name = next();
      HWND want = name == "list" ? GetDlgItem(MainWindow(), 0)
                                 : GetDlgItem(MainWindow(), std::atoi(name.c_str()));
      if (!WaitFor([&] { return want && FocusedControl() == want; })) {
        return Fail(step + " " + name);
      }
      std::printf("focus: %s\n", name.c_str());
    } else if (step == "clear") {
      SendMessageW(GetDlgItem(MainWindow(), 0), LB_RESETCONTENT, 0, 0);
    } else if (step == "close") {
      PostMessageW(MainWindow(), WM_CLOSE, 0, 0);  // also while a dialog is up
    } else {
      std::printf("gui_driver: unknown step %s\n", step.c_str());
      return 2;
    }
  }
  return 0;
}
