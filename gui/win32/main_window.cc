#include "gui/win32/main_window.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <cwctype>
#include <iostream>
#include <vector>

#include "app/app_texts.h"
#include "app/display_text.h"
#include "files/win32/wide_text.h"
#include "gui/win32/resource_ids.h"
#include "gui/win32/win_texts.h"

namespace mivo::win32gui {
namespace {

using win32::Widen;

static_assert(IDA_OPEN_SELECTED == kCommandOpen, "Enter runs the shell's Open");

// Files dropped through OLE, sent once the drop has returned; lParam: a
// DroppedFiles the handler takes over.
constexpr UINT kDroppedFilesMessage = WM_APP + 4;
struct DroppedFiles {
  std::vector<std::string> paths;
  int row = -1;
};

// The created controls start here and are moved by the layout at once.
constexpr int kStartX = 20;
constexpr int kStartY = 20;
// The list keeps at least this height (pixels at 96 DPI) when the window is
// made as small as it goes: a few rows above the buttons.
constexpr int kMinimumListHeight = 64;
// Room around a status field's text (pixels at 96 DPI).
constexpr int kStatusPadding = 16;

std::wstring WideClass() { return Widen(mivo::texts::kMainWindowClass); }

// A shortcut as Windows names its keys: "Enter" for the shell's "Return".
std::string KeyName(const std::string& keys) {
  return keys == win32gui::texts::kReturnKey ? win32gui::texts::kEnterKey : keys;
}

// The status bar's fields, left to right; the ones with nothing to say are
// left out. The Amiga path is bytes, shown as the title shows it.
std::vector<std::string> StatusFields(const StatusBarInfo& info) {
  std::vector<std::string> fields;
  for (const std::string& field : {StatusPortText(info), StatusRateText(info), StatusLinkText(info),
                                   DisplayText(StatusPathText(info))}) {
    if (!field.empty()) fields.push_back(field);
  }
  return fields;
}

}  // namespace

MainWindow::MainWindow(HINSTANCE instance, const PortOptions& options)
    : instance_(instance), options_(options), ui_(instance) {}

MainWindow::~MainWindow() {
  shell_.reset();
  state_.context.port = nullptr;
  state_.portHandle.reset();
  if (dropTarget_) {
    RevokeDragDrop(window_);
    dropTarget_->Release();
  }
  if (window_) DestroyWindow(window_);
  if (oleStarted_) OleUninitialize();
}

bool MainWindow::RegisterWindowClass(HINSTANCE instance) {
  // The status bar and the progress dialog's bar.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  static const std::wstring name = WideClass();
  WNDCLASSW windowClass{};
  if (GetClassInfoW(instance, name.c_str(), &windowClass)) return true;
  windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
  windowClass.lpszClassName = name.c_str();
  return RegisterClassW(&windowClass) != 0;
}

bool MainWindow::Create(int show) {
  HMENU menu = LoadMenuW(instance_, MAKEINTRESOURCEW(IDR_MAIN_MENU));
  window_ = CreateWindowExW(0, WideClass().c_str(),
                            Widen(mivo::texts::kMainWindowFirstText).c_str(), WS_OVERLAPPEDWINDOW,
                            CW_USEDEFAULT, CW_USEDEFAULT, mivo::texts::kMainWindowWidth,
                            mivo::texts::kMainWindowHeight, nullptr, menu, instance_, this);
  if (!window_) return false;
  // The outer size is in pixels at 96 DPI, like the layout.
  if (dpi_ != kDefaultDpi) {
    SetWindowPos(window_, nullptr, 0, 0, ScaleForDpi(mivo::texts::kMainWindowWidth, dpi_),
                 ScaleForDpi(mivo::texts::kMainWindowHeight, dpi_),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  accelerators_ = LoadAcceleratorsW(instance_, MAKEINTRESOURCEW(IDR_ACCELERATORS));
  ShowWindow(window_, show);
  UpdateWindow(window_);
  // The notices of the start, once the window is there.
  ShowStartupNotices(state_, opening_, ui_, std::cout);
  return true;
}

LRESULT CALLBACK MainWindow::MainWindowProc(HWND window, UINT message, WPARAM first,
                                            LPARAM second) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(second);
    auto* self = static_cast<MainWindow*>(create->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, first, second);
  return self->Handle(message, first, second);
}

LRESULT MainWindow::Handle(UINT message, WPARAM first, LPARAM second) {
  switch (message) {
    case WM_CREATE:
      return OnCreate() ? 0 : -1;
    case WM_SIZE:
      Layout();
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(window_, &paint);
      EndPaint(window_, &paint);
      return 0;
    }
    case WM_CLOSE:
    case WM_DESTROY:
      Close();
      return 0;
    case WM_COMMAND:
      if (ui_.Modal()) return 0;                // commands run one at a time
      if (HIWORD(first) == 1 && second == 0) {  // from the accelerator table
        OnAccelerator(LOWORD(first));
        return 0;
      }
      if (shell_ && !shell_->DispatchCommand(LOWORD(first), HIWORD(first))) {
        Close();  // Exit: the shutdown has run
        return 0;
      }
      return DefWindowProcW(window_, message, first, second);
    case WM_LBUTTONDBLCLK:
      if (shell_ && !ui_.Modal()) shell_->DoubleClickStrip();
      return 0;
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(first) == rows_.listBox() && shell_ && !ui_.Modal()) {
        ShowRowMenu(second);
        return 0;
      }
      return DefWindowProcW(window_, message, first, second);
    case WM_SETCURSOR:
      // The children ask their parent first: the busy cursor over all of it.
      if (ui_.Busy()) {
        SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        return TRUE;
      }
      return DefWindowProcW(window_, message, first, second);
    case WM_GETMINMAXINFO:
      LimitSize(*reinterpret_cast<MINMAXINFO*>(second));
      return 0;
    case WM_DROPFILES:
      if (ui_.Modal()) {
        DragFinish(reinterpret_cast<HDROP>(first));
        return 0;
      }
      DropFiles(reinterpret_cast<HDROP>(first));
      return 0;
    case kDroppedFilesMessage: {
      const std::unique_ptr<DroppedFiles> dropped(reinterpret_cast<DroppedFiles*>(second));
      if (shell_ && !ui_.Modal() && !closed_)
        shell_->SendDroppedFiles(dropped->paths, dropped->row);
      return 0;
    }
    case WM_INITMENUPOPUP:
      ShowCheckMarks();
      return 0;
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(first), *reinterpret_cast<const RECT*>(second));
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(first) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(window_, focus)) lastFocus_ = focus;
      }
      return DefWindowProcW(window_, message, first, second);
    case WM_SETFOCUS: {
      // The keyboard goes to a control, the list box at first.
      HWND to = lastFocus_ && IsWindow(lastFocus_) && IsWindowEnabled(lastFocus_) ? lastFocus_
                                                                                  : rows_.listBox();
      if (to) SetFocus(to);
      return 0;
    }
    case WM_MOUSEMOVE:
      return 0;
    default:
      return DefWindowProcW(window_, message, first, second);
  }
}

// The program state decides the check marks; shown as a popup opens.
void MainWindow::ShowCheckMarks() {
  if (!shell_) return;
  for (const MenuPopup& popup : MainMenu()) {
    for (const MenuEntry& entry : popup.entries) {
      if (!entry.checkable) continue;
      CheckMenuItem(GetMenu(window_), static_cast<UINT>(entry.id),
                    MF_BYCOMMAND | (shell_->IsChecked(entry.id) ? MF_CHECKED : MF_UNCHECKED));
    }
  }
}

bool MainWindow::OnCreate() {
  SetWindowTextW(window_, Widen(mivo::texts::kMainWindowTitle).c_str());
  ui_.SetMainWindow(window_);
  dpi_ = WindowDpi(window_);
  opening_ = OpenProgramPort(state_, options_, &demo_);
  // A port named with --port that is missing or busy opens the window with a
  // notice (ShowStartupNotices); only a demo that does not start ends here.
  if (opening_.demoFailed) {
    startFailure_ = StartupFailureText(opening_);
    return false;
  }
  // Every control is a tab stop: Tab goes through the list and the buttons.
  // The list takes the layout's height exactly, whatever the font's row
  // height: no strip of background between it and the buttons.
  // Several rows can be selected (Shift and Ctrl), for one receive of
  // several files; a row wider than the list can be scrolled to.
  HWND list = CreateWindowExW(0, L"listBox", L"Viewer",
                              WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL |
                                  LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_EXTENDEDSEL | WS_TABSTOP,
                              kStartX, kStartY, 100, 100, window_,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListBoxId)), instance_,
                              nullptr);
  rows_.Attach(list);
  ui_.SetRows(&rows_);
  const std::vector<ButtonSpec>& buttons = MainButtons();
  for (size_t i = 0; i < buttons.size() && i < 4; ++i) {
    const std::string text = MnemonicText(buttons[i].text, buttons[i].mnemonic);
    buttons_[i] = CreateWindowExW(
        0, L"button", Widen(text).c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, kStartX,
        kStartY, 80, 20, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(buttons[i].id)),
        instance_, nullptr);
  }
  // Below the layout, not a tab stop: it only shows.
  statusBar_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0,
                               0, 0, 0, window_, nullptr, instance_, nullptr);
  state_.context.statusList = &rows_;
  LoadContext(state_);
  ApplyFont();
  shell_ = std::make_unique<Shell>(state_, ui_);
  shell_->onStatusChanged = [this](const StatusBarInfo& info) { ShowStatus(info); };
  ShowStatus(shell_->StatusBar());
  Layout();
  DragAcceptFiles(window_, TRUE);
  // Dragged from Explorer: the folder row under the pointer lights up.
  oleStarted_ = SUCCEEDED(OleInitialize(nullptr));
  if (oleStarted_) {
    dropTarget_ = new ListDropTarget(
        rows_,
        [this](POINT screen) {
          ScreenToClient(window_, &screen);
          return DropRowAt(screen);
        },
        [this] { return shell_ && !ui_.Modal() && !closed_; },
        [this](std::vector<std::string> paths, int row) {
          auto* dropped = new DroppedFiles{std::move(paths), row};
          if (!PostMessageW(window_, kDroppedFilesMessage, 0, reinterpret_cast<LPARAM>(dropped))) {
            delete dropped;
          }
        });
    if (FAILED(RegisterDragDrop(window_, dropTarget_))) {
      dropTarget_->Release();
      dropTarget_ = nullptr;
    }
  }
  return true;
}

void MainWindow::ShowStatus(const StatusBarInfo& info) {
  if (!statusBar_) return;
  const std::vector<std::string> fields = StatusFields(info);
  // Each field as wide as its text; the last (the Amiga path) takes the rest.
  std::vector<int> rights;
  HDC dc = GetDC(statusBar_);
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(statusBar_, WM_GETFONT, 0, 0));
  HGDIOBJ before = dc && font ? SelectObject(dc, font) : nullptr;
  int right = 0;
  for (size_t i = 0; i + 1 < fields.size(); ++i) {
    const std::wstring text = Widen(fields[i]);
    SIZE size{};
    if (dc) GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    right += size.cx + ScaleForDpi(kStatusPadding, dpi_);
    rights.push_back(right);
  }
  rights.push_back(-1);
  if (before) SelectObject(dc, before);
  if (dc) ReleaseDC(statusBar_, dc);
  SendMessageW(statusBar_, SB_SETPARTS, rights.size(), reinterpret_cast<LPARAM>(rights.data()));
  for (size_t i = 0; i < fields.size(); ++i) {
    SendMessageW(statusBar_, SB_SETTEXTW, i, reinterpret_cast<LPARAM>(Widen(fields[i]).c_str()));
  }
}

void MainWindow::ShowRowMenu(LPARAM screen) {
  POINT at{GET_X_LPARAM(screen), GET_Y_LPARAM(screen)};
  HWND list = rows_.listBox();
  if (at.x == -1 && at.y == -1) {
    // From the keyboard (Shift+F10, the menu key): at the focused row.
    RECT row{};
    const LRESULT caret = SendMessageW(list, LB_GETCARETINDEX, 0, 0);
    if (SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(caret),
                     reinterpret_cast<LPARAM>(&row)) == LB_ERR) {
      GetClientRect(list, &row);
    }
    at = {row.left + (row.bottom - row.top), row.bottom};
    ClientToScreen(list, &at);
  } else {
    // A right-click on a row outside the selection selects it alone, as a
    // left-click would; inside it, the selection stays for a receive of all.
    POINT inList = at;
    ScreenToClient(list, &inList);
    const int row = rows_.RowAt(inList);
    if (row >= 0 && SendMessageW(list, LB_GETSEL, static_cast<WPARAM>(row), 0) <= 0) {
      rows_.SelectOnly(row);
    }
  }
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  for (const MenuEntry& entry : RowMenu()) {
    std::string text = MnemonicText(entry.text, entry.mnemonic);
    const std::string keys = ShortcutOf(entry.id);
    if (!keys.empty()) {
      text += '\t';
      text += KeyName(keys);
    }
    AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(entry.id), Widen(text).c_str());
  }
  SetMenuDefaultItem(menu, static_cast<UINT>(kCommandOpen), FALSE);
  const int chosen = static_cast<int>(TrackPopupMenu(
      menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, window_, nullptr));
  DestroyMenu(menu);
  if (chosen != 0 && !shell_->DispatchCommand(chosen, kNotifyCommand)) Close();
}

void MainWindow::LimitSize(MINMAXINFO& limits) const {
  if (!window_ || !rows_.listBox() || IsIconic(window_)) return;
  // The four buttons up to the right edge of the last, the strip
  // and a few rows, then the status bar: the client area at least; the frame
  // and the menu as the window has them now.
  constexpr int kAnyHeight = 1000;
  const MainLayout at96 = LayoutMainWindow(0, kAnyHeight);
  const Rect& last = at96.buttons[3];
  const int width = ScaleForDpi(last.x + last.width, dpi_);
  const int strip = kAnyHeight - at96.listBox.height;
  RECT status{};
  if (statusBar_) GetWindowRect(statusBar_, &status);
  const int height = ScaleForDpi(kMinimumListHeight + strip, dpi_) + (status.bottom - status.top);
  RECT outer, client;
  GetWindowRect(window_, &outer);
  GetClientRect(window_, &client);
  limits.ptMinTrackSize.x = width + (outer.right - outer.left) - client.right;
  limits.ptMinTrackSize.y = height + (outer.bottom - outer.top) - client.bottom;
}

void MainWindow::DropFiles(HDROP drop) {
  const std::vector<std::string> paths = DroppedPaths(drop);
  POINT at{};
  const bool inClient = DragQueryPoint(drop, &at) != FALSE;
  DragFinish(drop);
  // Each is sent as Send "File..." would: into the folder row it was dropped
  // on, or into the Amiga directory shown.
  if (shell_ && !paths.empty()) shell_->SendDroppedFiles(paths, inClient ? DropRowAt(at) : -1);
}

int MainWindow::DropRowAt(POINT client) const {
  HWND list = rows_.listBox();
  POINT inList = client;
  MapWindowPoints(window_, list, &inList, 1);
  RECT listClient;
  GetClientRect(list, &listClient);
  if (!PtInRect(&listClient, inList)) return -1;
  const int row = rows_.RowAt(inList);
  return shell_ && shell_->IsDropTarget(row) ? row : -1;
}

void MainWindow::Layout() {
  if (!rows_.listBox()) return;
  RECT client;
  GetClientRect(window_, &client);
  // The status bar puts itself along the bottom edge; the layout takes the
  // client area above it.
  int statusHeight = 0;
  if (statusBar_) {
    SendMessageW(statusBar_, WM_SIZE, 0, 0);
    RECT status;
    GetWindowRect(statusBar_, &status);
    statusHeight = status.bottom - status.top;
  }
  const MainLayout layout = ScaledLayout(client.right, client.bottom - statusHeight, dpi_);
  const Rect& list = layout.listBox;
  MoveWindow(rows_.listBox(), list.x, list.y, list.width, list.height, TRUE);
  for (int i = 0; i < 4; ++i) {
    const Rect& at = layout.buttons[i];
    if (buttons_[i]) MoveWindow(buttons_[i], at.x, at.y, at.width, at.height, TRUE);
  }
}

void MainWindow::ApplyFont() {
  // The old font goes only once no control uses it any more.
  auto next = std::make_unique<DialogFont>(dpi_);
  HFONT font =
      next->handle() ? next->handle() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  const WPARAM handle = reinterpret_cast<WPARAM>(font);
  if (rows_.listBox()) SendMessageW(rows_.listBox(), WM_SETFONT, handle, TRUE);
  for (HWND button : buttons_) {
    if (button) SendMessageW(button, WM_SETFONT, handle, TRUE);
  }
  if (statusBar_) SendMessageW(statusBar_, WM_SETFONT, handle, TRUE);
  font_ = std::move(next);
  // The fields' widths follow the font.
  if (shell_) ShowStatus(shell_->StatusBar());
}

// Moved to a monitor of another DPI, or the DPI changed: the size Windows
// suggests, the font and the layout at the new DPI.
void MainWindow::OnDpiChanged(UINT dpi, const RECT& suggested) {
  dpi_ = dpi;
  ApplyFont();
  SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  Layout();
}

bool MainWindow::HandleKey(MSG& message) {
  if (!window_ || closed_ || ui_.Modal()) return false;
  if (message.hwnd != window_ && !IsChild(window_, message.hwnd)) return false;
  if (accelerators_ && TranslateAcceleratorW(window_, accelerators_, &message)) return true;
  if (message.message == WM_KEYDOWN && message.wParam == VK_TAB) {
    MoveFocus(GetKeyState(VK_SHIFT) < 0);
    return true;
  }
  if (message.message == WM_SYSCHAR) {
    const wint_t typed = std::towupper(static_cast<wint_t>(message.wParam));
    const std::vector<ButtonSpec>& specs = MainButtons();
    for (size_t i = 0; i < specs.size() && i < 4; ++i) {
      const int at = specs[i].mnemonic;
      if (at < 0 || at >= static_cast<int>(specs[i].text.size())) continue;
      const auto key = static_cast<unsigned char>(specs[i].text[static_cast<size_t>(at)]);
      if (buttons_[i] && typed == std::towupper(key)) {
        SetFocus(buttons_[i]);
        SendMessageW(buttons_[i], BM_CLICK, 0, 0);
        return true;
      }
    }
  }
  return false;
}

void MainWindow::MoveFocus(bool backwards) {
  HWND focus = GetFocus();
  if (!focus || !IsChild(window_, focus)) focus = nullptr;
  HWND next = GetNextDlgTabItem(window_, focus, backwards ? TRUE : FALSE);
  if (next) SetFocus(next);
  // From now on the focus and the access keys are shown.
  SendMessageW(window_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL),
               0);
}

void MainWindow::OnAccelerator(int identifier) {
  if (!shell_) return;
  if (identifier == IDA_OPEN_SELECTED) {
    HWND focus = GetFocus();
    for (HWND button : buttons_) {
      if (button && focus == button) {
        SendMessageW(button, BM_CLICK, 0, 0);
        return;
      }
    }
    // Opens the selected entry, or receives it when it is a file; with none
    // selected there is nothing to open.
    if (rows_.Selected() < 0) return;
    if (!shell_->DispatchCommand(kCommandOpen, kNotifyCommand)) Close();
    return;
  }
  if (!shell_->DispatchCommand(identifier, kNotifyCommand)) Close();
}

void MainWindow::Close() {
  if (closed_) return;
  closed_ = true;
  if (shell_) shell_->Shutdown();
  PostQuitMessage(0);
}

}  // namespace mivo::win32gui
