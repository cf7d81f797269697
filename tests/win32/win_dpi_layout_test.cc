// The main window as a per-monitor DPI aware program (this test program
// carries mivo-win.exe's manifest) at the DPI Wine's display is set to:
// wine_dpi_layout.sh runs it at 96, 120, 144 and 192 DPI and names the DPI in
// MIVO_EXPECTED_DPI. Nothing may be clipped, and the layout is the shell's,
// scaled.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/app_texts.h"
#include "gui/win32/dpi.h"
#include "tests/win32/demo_window.h"

namespace mivo {
namespace {

using win32gui::ScaleForDpi;

UINT ExpectedDpi() {
  const char* text = std::getenv("MIVO_EXPECTED_DPI");
  return text ? static_cast<UINT>(std::atoi(text)) : 0;
}

RECT ChildRect(HWND parent, HWND child) {
  RECT rect;
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

std::wstring PlainText(HWND control) {
  wchar_t text[64] = {};
  GetWindowTextW(control, text, 64);
  std::wstring plain;
  for (const wchar_t* c = text; *c; ++c) {
    if (*c != L'&') plain += *c;
  }
  return plain;
}

// The size of `text` in the control's own font.
SIZE TextSize(HWND control, const std::wstring& text) {
  HDC dc = GetDC(control);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  HGDIOBJ before = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, before);
  ReleaseDC(control, dc);
  return size;
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

bool Overlap(const RECT& a, const RECT& b) {
  RECT both;
  return IntersectRect(&both, &a, &b) != 0;
}

class DpiWindow : public testing::DemoWindow {
 protected:
  void SetUp() override {
    ASSERT_NE(ExpectedDpi(), 0u) << "run by wine_dpi_layout.sh, which sets MIVO_EXPECTED_DPI";
    DemoWindow::SetUp();
    dpi_ = window_->dpi();
  }
  int Scaled(int value) const { return ScaleForDpi(value, dpi_); }
  void SetClientSize(int width, int height) {
    HWND window = window_->window();
    RECT outer, client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    SetWindowPos(window, nullptr, 0, 0, width + (outer.right - outer.left) - client.right,
                 height + (outer.bottom - outer.top) - client.bottom, SWP_NOMOVE | SWP_NOZORDER);
  }
  // Every control whole inside the client area above the status bar, none
  // over another, every button's text inside its face, the list at least a
  // few rows high, the status bar's text inside it.
  void ExpectNothingClipped(const std::string& where) {
    HWND window = window_->window();
    RECT client;
    GetClientRect(window, &client);
    const RECT status = ChildRect(window, window_->statusBar());
    EXPECT_EQ(status.left, 0) << where;
    EXPECT_EQ(status.right, client.right) << where;
    EXPECT_EQ(status.bottom, client.bottom) << where;
    EXPECT_GE(status.bottom - status.top, TextSize(window_->statusBar(), L"COM1 Ag").cy) << where;
    client.bottom = status.top;
    const RECT list = ChildRect(window, window_->listBox());
    EXPECT_TRUE(Inside(list, client)) << where;
    const int rowHeight =
        static_cast<int>(SendMessageW(window_->listBox(), LB_GETITEMHEIGHT, 0, 0));
    const SIZE rowText = TextSize(window_->listBox(), L"DH0:Ag");
    EXPECT_GE(rowHeight, rowText.cy) << where << ": the list's rows are lower than their text";
    EXPECT_GE(list.bottom - list.top, 4 * rowHeight) << where;
    for (int i = 0; i < 4; ++i) {
      HWND button = window_->button(i);
      const RECT at = ChildRect(window, button);
      EXPECT_TRUE(Inside(at, client)) << where << ": button " << i;
      EXPECT_FALSE(Overlap(at, list)) << where << ": button " << i;
      for (int j = i + 1; j < 4; ++j) {
        EXPECT_FALSE(Overlap(at, ChildRect(window, window_->button(j)))) << where << i << j;
      }
      // The face inside the button's border and its edge: 3 pixels at 96 DPI.
      const SIZE text = TextSize(button, PlainText(button));
      const int margin = 2 * Scaled(3);
      EXPECT_LE(text.cx + margin, at.right - at.left) << where << ": button " << i << " text";
      EXPECT_LE(text.cy + margin, at.bottom - at.top) << where << ": button " << i << " text";
    }
  }

  UINT dpi_ = 0;
};

TEST_F(DpiWindow, RunsAtTheDisplaysDpiWithItsOuterSizeScaled) {
  EXPECT_EQ(dpi_, ExpectedDpi());
  RECT outer;
  GetWindowRect(window_->window(), &outer);
  EXPECT_EQ(outer.right - outer.left, Scaled(texts::kMainWindowWidth));
  EXPECT_EQ(outer.bottom - outer.top, Scaled(texts::kMainWindowHeight));
  ExpectNothingClipped("as opened");
}

TEST_F(DpiWindow, TheLayoutIsTheShellsScaledAndNothingIsClipped) {
  // 400 by 254 above the status bar at 96 DPI: the list box 400 by 226, the
  // buttons 90 by 20 at y 229 and x 10, 110, 210, 310; at another DPI the
  // same in its pixels.
  SetClientSize(Scaled(400), Scaled(254) + StatusHeight());
  RECT client;
  GetClientRect(window_->window(), &client);
  ASSERT_EQ(client.right, Scaled(400));
  ASSERT_EQ(client.bottom, Scaled(254) + StatusHeight());
  client.bottom -= StatusHeight();
  const RECT list = ChildRect(window_->window(), window_->listBox());
  EXPECT_EQ(list.left, 0);
  EXPECT_EQ(list.top, 0);
  EXPECT_EQ(list.right, client.right);
  EXPECT_EQ(list.bottom, client.bottom - Scaled(28));
  // The edges scaled: a button 90 by 20 pixels at 96 DPI, 25 above the
  // bottom edge, takes from x to x + 90 and from 25 to 5 above the bottom.
  for (int i = 0; i < 4; ++i) {
    const RECT button = ChildRect(window_->window(), window_->button(i));
    EXPECT_EQ(button.left, Scaled(10 + 100 * i)) << i;
    EXPECT_EQ(button.right, Scaled(100 + 100 * i)) << i;
    EXPECT_EQ(button.top, client.bottom - Scaled(25)) << i;
    EXPECT_EQ(button.bottom, client.bottom - Scaled(5)) << i;
  }
  if (dpi_ == 96) {
    EXPECT_EQ(list.bottom, 226);
    const RECT last = ChildRect(window_->window(), window_->button(3));
    EXPECT_EQ(last.left, 310);
    EXPECT_EQ(last.top, 229);
    EXPECT_EQ(last.right - last.left, 90);
    EXPECT_EQ(last.bottom - last.top, 20);
  }
  ExpectNothingClipped("400 by 254 at 96 DPI");
  SetClientSize(Scaled(640), Scaled(480));
  ExpectNothingClipped("640 by 480 at 96 DPI");
  // As small as the window goes.
  SetClientSize(1, 1);
  ExpectNothingClipped("the smallest size");
}

}  // namespace
}  // namespace mivo
