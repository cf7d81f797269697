// The main window's keyboard and menu: the accelerators (F5, Backspace,
// Enter, Ctrl+R, Ctrl+S, Ctrl+Q), Tab through the controls, Alt and a
// button's underlined letter, and the menu's check marks.
#include <cwctype>
#include <vector>

#include "gui/win32/main_window.h"
#include "gui/win32/resource_ids.h"

namespace mivo::win32gui {

static_assert(IDA_OPEN_SELECTED == kCommandOpen, "Enter runs the shell's Open");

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

}  // namespace mivo::win32gui
