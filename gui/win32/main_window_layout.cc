// The main window's geometry: the controls laid out at the window's DPI, the
// smallest size it may take, the dialog font, and the status bar's fields
// sized to their texts.
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <memory>
#include <vector>

#include "app/display_text.h"
#include "files/win32/wide_text.h"
#include "gui/win32/main_window.h"

namespace mivo::win32gui {
namespace {

using win32::Widen;

// The list keeps at least this height (pixels at 96 DPI) when the window is
// made as small as it goes: a few rows above the buttons.
constexpr int kMinimumListHeight = 64;
// Room around a status field's text (pixels at 96 DPI).
constexpr int kStatusPadding = 16;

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

}  // namespace mivo::win32gui
