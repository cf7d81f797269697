// The main window at the DPI of its monitor: the layout of the shell (pixels
// at 96 DPI) scaled, and the dialog font at that DPI. Windows before 10 have
// no per-window DPI; there the screen's DPI stands for it.
#pragma once

#include <windows.h>

#include "shell/menu.h"

namespace mivo::win32gui {

inline constexpr UINT kDefaultDpi = 96;

// The DPI of the monitor the window is on, as the window sees it.
UINT WindowDpi(HWND window);

// `value` pixels at 96 DPI, at `dpi`.
int ScaleForDpi(int value, UINT dpi);

// The shell's layout for a client area of width x height pixels at `dpi`:
// the list box fills the width above the strip, the buttons keep their
// places from the left and bottom edges, all measures scaled; at 96 DPI the
// shell's layout itself.
MainLayout ScaledLayout(int width, int height, UINT dpi);

// The font of dialogs and message boxes (the system's message font) at `dpi`,
// for the controls of the main window. Owns the font.
class DialogFont {
 public:
  explicit DialogFont(UINT dpi);
  ~DialogFont();
  DialogFont(const DialogFont&) = delete;
  DialogFont& operator=(const DialogFont&) = delete;
  HFONT handle() const { return font_; }

 private:
  HFONT font_ = nullptr;
};

}  // namespace mivo::win32gui
