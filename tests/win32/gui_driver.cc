// Drives a running mivo-win.exe from outside, as a user would, one step per
// argument group: find the main window, send it commands, wait for rows in
// its list box or for a dialog, fill a file chooser, close it. Prints what it
// sees; exits 1 when a step does not come true within 20 seconds.
//   gui_driver find | command ID | rows N | row TEXT | window TITLE | gone TITLE |
//              press TITLE ID | choose TITLE ID TEXT | save-as PATH | keys KEYS |
//              focus NAME | clear | close | title TEXT | status TEXT |
//              select TEXT | unselect | selected TEXT | double-click TEXT | right-click TEXT |
//              menu | text TITLE | yes-to TITLE | owner TITLE ...
// KEYS: keys typed one after the other, separated by commas, each a name
// with optional modifiers: "tab", "shift+tab", "down", "enter", "back", "f5",
// "alt+d", "ctrl+r", "space", "escape". NAME: the control that must have the
// keyboard focus: "list" or a button's identifier. clear empties the list box
// (so that a listing's rows can be told from the ones before). choose opens
// the drop-down list ID of the window TITLE with a click, printing its rows,
// and clicks the row TEXT (or the one that starts with TEXT and two blanks);
// it comes true when the closed list shows that row.
// save-as fills the file chooser (save, open or folder) with PATH and
// presses OK, printing the name it proposed first. title waits for the main
// window's title; status for a field of its status bar, printing them all.
// select adds the row TEXT of the main list to the selection, unselect
// empties it, selected waits until the row TEXT alone is selected. double-click and right-click
// click the row TEXT with the mouse; menu waits for a popup menu. text prints the text of the
// window TITLE (a message box); yes-to presses Yes in the box of that title (* for any) that has a
// Yes button; owner prints the title of the window that owns the window TITLE.
#include <windows.h>
// after windows.h
#include <commctrl.h>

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

// What a chooser's name field holds. With visual styles the field is a
// ComboBoxEx, whose text is its inner edit field's.
// A control's text. GetWindowText does not read another program's edit
// fields; WM_GETTEXT does.
std::string ControlText(HWND control) {
  wchar_t text[2048] = {};
  SendMessageW(control, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text));
  return Narrow(text);
}

BOOL CALLBACK ReadEditText(HWND child, LPARAM data) {
  wchar_t name[32] = {};
  GetClassNameW(child, name, 32);
  if (std::wstring(name) != L"Edit") return TRUE;
  *reinterpret_cast<std::string*>(data) = ControlText(child);
  return FALSE;
}

std::string NameFieldText(HWND field) {
  std::string found = ControlText(field);
  if (found.empty()) EnumChildWindows(field, ReadEditText, reinterpret_cast<LPARAM>(&found));
  return found;
}

// The row `text` of the main list, or -1.
int RowOf(HWND list, const std::string& text) {
  const std::vector<std::string> rows = Rows(list);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] == text) return static_cast<int>(i);
  }
  return -1;
}

// The mouse: `button` (left or right) clicked `clicks` times at the middle of
// the row `row` of `list`, as the user's hand would, through the input queue.
bool ClickRow(HWND list, int row, bool right, int clicks) {
  RECT rect;
  if (SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(row),
                   reinterpret_cast<LPARAM>(&rect)) == LB_ERR) {
    return false;
  }
  POINT at{rect.left + 12, (rect.top + rect.bottom) / 2};
  ClientToScreen(list, &at);
  SetForegroundWindow(GetAncestor(list, GA_ROOT));
  if (!SetCursorPos(at.x, at.y)) return false;
  Sleep(50);
  for (int i = 0; i < clicks; ++i) {
    INPUT press[2] = {};
    press[0].type = press[1].type = INPUT_MOUSE;
    press[0].mi.dwFlags = right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    press[1].mi.dwFlags = right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    if (SendInput(2, press, sizeof(INPUT)) != 2) return false;
    Sleep(30);
  }
  return true;
}

// A left click at the middle of `rect` of `window` (its whole client area,
// with its window brought to the front first, when none), through the input
// queue.
bool ClickAt(HWND window, const RECT* rect) {
  RECT whole;
  if (!rect) {
    SetForegroundWindow(GetAncestor(window, GA_ROOT));
    Sleep(100);
    GetClientRect(window, &whole);
    rect = &whole;
  }
  POINT at{(rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2};
  ClientToScreen(window, &at);
  if (!SetCursorPos(at.x, at.y)) return false;
  Sleep(50);
  INPUT press[2] = {};
  press[0].type = press[1].type = INPUT_MOUSE;
  press[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  press[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  return SendInput(2, press, sizeof(INPUT)) == 2;
}

// The texts of a window's static controls, one a line: a message box's text.
std::string StaticTexts(HWND window) {
  std::string texts;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t name[32] = {};
    GetClassNameW(child, name, 32);
    const std::string text = ControlText(child);
    if (std::wstring(name) == L"Static" && !text.empty()) texts += text + "\n";
  }
  return texts;
}

// The status bar's fields. Its messages carry pointers that no other process
// may hand it: they point into a buffer made in the program's own memory.
std::vector<std::string> StatusFields() {
  std::vector<std::string> fields;
  HWND bar = FindWindowExW(MainWindow(), nullptr, L"msctls_statusbar32", nullptr);
  DWORD id = 0;
  if (!bar || !GetWindowThreadProcessId(bar, &id)) return fields;
  HANDLE process =
      OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, id);
  if (!process) return fields;
  constexpr SIZE_T kBytes = 1024 * sizeof(wchar_t);
  void* remote = VirtualAllocEx(process, nullptr, kBytes, MEM_COMMIT, PAGE_READWRITE);
  const LRESULT parts = remote ? SendMessageW(bar, SB_GETPARTS, 0, 0) : 0;
  for (LRESULT i = 0; i < parts; ++i) {
    wchar_t text[1024] = {};
    const LRESULT length = LOWORD(SendMessageW(bar, SB_GETTEXTLENGTHW, static_cast<WPARAM>(i), 0));
    if (length > 0 && length < 1024) {
      SendMessageW(bar, SB_GETTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(remote));
      ReadProcessMemory(process, remote, text, static_cast<SIZE_T>(length) * sizeof(wchar_t),
                        nullptr);
    }
    fields.push_back(Narrow(text));
  }
  if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  return fields;
}

struct YesSearch {
  std::wstring title;
  HWND found = nullptr;
};

BOOL CALLBACK FindYes(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<YesSearch*>(data);
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  if (IsWindowVisible(window) && (search->title == L"*" || search->title == title) &&
      GetDlgItem(window, IDYES)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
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

// Wide arguments, so that names beyond ASCII ("Données") arrive whole.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(Narrow(argv[i]));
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
      HWND combo = GetDlgItem(TopWindow(title), id);
      if (!combo) return Fail(step + " " + title);
      if (!ClickAt(combo, nullptr)) return Fail(step + " " + title);
      // The dropped list is a window of its own, class "ComboLBox" (its
      // handle cannot be asked of another program's combo box: that message
      // carries a pointer).
      HWND dropped = nullptr;
      if (!WaitFor([&] {
            dropped = nullptr;
            if (SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) == 0) return false;
            for (HWND w = FindWindowExW(nullptr, nullptr, L"ComboLBox", nullptr); w;
                 w = FindWindowExW(nullptr, w, L"ComboLBox", nullptr)) {
              if (IsWindowVisible(w)) dropped = w;
            }
            return dropped != nullptr;
          })) {
        return Fail(step + " " + title + ": the list did not drop down");
      }
      COMBOBOXINFO info{};
      info.hwndList = dropped;
      for (const std::string& shown : Rows(info.hwndList)) std::printf("row: %s\n", shown.c_str());
      // The row TEXT, or the row that starts with TEXT and what follows it
      // after two blanks ("COM 4  no such device").
      int row = RowOf(info.hwndList, text);
      const std::vector<std::string> rows = Rows(info.hwndList);
      for (size_t at = 0; row < 0 && at < rows.size(); ++at) {
        if (rows[at].rfind(text + "  ", 0) == 0) row = static_cast<int>(at);
      }
      const std::string chosen = row >= 0 ? rows[static_cast<size_t>(row)] : text;
      RECT rect;
      if (row < 0 ||
          SendMessageW(info.hwndList, LB_GETITEMRECT, static_cast<WPARAM>(row),
                       reinterpret_cast<LPARAM>(&rect)) == LB_ERR ||
          !ClickAt(info.hwndList, &rect)) {
        return Fail(step + " " + text);
      }
      if (!WaitFor([&] { return ControlText(combo) == chosen; })) return Fail(step + " " + text);
      std::printf("shown: %s\n", ControlText(combo).c_str());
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
      const std::string proposed = NameFieldText(field);
      std::printf("proposed: %s\n", proposed.c_str());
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
    } else if (step == "title") {
      const std::string title = next();
      if (!WaitFor([&] {
            wchar_t text[512] = {};
            GetWindowTextW(MainWindow(), text, 512);
            return Narrow(text) == title;
          })) {
        return Fail(step + " " + title);
      }
      std::printf("title: %s\n", title.c_str());
    } else if (step == "status") {
      const std::string field = next();
      const bool shown = WaitFor([&] {
        for (const std::string& text : StatusFields()) {
          if (text == field) return true;
        }
        return false;
      });
      std::string fields;
      for (const std::string& text : StatusFields()) {
        if (!fields.empty()) fields += " | ";
        fields += text;
      }
      std::printf("status: %s\n", fields.c_str());
      if (!shown) return Fail(step + " " + field);
    } else if (step == "select" || step == "double-click" || step == "right-click") {
      const std::string text = next();
      HWND list = GetDlgItem(MainWindow(), 0);
      if (!WaitFor([&] { return RowOf(list, text) >= 0 && IsWindowEnabled(MainWindow()); })) {
        return Fail(step + " " + text);
      }
      const int row = RowOf(list, text);
      if (step == "select") {
        SendMessageW(list, LB_SETSEL, TRUE, row);
      } else if (!ClickRow(list, row, step == "right-click", step == "double-click" ? 2 : 1)) {
        return Fail(step + " " + text);
      }
    } else if (step == "selected") {
      // Waits until the selection of the main list is the row TEXT alone.
      const std::string text = next();
      HWND list = GetDlgItem(MainWindow(), 0);
      auto alone = [&] {
        const int row = RowOf(list, text);
        return row >= 0 && SendMessageW(list, LB_GETSELCOUNT, 0, 0) == 1 &&
               SendMessageW(list, LB_GETSEL, static_cast<WPARAM>(row), 0) > 0;
      };
      if (!WaitFor(alone)) {
        for (int row = 0; row < static_cast<int>(Rows(list).size()); ++row) {
          if (SendMessageW(list, LB_GETSEL, static_cast<WPARAM>(row), 0) > 0) {
            std::printf("selected: %s\n", Rows(list)[static_cast<size_t>(row)].c_str());
          }
        }
        return Fail(step + " " + text);
      }
      std::printf("selected: %s\n", text.c_str());
    } else if (step == "unselect") {
      SendMessageW(GetDlgItem(MainWindow(), 0), LB_SETSEL, FALSE, -1);
    } else if (step == "menu") {
      HWND menu = nullptr;
      if (!WaitFor([&] {
            menu = FindWindowW(L"#32768", nullptr);
            return menu && IsWindowVisible(menu);
          })) {
        return Fail(step);
      }
      std::printf("menu shown\n");
    } else if (step == "text") {
      const std::string title = next();
      if (!WaitFor([&] { return TopWindow(title) && IsWindowVisible(TopWindow(title)); })) {
        return Fail(step + " " + title);
      }
      std::printf("%s", StaticTexts(TopWindow(title)).c_str());
    } else if (step == "yes-to") {
      YesSearch search{Widen(next())};
      if (!WaitFor([&] {
            search.found = nullptr;
            EnumWindows(FindYes, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
          })) {
        return Fail(step + " " + Narrow(search.title));
      }
      Command(search.found, IDYES);
    } else if (step == "owner") {
      // The title of the window that owns the window TITLE (a box or dialog).
      const std::string title = next();
      if (!WaitFor([&] { return TopWindow(title) && IsWindowVisible(TopWindow(title)); })) {
        return Fail(step + " " + title);
      }
      HWND owner = GetWindow(TopWindow(title), GW_OWNER);
      wchar_t text[256] = {};
      if (owner) GetWindowTextW(owner, text, 256);
      std::printf("owner: %s\n", owner ? Narrow(text).c_str() : "(none)");
    } else {
      std::printf("gui_driver: unknown step %s\n", step.c_str());
      return 2;
    }
  }
  return 0;
}
