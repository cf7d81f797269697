// Drives a running mivo-win.exe from outside, as a user would, one step per
// argument group: find the main window, send it commands, wait for rows in
// its list box or for a dialog, fill a file chooser, close it. Prints what it
// sees; exits 1 when a step does not come true within 20 seconds.
//   gui_driver find | command ID | rows N | window TITLE | gone TITLE |
//              press TITLE ID | save-as PATH | close ...
#include <windows.h>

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
    } else if (step == "close") {
      PostMessageW(MainWindow(), WM_CLOSE, 0, 0);  // also while a dialog is up
    } else {
      std::printf("gui_driver: unknown step %s\n", step.c_str());
      return 2;
    }
  }
  return 0;
}
