// The real Win32 main window under Wine (on a virtual X display): the layout
// of its controls, menu 101 against the shell's menu, and a listing from the
// simulated Amiga through the window's own dispatch.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/app_texts.h"
#include "files/local_file.h"
#include "files/win32/wide_text.h"
#include "gui/win32/main_window.h"
#include "shell/shell.h"
#include "tests/win32/demo_window.h"
#include "tests/win32/wine_rig.h"

namespace mivo {
namespace {

RECT ChildRect(HWND parent, HWND child) {
  RECT rect;
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// Serves the window's messages for `ms`.
void Pump(DWORD ms) {
  const DWORD start = GetTickCount();
  MSG message;
  while (GetTickCount() - start < ms) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(5);
  }
}

// Drops the file `path` onto `window` as the shell hands a drop over:
// DROPFILES and the wide names. Returns once the window has handled it.
bool DropFile(HWND window, const std::string& path) {
  const std::wstring wide = win32::Widen(path);
  const size_t bytes = sizeof(DROPFILES) + (wide.size() + 2) * sizeof(wchar_t);
  HGLOBAL drop = GlobalAlloc(GHND, bytes);
  if (!drop) return false;
  auto* files = static_cast<DROPFILES*>(GlobalLock(drop));
  files->pFiles = sizeof(DROPFILES);
  files->fWide = TRUE;
  wide.copy(reinterpret_cast<wchar_t*>(files + 1), wide.size());
  GlobalUnlock(drop);
  SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  return true;
}

class Win32MainWindow : public testing::DemoWindow {
 protected:
  // Resizes the window so that its client area is width x height.
  void SetClientSize(int width, int height) {
    HWND window = window_->window();
    for (int attempt = 0; attempt < 4; ++attempt) {
      RECT outer, client;
      GetWindowRect(window, &outer);
      GetClientRect(window, &client);
      const int extraWidth = (outer.right - outer.left) - client.right;
      const int extraHeight = (outer.bottom - outer.top) - client.bottom;
      SetWindowPos(window, nullptr, 0, 0, width + extraWidth, height + extraHeight,
                   SWP_NOMOVE | SWP_NOZORDER);
      Pump(20);
      GetClientRect(window, &client);
      if (client.right == width && client.bottom == height) return;
    }
  }
};

TEST_F(Win32MainWindow, ClassTitleAndOuterSize) {
  HWND window = window_->window();
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  EXPECT_EQ(win32::Narrow(name), texts::kMainWindowClass);
  EXPECT_EQ(testing::WindowText(window), texts::kMainWindowTitle);
  RECT outer;
  GetWindowRect(window, &outer);
  EXPECT_EQ(outer.right - outer.left, texts::kMainWindowWidth);
  EXPECT_EQ(outer.bottom - outer.top, texts::kMainWindowHeight);
  EXPECT_TRUE(GetClassLongPtrW(window, GCL_STYLE) & CS_DBLCLKS);
}

TEST_F(Win32MainWindow, AClientAreaOf400By254PutsTheButtonsAt229) {
  SetClientSize(400, 254);
  RECT client;
  GetClientRect(window_->window(), &client);
  ASSERT_EQ(client.right, 400);
  ASSERT_EQ(client.bottom, 254);

  const RECT list = ChildRect(window_->window(), window_->listBox());
  EXPECT_EQ(list.left, 0);
  EXPECT_EQ(list.top, 0);
  EXPECT_EQ(list.right - list.left, 400);
  EXPECT_EQ(list.bottom - list.top, 226);
  const int xs[4] = {10, 110, 210, 310};
  for (int i = 0; i < 4; ++i) {
    const RECT button = ChildRect(window_->window(), window_->button(i));
    EXPECT_EQ(button.left, xs[i]) << i;
    EXPECT_EQ(button.top, 229) << i;
    EXPECT_EQ(button.right - button.left, 90) << i;
    EXPECT_EQ(button.bottom - button.top, 20) << i;
  }
}

TEST_F(Win32MainWindow, TheButtonsKeepTheirPlacesFromTheLeftAfterAResize) {
  for (const auto& [width, height] : {std::pair{600, 400}, std::pair{300, 200}}) {
    SetClientSize(width, height);
    RECT client;
    GetClientRect(window_->window(), &client);
    for (int i = 0; i < 4; ++i) {
      const RECT button = ChildRect(window_->window(), window_->button(i));
      EXPECT_EQ(button.left, 10 + 100 * i) << width;
      EXPECT_EQ(button.top, client.bottom - 25) << width;
    }
    // The list box keeps whole rows (no LBS_NOINTEGRALHEIGHT): the system
    // trims the layout's height down to a multiple of the row height.
    const RECT list = ChildRect(window_->window(), window_->listBox());
    const int rowHeight =
        static_cast<int>(SendMessageW(window_->listBox(), LB_GETITEMHEIGHT, 0, 0));
    EXPECT_EQ(list.right - list.left, client.right) << width;
    EXPECT_LE(list.bottom - list.top, client.bottom - 28) << width;
    EXPECT_GT(list.bottom - list.top, client.bottom - 28 - rowHeight) << width;
  }
}

TEST_F(Win32MainWindow, TheButtonsCarryTheirTextsAndIdentifiers) {
  const std::vector<ButtonSpec>& buttons = MainButtons();
  ASSERT_EQ(buttons.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(testing::WindowText(window_->button(i)), buttons[i].text);
    EXPECT_EQ(GetDlgCtrlID(window_->button(i)), buttons[i].id);
  }
  EXPECT_EQ(GetDlgCtrlID(window_->listBox()), kListBoxId);
}

TEST_F(Win32MainWindow, Menu101IsTheShellsMenu) {
  HMENU bar = GetMenu(window_->window());
  ASSERT_NE(bar, nullptr);
  const std::vector<MenuPopup>& popups = MainMenu();
  ASSERT_EQ(GetMenuItemCount(bar), static_cast<int>(popups.size()));
  for (size_t p = 0; p < popups.size(); ++p) {
    wchar_t text[64] = {};
    GetMenuStringW(bar, static_cast<UINT>(p), text, 64, MF_BYPOSITION);
    EXPECT_EQ(win32::Narrow(text), popups[p].text);
    HMENU popup = GetSubMenu(bar, static_cast<int>(p));
    ASSERT_NE(popup, nullptr) << popups[p].text;
    const auto& entries = popups[p].entries;
    ASSERT_EQ(GetMenuItemCount(popup), static_cast<int>(entries.size())) << popups[p].text;
    for (size_t e = 0; e < entries.size(); ++e) {
      const UINT state = GetMenuState(popup, static_cast<UINT>(e), MF_BYPOSITION);
      if (entries[e].separator) {
        EXPECT_TRUE(state & MF_SEPARATOR) << popups[p].text << " " << e;
        continue;
      }
      EXPECT_FALSE(state & (MF_GRAYED | MF_DISABLED | MF_CHECKED)) << entries[e].text;
      EXPECT_EQ(static_cast<int>(GetMenuItemID(popup, static_cast<int>(e))), entries[e].id)
          << entries[e].text;
      wchar_t item[64] = {};
      GetMenuStringW(popup, static_cast<UINT>(e), item, 64, MF_BYPOSITION);
      EXPECT_EQ(win32::Narrow(item), entries[e].text);
    }
  }
}

TEST_F(Win32MainWindow, DriveListsTheVolumesOfTheSimulatedAmiga) {
  // The listing runs on the worker behind the busy wait; its rows reach the
  // list box through the window's own message loop.
  Command(kCommandDrive);
  HWND list = window_->listBox();
  std::vector<std::string> rows;
  const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    wchar_t text[128] = {};
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    rows.push_back(win32::Narrow(text));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"DF0:", "DH0:", "RAM:"}));
  EXPECT_TRUE(IsWindowEnabled(window_->window())) << "the busy wait gives the window back";
}

TEST_F(Win32MainWindow, AFileDroppedOnTheWindowGoesToTheAmigaDirectoryShown) {
  testing::WideTempDir dir;
  const std::string path = dir.File("dropped.txt");
  {
    auto file = LocalFile::CreateAnew(path);
    ASSERT_NE(file, nullptr);
    const uint8_t text[] = "sent by a drop\n";
    ASSERT_EQ(file->Write(text, sizeof text - 1), sizeof text - 1);
  }
  Command(kCommandDrive);
  window_->state().remotePath = "RAM:";

  ASSERT_TRUE(DropFile(window_->window(), path));

  Command(kCommandUpdate);  // lists RAM: again
  std::vector<std::string> rows;
  const int count = static_cast<int>(SendMessageW(window_->listBox(), LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    wchar_t text[128] = {};
    SendMessageW(window_->listBox(), LB_GETTEXT, static_cast<WPARAM>(i),
                 reinterpret_cast<LPARAM>(text));
    rows.push_back(win32::Narrow(text));
  }
  EXPECT_NE(std::find(rows.begin(), rows.end(), "dropped.txt [FILE]"), rows.end())
      << ::testing::PrintToString(rows);
}

// The main window closed while a transfer runs behind its progress dialog:
// the job is cancelled, its end awaited with the worker's rows served, the
// port closed, and the program told to end.
HWND closedWindow = nullptr;
bool closedDuringTheJob = false;

void CALLBACK CloseOnceTheDialogShows(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND popup = GetLastActivePopup(closedWindow);
  if (popup == closedWindow || !IsWindowVisible(popup)) return;
  KillTimer(nullptr, timer);
  closedDuringTheJob = true;
  PostMessageW(closedWindow, WM_CLOSE, 0, 0);  // as the window manager's close does
}

TEST_F(Win32MainWindow, ClosingTheWindowDuringATransferCancelsItAndEnds) {
  testing::WideTempDir dir;
  const std::string path = dir.File("big.bin");
  {
    auto file = LocalFile::CreateAnew(path);
    ASSERT_NE(file, nullptr);
    const std::vector<uint8_t> piece(1 << 20, 0x5A);
    for (int i = 0; i < 32; ++i) ASSERT_EQ(file->Write(piece.data(), piece.size()), piece.size());
  }
  Command(kCommandDrive);
  window_->state().remotePath = "RAM:";
  closedWindow = window_->window();
  closedDuringTheJob = false;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, CloseOnceTheDialogShows);
  ASSERT_NE(timer, 0u);

  ASSERT_TRUE(DropFile(window_->window(), path));
  KillTimer(nullptr, timer);

  ASSERT_TRUE(closedDuringTheJob) << "the transfer ended before the close came";
  EXPECT_EQ(window_->state().portHandle, nullptr) << "the port is closed once the job has ended";
  EXPECT_EQ(GetLastActivePopup(window_->window()), window_->window()) << "no dialog left";
  MSG quit;
  EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

}  // namespace
}  // namespace mivo
