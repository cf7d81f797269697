#include "gui/win32/main_window.h"

#include <shellapi.h>

#include <iostream>
#include <vector>

#include "app/app_texts.h"
#include "gui/win32/resource_ids.h"
#include "files/win32/wide_text.h"

namespace mivo::win32gui {
namespace {

using win32::Widen;

// The created controls start here and are moved by the layout at once.
constexpr int kStartX = 20;
constexpr int kStartY = 20;

std::wstring WideClass() { return Widen(texts::kMainWindowClass); }

}  // namespace

MainWindow::MainWindow(HINSTANCE instance, const PortOptions& options)
    : instance_(instance), options_(options), ui_(instance) {}

MainWindow::~MainWindow() {
  shell_.reset();
  state_.context.port = nullptr;
  state_.portHandle.reset();
  if (window_) DestroyWindow(window_);
}

bool MainWindow::RegisterWindowClass(HINSTANCE instance) {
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
  window_ = CreateWindowExW(0, WideClass().c_str(), Widen(texts::kMainWindowFirstText).c_str(),
                            WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                            texts::kMainWindowWidth, texts::kMainWindowHeight, nullptr, menu,
                            instance_, this);
  if (!window_) return false;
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
      if (ui_.Modal()) return 0;  // commands run one at a time
      if (shell_ && !shell_->DispatchCommand(LOWORD(first), HIWORD(first))) {
        Close();  // Exit: the shutdown has run
        return 0;
      }
      return DefWindowProcW(window_, message, first, second);
    case WM_LBUTTONDBLCLK:
      if (shell_ && !ui_.Modal()) shell_->DoubleClickStrip();
      return 0;
    case WM_DROPFILES:
      if (ui_.Modal()) {
        DragFinish(reinterpret_cast<HDROP>(first));
        return 0;
      }
      DropFiles(reinterpret_cast<HDROP>(first));
      return 0;
    case WM_INITMENUPOPUP:
      ShowCheckMarks();
      return 0;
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
  SetWindowTextW(window_, Widen(texts::kMainWindowTitle).c_str());
  ui_.SetMainWindow(window_);
  opening_ = OpenProgramPort(state_, options_, &demo_);
  if (!opening_.opened && !opening_.scanned) {
    startFailure_ = StartupFailureText(opening_);
    return false;
  }
  HWND list = CreateWindowExW(0, L"listBox", L"Viewer",
                              WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY,
                              kStartX, kStartY, 100, 100, window_,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListBoxId)),
                              instance_, nullptr);
  rows_.Attach(list);
  const std::vector<ButtonSpec>& buttons = MainButtons();
  for (size_t i = 0; i < buttons.size() && i < 4; ++i) {
    buttons_[i] = CreateWindowExW(0, L"button", Widen(buttons[i].text).c_str(),
                                  WS_CHILD | WS_VISIBLE | WS_BORDER, kStartX, kStartY, 80, 20,
                                  window_,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(buttons[i].id)),
                                  instance_, nullptr);
  }
  state_.context.statusList = &rows_;
  LoadContext(state_);
  Layout();
  shell_ = std::make_unique<Shell>(state_, ui_);
  DragAcceptFiles(window_, TRUE);
  return true;
}

void MainWindow::DropFiles(HDROP drop) {
  std::vector<std::string> paths;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
    path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
    paths.push_back(win32::Narrow(path));
  }
  DragFinish(drop);
  // Each is sent to the Amiga directory shown, as Send "File..." would.
  if (shell_ && !paths.empty()) shell_->SendDroppedFiles(paths);
}

void MainWindow::Layout() {
  if (!rows_.listBox()) return;
  RECT client;
  GetClientRect(window_, &client);
  const MainLayout layout = LayoutMainWindow(client.right, client.bottom);
  const Rect& list = layout.listBox;
  MoveWindow(rows_.listBox(), list.x, list.y, list.width, list.height, TRUE);
  for (int i = 0; i < 4; ++i) {
    const Rect& at = layout.buttons[i];
    if (buttons_[i]) MoveWindow(buttons_[i], at.x, at.y, at.width, at.height, TRUE);
  }
}

void MainWindow::Close() {
  if (closed_) return;
  closed_ = true;
  if (shell_) shell_->Shutdown();
  PostQuitMessage(0);
}

}  // namespace mivo::win32gui
