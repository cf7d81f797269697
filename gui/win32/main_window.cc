// The main window's creation and its window procedure, which hands each
// message to its handler: the geometry in main_window_layout.cc, the list's
// row menu and drops in main_window_rows.cc, the keys and the menu in
// main_window_keys.cc.
#include "gui/win32/main_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <iostream>
#include <vector>

#include "app/app_texts.h"
#include "files/win32/wide_text.h"
#include "gui/win32/resource_ids.h"

namespace mivo::win32gui {
namespace {

using win32::Widen;

// The created controls start here and are moved by the layout at once.
constexpr int kStartX = 20;
constexpr int kStartY = 20;

std::wstring WideClass() { return Widen(mivo::texts::kMainWindowClass); }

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
    case kDroppedFilesMessage:
      OnDroppedFiles(second);
      return 0;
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
  // Dragged from Explorer: the folder row under the pointer lights up.
  StartDragAndDrop();
  return true;
}

void MainWindow::Close() {
  if (closed_) return;
  closed_ = true;
  if (shell_) shell_->Shutdown();
  PostQuitMessage(0);
}

}  // namespace mivo::win32gui
