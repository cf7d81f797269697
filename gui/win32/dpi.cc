/*
 * Converts the main window's 96-DPI measures and the system's message font to the DPI in force for
 * a window. The per-window calls are looked up in user32.dll at run time, so the program loads
 * without them; the screen's DPI stands in when they are absent or fail. Nothing here watches for
 * changes: the caller passes the DPI in, and asks for a new layout and a new font when it differs.
 */
#include "gui/win32/dpi.h"

#include <algorithm>

namespace mivo::win32gui {
namespace {

// Windows 10's per-window DPI calls, where the system has them.
struct DpiCalls {
  UINT(WINAPI* getDpiForWindow)(HWND) = nullptr;
  BOOL(WINAPI* systemParametersInfoForDpi)(UINT, UINT, PVOID, UINT, UINT) = nullptr;
};

template <typename Function>
void Load(HMODULE module, const char* name, Function& function) {
  // GetProcAddress gives null for a name the system lacks, so the pointer itself tells the callers
  // whether the call exists.
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

const DpiCalls& Calls() {
  static const DpiCalls calls = [] {
    DpiCalls found;
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32) {
      Load(user32, "GetDpiForWindow", found.getDpiForWindow);
      Load(user32, "SystemParametersInfoForDpi", found.systemParametersInfoForDpi);
    }
    return found;
  }();
  return calls;
}

UINT ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
}

}  // namespace

UINT WindowDpi(HWND window) {
  if (Calls().getDpiForWindow && window) {
    const UINT dpi = Calls().getDpiForWindow(window);
    // Zero means the window was not valid; the screen's DPI is used then.
    if (dpi > 0) return dpi;
  }
  return ScreenDpi();
}

int ScaleForDpi(int value, UINT dpi) {
  return MulDiv(value, static_cast<int>(dpi), static_cast<int>(kDefaultDpi));
}

MainLayout ScaledLayout(int width, int height, UINT dpi) {
  if (dpi == kDefaultDpi) return LayoutMainWindow(width, height);
  const int logicalWidth = MulDiv(width, kDefaultDpi, static_cast<int>(dpi));
  const int logicalHeight = MulDiv(height, kDefaultDpi, static_cast<int>(dpi));
  const MainLayout at96 = LayoutMainWindow(logicalWidth, logicalHeight);
  // Edges are scaled, not sizes, so that rounding never pushes a control past
  // the next one or the client's edge. Vertically they keep their distance
  // from the bottom edge.
  auto fromBottom = [&](int y) { return height - ScaleForDpi(logicalHeight - y, dpi); };
  MainLayout scaled;
  scaled.listBox = {0, 0, std::max(width, 0),
                    std::max(fromBottom(at96.listBox.y + at96.listBox.height), 0)};
  for (int i = 0; i < 4; ++i) {
    const Rect& button = at96.buttons[i];
    // At 120 DPI a button at x 10, 10 wide, gets left 13 (12.5 rounded up) and right 25, so it is
    // 12 wide. Scaling the width by itself would give 13 and overlap a neighbour starting at 20,
    // which scales to 25.
    const int left = ScaleForDpi(button.x, dpi);
    const int top = fromBottom(button.y);
    scaled.buttons[i] = {left, top, ScaleForDpi(button.x + button.width, dpi) - left,
                         fromBottom(button.y + button.height) - top};
  }
  return scaled;
}

DialogFont::DialogFont(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  bool found = false;
  if (Calls().systemParametersInfoForDpi) {
    found = Calls().systemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0,
                                               dpi) != 0;
  }
  if (!found && SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    // The system's metrics are at the screen's DPI.
    metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi),
                                            static_cast<int>(ScreenDpi()));
    found = true;
  }
  // Without metrics handle() stays null, and the caller has to choose another font.
  font_ = found ? CreateFontIndirectW(&metrics.lfMessageFont) : nullptr;
}

DialogFont::~DialogFont() {
  if (font_) DeleteObject(font_);
}

}  // namespace mivo::win32gui
