// The main window's list as a user handles it: the context menu of a row and
// files dropped onto the window, through OLE from Explorer (the folder row
// under the pointer lights up) or as WM_DROPFILES.
#include <windows.h>
// after windows.h
#include <windowsx.h>

#include <memory>
#include <string>
#include <vector>

#include "files/win32/wide_text.h"
#include "gui/win32/main_window.h"
#include "gui/win32/win_texts.h"

namespace mivo::win32gui {
namespace {

using win32::Widen;

// Files dropped through OLE, sent once the drop has returned: the lParam of
// kDroppedFilesMessage, which its handler takes over.
struct DroppedFiles {
  std::vector<std::string> paths;
  int row = -1;
};

// A shortcut as Windows names its keys: "Enter" for the shell's "Return".
std::string KeyName(const std::string& keys) {
  return keys == win32gui::texts::kReturnKey ? win32gui::texts::kEnterKey : keys;
}

}  // namespace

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

void MainWindow::StartDragAndDrop() {
  DragAcceptFiles(window_, TRUE);
  oleStarted_ = SUCCEEDED(OleInitialize(nullptr));
  if (!oleStarted_) return;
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

void MainWindow::OnDroppedFiles(LPARAM files) {
  const std::unique_ptr<DroppedFiles> dropped(reinterpret_cast<DroppedFiles*>(files));
  if (shell_ && !ui_.Modal() && !closed_) shell_->SendDroppedFiles(dropped->paths, dropped->row);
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

}  // namespace mivo::win32gui
