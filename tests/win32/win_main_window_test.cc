// The real Win32 main window under Wine (on a virtual X display): the layout
// of its controls and status bar, menu 101 and the keys against the shell's,
// listings, receives and drops on simulated Amigas through the window's own
// dispatch, the row menu, the progress dialog and the busy wait.
#include <windows.h>
#include <gtest/gtest.h>
#include <shlobj.h>
// after windows.h
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/app_texts.h"
#include "app/navigation_texts.h"
#include "files/local_file.h"
#include "files/win32/wide_text.h"
#include "gui/win32/main_window.h"
#include "gui/win32/resource_ids.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"
#include "sim/in_process_amiga.h"
#include "tests/win32/demo_window.h"
#include "tests/win32/wine_rig.h"

namespace mivo {
namespace {

// The rectangle is treated as two POINTs, so MapWindowPoints moves both corners at once from
// screen coordinates (the null window) to the parent's client area. Results can therefore be
// compared directly with GetClientRect of the parent, whose left and top are zero.
RECT ChildRect(HWND parent, HWND child) {
  RECT rect;
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// Serves the window's messages for `ms`.
void Pump(DWORD ms) {
  // The elapsed time is an unsigned difference, so the loop still ends on time when the tick count
  // wraps to zero between start and now.
  const DWORD start = GetTickCount();
  MSG message;
  while (GetTickCount() - start < ms) {
    // The queue is emptied before the clock is looked at again, so a handler that takes long can
    // stretch the call beyond `ms`. Timer callbacks set without a window run from this
    // DispatchMessageW too.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(5);
  }
}

// A point of the list below its rows, in the main window's client
// coordinates: a drop there goes into the directory shown.
POINT BelowTheRows(win32gui::MainWindow& window) {
  RECT list;
  GetClientRect(window.listBox(), &list);
  // Five pixels in from the bottom left corner is below the rows only while they leave the end of
  // the list free. The tests that use this show three volumes; a fixture with many rows would turn
  // the point into a drop on a row.
  POINT at{list.left + 5, list.bottom - 5};
  MapWindowPoints(window.listBox(), window.window(), &at, 1);
  return at;
}

// The file `path` as the shell hands a drop over: DROPFILES and the wide
// names, the drop point `at` in client coordinates.
HGLOBAL DropHandle(const std::string& path, POINT at) {
  const std::wstring wide = win32::Widen(path);
  // The two extra characters are the terminators: one ends the name, the second ends the list of
  // names. GHND fills the block with zeros, so the copy below writes neither of them itself.
  const size_t bytes = sizeof(DROPFILES) + (wide.size() + 2) * sizeof(wchar_t);
  HGLOBAL drop = GlobalAlloc(GHND, bytes);
  if (!drop) return nullptr;
  auto* files = static_cast<DROPFILES*>(GlobalLock(drop));
  // pFiles is an offset from the start of the structure, and the names follow right behind it at
  // `files + 1`. Both places must agree if a field is ever put between them.
  files->pFiles = sizeof(DROPFILES);
  files->pt = at;
  // FALSE says that `pt` is in client coordinates. With TRUE the receiver would take the same
  // numbers as screen coordinates and the drop would land elsewhere.
  files->fNC = FALSE;
  files->fWide = TRUE;
  wide.copy(reinterpret_cast<wchar_t*>(files + 1), wide.size());
  GlobalUnlock(drop);
  return drop;
}

// Drops the file `path` onto `window` at `at` (client coordinates) as
// WM_DROPFILES. Returns once the window has handled it.
bool DropFile(HWND window, const std::string& path, POINT at) {
  HGLOBAL drop = DropHandle(path, at);
  if (!drop) return false;
  // SendMessageW returns after the handler has run, so callers can look at the result of the drop
  // at once. The handle is not freed here: under WM_DROPFILES the receiver releases it with
  // DragFinish.
  SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  return true;
}

// A file as Explorer offers it to an OLE drop: CF_HDROP in global memory.
// Lives on the stack; the references are not counted.
class FileData final : public IDataObject {
 public:
  explicit FileData(std::string path) : path_(std::move(path)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDataObject)) {
      *object = static_cast<IDataObject*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = DropHandle(path_, {0, 0});
    medium->pUnkForRelease = nullptr;
    return medium->hGlobal ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    return format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }

 private:
  std::string path_;
};

// The texts of a control that has them by number: `countMessage` gives how
// many, `textMessage` each.
std::vector<std::string> NumberedTexts(HWND control, UINT countMessage, UINT textMessage) {
  std::vector<std::string> texts;
  const int count = static_cast<int>(SendMessageW(control, countMessage, 0, 0));
  for (int i = 0; i < count; ++i) {
    // Neither LB_GETTEXT nor SB_GETTEXTW is told the buffer's size, so a row or field read through
    // here must fit in 255 wide characters and its terminator. The buffer is zeroed anew for each
    // text.
    wchar_t text[256] = {};
    SendMessageW(control, textMessage, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    texts.push_back(win32::Narrow(text));
  }
  return texts;
}

// The rows of the main list as it shows them.
std::vector<std::string> ListRows(HWND list) {
  return NumberedTexts(list, LB_GETCOUNT, LB_GETTEXT);
}

// The status bar's fields, left to right.
std::vector<std::string> StatusFields(HWND bar) {
  // SB_GETPARTS with zero for both parameters copies no edges and just returns the number of
  // parts, which lets it serve as the count message.
  return NumberedTexts(bar, SB_GETPARTS, SB_GETTEXTW);
}

// Serves the window's messages until `done` holds or 10 s have passed.
template <typename Done>
bool PumpUntil(Done done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    Pump(10);
  }
  return done();
}

// The user's double-click on `row` of the main list, through the mouse
// (SendInput) as a person's hand gives it, never a message that selects the
// row: the window must see the clicks on the screen where the row is drawn.
void DoubleClickRow(win32gui::MainWindow& window, int row) {
  SetForegroundWindow(window.window());
  Pump(30);
  RECT item{};
  SendMessageW(window.listBox(), LB_GETITEMRECT, static_cast<WPARAM>(row),
               reinterpret_cast<LPARAM>(&item));
  POINT at{item.left + 10, (item.top + item.bottom) / 2};
  ClientToScreen(window.listBox(), &at);
  SetCursorPos(at.x, at.y);
  Pump(30);
  for (DWORD flags :
       {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP}) {
    INPUT click{};
    click.type = INPUT_MOUSE;
    click.mi.dwFlags = flags;
    SendInput(1, &click, sizeof(INPUT));
  }
}

// Answers every box or dialog that comes up over `owner` while it lives,
// and keeps what each said: a test that expects none sees what came instead
// of waiting for ever.
class BoxWatch {
 public:
  explicit BoxWatch(HWND owner)
      : thread_([this, owner] {
          while (!stop_) {
            testing::DialogSearch search{owner, nullptr, {}};
            EnumWindows(testing::FindOwnedDialog, reinterpret_cast<LPARAM>(&search));
            if (search.found) {
              const std::string text = testing::MessageText(search.found);
              {
                std::lock_guard<std::mutex> lock(mutex_);
                said_.push_back(text);
              }
              PostMessageW(search.found, WM_CLOSE, 0, 0);
              Sleep(200);
            }
            Sleep(10);
          }
        }) {}
  ~BoxWatch() {
    stop_ = true;
    thread_.join();
  }
  BoxWatch(const BoxWatch&) = delete;
  BoxWatch& operator=(const BoxWatch&) = delete;
  std::vector<std::string> said() {
    std::lock_guard<std::mutex> lock(mutex_);
    return said_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> said_;
  std::thread thread_;
};

class Win32MainWindow : public testing::DemoWindow {
 protected:
  // Resizes the window so that its client area is width x height.
  void SetClientSize(int width, int height) {
    HWND window = window_->window();
    // One pass may not be enough: a new width can make the menu bar wrap or unwrap, which changes
    // the frame's height measured before the resize. Each pass measures again, up to four times.
    // Running out of passes is not reported here, so callers assert the client size they rely on.
    for (int attempt = 0; attempt < 4; ++attempt) {
      RECT outer, client;
      GetWindowRect(window, &outer);
      GetClientRect(window, &client);
      // The client rectangle starts at zero, so `right` is its width. With an outer width of 308
      // and a client width of 300 the extra is 8, and asking for a client width of 400 sets the
      // outer width to 408.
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

// --port naming a port that does not open: the window opens all the same,
// with the notice that says why and the ways on (Serial...., --demo).
TEST(Win32Start, AMissingPortOpensTheWindowWithTheNotice) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  ASSERT_TRUE(win32gui::MainWindow::RegisterWindowClass(instance));
  PortOptions options;
  options.device = "COM4";  // the test prefix maps it to a device that is not there
  auto window = std::make_unique<win32gui::MainWindow>(instance, options);
  std::string said;
  HWND owner = nullptr;
  std::thread user([&] {
    for (int i = 0; i < 2000; ++i) {
      HWND box = FindWindowW(L"#32770", L"MIVO AMIGA TRANSFERT");
      if (box && IsWindowVisible(box)) {
        said = testing::MessageText(box);
        owner = GetWindow(box, GW_OWNER);
        testing::Press(box, IDOK);
        return;
      }
      Sleep(10);
    }
  });
  const bool created = window->Create(SW_SHOWNORMAL);
  user.join();
  ASSERT_TRUE(created) << window->startFailure();
  EXPECT_EQ(said.rfind("Cannot open the serial port COM4", 0), 0u) << said;
  EXPECT_NE(said.find("--demo"), std::string::npos) << said;
  EXPECT_NE(said.find("Serial...."), std::string::npos) << said;
  EXPECT_EQ(owner, window->window()) << "the notice belongs to the main window";
  EXPECT_TRUE(IsWindowVisible(window->window()));
  EXPECT_EQ(window->state().portHandle, nullptr);
  window.reset();
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
  }
}

// The sizes are compared without scaling, so this holds at 96 DPI, where one unit of the layout is
// one pixel.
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
  // Windows sends double-click messages only to windows whose class has CS_DBLCLKS.
  EXPECT_TRUE(GetClassLongPtrW(window, GCL_STYLE) & CS_DBLCLKS);
}

TEST_F(Win32MainWindow, AClientAreaOf400By254AboveTheStatusBarPutsTheButtonsAt229) {
  ASSERT_GT(StatusHeight(), 0);
  // The status bar's height depends on its font, so it is added to the wanted 254 rather than
  // written as a number. The space above it is then 254 whatever the bar takes.
  SetClientSize(400, 254 + StatusHeight());
  RECT client;
  GetClientRect(window_->window(), &client);
  ASSERT_EQ(client.right, 400);
  ASSERT_EQ(client.bottom, 254 + StatusHeight());
  const RECT status = ChildRect(window_->window(), window_->statusBar());
  EXPECT_EQ(status.left, 0);
  EXPECT_EQ(status.top, 254);
  EXPECT_EQ(status.right, 400);
  EXPECT_EQ(status.bottom, client.bottom);

  const RECT list = ChildRect(window_->window(), window_->listBox());
  EXPECT_EQ(list.left, 0);
  EXPECT_EQ(list.top, 0);
  EXPECT_EQ(list.right - list.left, 400);
  // With 254 pixels above the status bar, the list gets 254 - 28 = 226 and the buttons start at
  // 254 - 25 = 229. That leaves 3 pixels between list and buttons, and 5 below the buttons, which
  // end at 249.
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
  // One size is wider and one lower than the usual window. The buttons' x must not depend on the
  // width, while their y follows the bottom edge: with 180 pixels above the status bar they start
  // at 155 and the list is 152 high.
  for (const auto& [width, height] : {std::pair{600, 400}, std::pair{430, 200}}) {
    SetClientSize(width, height);
    RECT client;
    GetClientRect(window_->window(), &client);
    ASSERT_EQ(client.right, width);
    const int above = client.bottom - StatusHeight();
    for (int i = 0; i < 4; ++i) {
      const RECT button = ChildRect(window_->window(), window_->button(i));
      EXPECT_EQ(button.left, 10 + 100 * i) << width;
      EXPECT_EQ(button.top, above - 25) << width;
    }
    // The list box takes the layout's height, not a multiple of its rows'.
    const RECT list = ChildRect(window_->window(), window_->listBox());
    EXPECT_EQ(list.right - list.left, client.right) << width;
    EXPECT_EQ(list.bottom - list.top, above - 28) << width;
    EXPECT_EQ(ChildRect(window_->window(), window_->statusBar()).top, above) << width;
  }
}

TEST_F(Win32MainWindow, TheWindowGoesNoSmallerThanKeepsTheFourButtonsInView) {
  // 120 by 80 is far below the smallest size, so the window itself has to refuse it. The client
  // width left over is 400: the last button starts at 310 and is 90 wide.
  SetWindowPos(window_->window(), nullptr, 0, 0, 120, 80, SWP_NOMOVE | SWP_NOZORDER);
  Pump(20);
  RECT client;
  GetClientRect(window_->window(), &client);
  EXPECT_EQ(client.right, 400) << "the last button ends at 400";
  // Only the width has an exact expected value. The height may be whatever keeps the buttons
  // between the top and the status bar and leaves the list 64 pixels.
  const int above = client.bottom - StatusHeight();
  for (int i = 0; i < 4; ++i) {
    const RECT button = ChildRect(window_->window(), window_->button(i));
    EXPECT_LE(button.right, client.right) << i;
    EXPECT_GE(button.top, 0) << i;
    EXPECT_LE(button.bottom, above) << i;
  }
  const RECT list = ChildRect(window_->window(), window_->listBox());
  EXPECT_GE(list.bottom - list.top, 64) << "a few rows stay in view";
}

TEST_F(Win32MainWindow, AMoveToA150PercentMonitorScalesTheLayoutAndTheFont) {
  HWND window = window_->window();
  // The font is asked for anew on every call, because the button may carry a different HFONT after
  // the DPI change. lfHeight is negative when it gives the character height and positive for the
  // cell height, so its size without the sign is compared.
  auto fontHeight = [&] {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window_->button(0), WM_GETFONT, 0, 0)),
               sizeof font, &font);
    return font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
  };
  const LONG heightAt96 = fontHeight();
  ASSERT_GT(heightAt96, 0) << "the buttons have the dialog font";
  // What Windows sends when the window reaches a monitor at 144 DPI.
  RECT outer;
  GetWindowRect(window, &outer);
  RECT suggested{outer.left, outer.top, outer.left + 624, outer.top + 450};
  // The low and high words carry the DPI in x and y, and lParam points to the rectangle suggested
  // for the window. The window has to take that rectangle as its outer size, which the two checks
  // that follow compare with 624 by 450.
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));

  GetWindowRect(window, &outer);
  EXPECT_EQ(outer.right - outer.left, 624);
  EXPECT_EQ(outer.bottom - outer.top, 450);
  RECT client;
  GetClientRect(window, &client);
  const int above = client.bottom - StatusHeight();
  for (int i = 0; i < 4; ++i) {
    const RECT button = ChildRect(window, window_->button(i));
    // At 144 DPI everything is 1.5 times its size at 96: x 10 becomes 15, the step of 100 becomes
    // 150, the width 90 becomes 135 and the list's 28 becomes 42. The distance 25 gives 37.5 and
    // is rounded up to 38. With a height of 30 the button ends 8 above the status bar, which is 5
    // times 1.5, rounded.
    EXPECT_EQ(button.left, 15 + 150 * i) << i;
    EXPECT_EQ(button.top, above - 38) << i;  // 25 pixels at 96 DPI, rounded
    EXPECT_EQ(button.right - button.left, 135) << i;
    EXPECT_EQ(button.bottom - button.top, 30) << i;
  }
  EXPECT_EQ(ChildRect(window, window_->listBox()).bottom, above - 42);
  // The tolerance of one covers rounding. A height of 11 gives 16 here by integer division, while
  // 16.5 may as well be rounded to 17.
  EXPECT_NEAR(fontHeight(), heightAt96 * 3 / 2, 1);
}

TEST_F(Win32MainWindow, TheButtonsCarryTheirTextsMnemonicsAndIdentifiers) {
  const std::vector<ButtonSpec>& buttons = MainButtons();
  // The size is asserted first because the loop indexes `buttons` with a fixed count of four.
  ASSERT_EQ(buttons.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(testing::WindowText(window_->button(i)),
              MnemonicText(buttons[i].text, buttons[i].mnemonic));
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
    // Popups have no command identifier of their own, so the bar's entries are looked up by
    // position. The same goes for the popup's entries below, since a separator cannot be found by
    // an identifier.
    GetMenuStringW(bar, static_cast<UINT>(p), text, 64, MF_BYPOSITION);
    EXPECT_EQ(win32::Narrow(text), MnemonicText(popups[p].text, popups[p].mnemonic));
    HMENU popup = GetSubMenu(bar, static_cast<int>(p));
    ASSERT_NE(popup, nullptr) << popups[p].text;
    const auto& entries = popups[p].entries;
    ASSERT_EQ(GetMenuItemCount(popup), static_cast<int>(entries.size())) << popups[p].text;
    for (size_t e = 0; e < entries.size(); ++e) {
      const UINT state = GetMenuState(popup, static_cast<UINT>(e), MF_BYPOSITION);
      // A separator has no text, shortcut or command to compare, so the loop goes on to the next
      // entry once its kind is confirmed.
      if (entries[e].separator) {
        EXPECT_TRUE(state & MF_SEPARATOR) << popups[p].text << " " << e;
        continue;
      }
      EXPECT_FALSE(state & (MF_GRAYED | MF_DISABLED | MF_CHECKED)) << entries[e].text;
      EXPECT_EQ(static_cast<int>(GetMenuItemID(popup, static_cast<int>(e))), entries[e].id)
          << entries[e].text;
      // The shell's mnemonic, and after a tab the shortcut where it has one.
      wchar_t item[64] = {};
      GetMenuStringW(popup, static_cast<UINT>(e), item, 64, MF_BYPOSITION);
      std::string expected = MnemonicText(entries[e].text, entries[e].mnemonic);
      // The tab is what Windows uses to set the shortcut in its own column. The row menu's
      // "&Receive...\tCtrl+R" has the same form; an entry without a shortcut must have no trailing
      // tab.
      if (!ShortcutOf(entries[e].id).empty())
        expected.append("\t").append(ShortcutOf(entries[e].id));
      EXPECT_EQ(win32::Narrow(item), expected);
    }
  }
}

TEST_F(Win32MainWindow, DriveListsTheVolumesOfTheSimulatedAmiga) {
  // The listing runs on the worker behind the busy wait; its rows reach the
  // list box through the window's own message loop.
  Command(kCommandDrive);
  // The rows are compared with no pumping in between, so this also requires that the command comes
  // back only after the last row has reached the list box.
  EXPECT_EQ(ListRows(window_->listBox()), (std::vector<std::string>{"DF0:", "DH0:", "RAM:"}));
  EXPECT_TRUE(IsWindowEnabled(window_->window())) << "the busy wait gives the window back";
}

TEST_F(Win32MainWindow, AFileDroppedOnTheWindowGoesToTheAmigaDirectoryShown) {
  // The second name is not ASCII: it must reach the Amiga (and the simulated
  // Amiga's host folder) under its Latin-1 form, not through a code page.
  for (const std::string name : {"dropped.txt", "Résumé-été.txt"}) {
    testing::WideTempDir dir;
    const std::string path = dir.File(name);
    {
      auto file = LocalFile::CreateAnew(path);
      ASSERT_NE(file, nullptr);
      const uint8_t text[] = "sent by a drop\n";
      ASSERT_EQ(file->Write(text, sizeof text - 1), sizeof text - 1);
    }
    Command(kCommandDrive);
    window_->state().remotePath = "RAM:";
    DropFile(window_->window(), path, BelowTheRows(*window_));

    Command(kCommandUpdate);  // lists RAM: again
    const std::vector<std::string> rows = ListRows(window_->listBox());
    EXPECT_NE(std::find(rows.begin(), rows.end(), name + " [FILE]"), rows.end())
        << ::testing::PrintToString(rows);
  }
}

// The main window closed while a transfer runs behind its progress dialog:
// the job is cancelled, its end awaited with the worker's rows served, the
// port closed, and the program told to end.
HWND closedWindow = nullptr;
// A TIMERPROC gets no pointer of the caller's, so the test and the callback share these two
// variables. The test resets them before it starts the timer.
bool closedDuringTheJob = false;

void CALLBACK CloseOnceTheDialogShows(HWND, UINT, UINT_PTR timer, DWORD) {
  // GetLastActivePopup returns the window itself while it has no popup. That case and a dialog not
  // yet visible both leave the timer running for another look.
  HWND popup = GetLastActivePopup(closedWindow);
  if (popup == closedWindow || !IsWindowVisible(popup)) return;
  // The timer is stopped before the close is posted, so that a later tick cannot post a second
  // one. Posting, not sending, lets the callback return first and leaves the close to the message
  // loop that is running.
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
    // 32 pieces of 1 MiB make a file of 32 MiB. It has to be large enough for the transfer to be
    // still running when the 20 ms timer finds the dialog; a faster simulated link would need a
    // larger one.
    for (int i = 0; i < 32; ++i) ASSERT_EQ(file->Write(piece.data(), piece.size()), piece.size());
  }
  Command(kCommandDrive);
  window_->state().remotePath = "RAM:";
  closedWindow = window_->window();
  closedDuringTheJob = false;
  // Without a window the requested id is ignored and a new one is returned. Such a timer is served
  // by whichever loop of this thread dispatches messages, so it also fires while DropFile is
  // inside the progress dialog's loop.
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, CloseOnceTheDialogShows);
  ASSERT_NE(timer, 0u);

  ASSERT_TRUE(DropFile(window_->window(), path, BelowTheRows(*window_)));
  // This matters when the callback never saw a dialog and the timer is still running. If the
  // callback has already stopped it, the call simply fails.
  KillTimer(nullptr, timer);

  ASSERT_TRUE(closedDuringTheJob) << "the transfer ended before the close came";
  EXPECT_EQ(window_->state().portHandle, nullptr) << "the port is closed once the job has ended";
  EXPECT_EQ(GetLastActivePopup(window_->window()), window_->window()) << "no dialog left";
  MSG quit;
  // PM_NOREMOVE leaves the message in the queue. Finding it there also shows that the dialog's
  // loop did not swallow the WM_QUIT on its way out.
  EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

// The row whose bytes are `bytes`, or -1.
int RowOf(win32gui::ListBoxRows& rows, const std::string& bytes) {
  // Text gives a row's own bytes, while ListRows reads the displayed text and turns it into UTF-8.
  // A name with Latin-1 "é" is therefore found here by the byte 0xE9 and in ListRows by its two
  // UTF-8 bytes. The first match wins.
  for (int row = 0; row < rows.Count(); ++row) {
    if (rows.Text(row) == bytes) return row;
  }
  return -1;
}

// A key as the message loop hands it to the window; true when it was one of
// the window's.
bool PressKey(win32gui::MainWindow& window, HWND to, WPARAM key) {
  // The message is built by hand and given straight to HandleKey, so the test needs neither
  // keyboard focus nor a key state. `to` stands for the control that would have had the focus.
  MSG message{to, WM_KEYDOWN, key, 0, GetTickCount(), {}};
  return window.HandleKey(message);
}

TEST_F(Win32MainWindow, TheStatusBarShowsThePortItsRateTheLinkAndThePath) {
  HWND bar = window_->statusBar();
  const std::string port = std::string("COM1 ") + texts::kDemoPortName;
  // The link's field starts as "not tried yet" and changes with the first listing; opening a
  // volume then changes the path's field alone.
  EXPECT_EQ(StatusFields(bar),
            (std::vector<std::string>{port, "9600 baud", "not tried yet", "volumes"}));
  Command(kCommandDrive);
  EXPECT_EQ(StatusFields(bar),
            (std::vector<std::string>{port, "9600 baud", "connected", "volumes"}));
  window_->rows().SelectOnly(1);  // DH0:
  Command(kCommandOpen);
  EXPECT_EQ(StatusFields(bar), (std::vector<std::string>{port, "9600 baud", "connected", "DH0:"}));
  // The fields stand side by side, each as wide as its text needs.
  std::vector<int> rights(4);
  // The message fills in the right edge of each part and returns how many there are. Rising edges
  // therefore mean that the fields lie side by side, and -1 is the common controls' value for a
  // part that reaches the bar's right end.
  ASSERT_EQ(SendMessageW(bar, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(rights.data())), 4);
  EXPECT_LT(rights[0], rights[1]);
  EXPECT_LT(rights[1], rights[2]);
  EXPECT_EQ(rights[3], -1) << "the path takes the rest";
}

TEST_F(Win32MainWindow, EnterOpensTheSelectedFolderAndBackspaceGoesBackUp) {
  Command(kCommandDrive);
  HWND list = window_->listBox();
  // A key the window does not want must be reported as not handled, so that the message loop can
  // pass it on to the list box.
  EXPECT_FALSE(PressKey(*window_, list, 'X'));
  // With nothing selected Enter does nothing.
  ASSERT_TRUE(PressKey(*window_, list, VK_RETURN));
  EXPECT_EQ(ListRows(list), (std::vector<std::string>{"DF0:", "DH0:", "RAM:"}));
  window_->rows().SelectOnly(1);
  ASSERT_TRUE(PressKey(*window_, list, VK_RETURN));
  EXPECT_EQ(ListRows(list), (std::vector<std::string>{"ReadMe.txt [FILE]", "S"}));
  EXPECT_EQ(testing::WindowText(window_->window()), "VODORARAVAVIRI(v0.5)-DH0:");
  // DH0: is the root of a volume, so going up from it leads to the list of volumes and not to
  // another directory.
  ASSERT_TRUE(PressKey(*window_, list, VK_BACK));
  EXPECT_EQ(ListRows(list), (std::vector<std::string>{"DF0:", "DH0:", "RAM:"}));
}

TEST_F(Win32MainWindow, TheAcceleratorsAreTheShellsShortcuts) {
  HACCEL table = LoadAcceleratorsW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_ACCELERATORS));
  ASSERT_NE(table, nullptr);
  std::vector<ACCEL> keys(static_cast<size_t>(CopyAcceleratorTableW(table, nullptr, 0)));
  CopyAcceleratorTableW(table, keys.data(), static_cast<int>(keys.size()));
  struct Key {
    const char* name;
    WORD key;
    BYTE modifiers;
  };
  const Key named[] = {{"F5", VK_F5, 0},          {"Backspace", VK_BACK, 0},
                       {"Return", VK_RETURN, 0},  {"Ctrl+R", 'R', FCONTROL},
                       {"Ctrl+S", 'S', FCONTROL}, {"Ctrl+Q", 'Q', FCONTROL},
                       {"Escape", VK_ESCAPE, 0},  {"Ctrl+L", 'L', FCONTROL}};
  EXPECT_EQ(keys.size(), MainShortcuts().size());
  for (const Shortcut& shortcut : MainShortcuts()) {
    const Key* key = nullptr;
    for (const Key& candidate : named) {
      if (shortcut.keys == candidate.name) key = &candidate;
    }
    ASSERT_NE(key, nullptr) << shortcut.keys;
    const auto found = std::find_if(keys.begin(), keys.end(), [&](const ACCEL& accel) {
      return accel.key == key->key && (accel.fVirt & ~FNOINVERT) == (FVIRTKEY | key->modifiers);
    });
    ASSERT_NE(found, keys.end()) << shortcut.keys;
    EXPECT_EQ(found->cmd, shortcut.id) << shortcut.keys;
  }
}

TEST_F(Win32MainWindow, ALongRowCanBeScrolledToAndANewListingForgetsIt) {
  Command(kCommandDrive);
  HWND list = window_->listBox();
  RECT client;
  GetClientRect(list, &client);
  // An extent no wider than the client area means that there is nothing to scroll to sideways.
  EXPECT_LE(SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0), client.right);
  const std::string row = "DH0:" + std::string(120, 'W') + " [FILE]";
  window_->rows().Insert(-1, row);
  HDC dc = GetDC(list);
  // The text is measured in the list's own font, since a new device context starts with the system
  // font. The earlier font is selected back before the context is released.
  HGDIOBJ before =
      SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0)));
  SIZE size{};
  const std::wstring wide = win32::Widen(row);
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  SelectObject(dc, before);
  ReleaseDC(list, dc);
  // The row must really be wider than the list, or the comparison of the extent would prove
  // nothing.
  ASSERT_GT(size.cx, client.right);
  EXPECT_GE(SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0), size.cx);
  // The extent has to shrink by two separate ways: here when the one long row is deleted, and
  // below when a new listing replaces all rows while the long one is still there.
  window_->rows().Delete(window_->rows().Count() - 1);
  EXPECT_LE(SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0), client.right);
  window_->rows().Insert(-1, row);
  Command(kCommandDrive);
  EXPECT_LE(SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0), client.right);
}

// A wait whose work ends only when the test says so.
class HeldSession final : public WaitSession {
 public:
  // The view is kept so that the timer callback can close the dialog through it. Nothing in this
  // session ends the wait by itself, and `view_` is null before Attach and after Detach, which the
  // callback uses to tell whether a wait is on.
  bool Attach(ProgressView& view) override {
    view_ = &view;
    return false;
  }
  void Detach(ProgressView&) override { view_ = nullptr; }
  void Cancel() override {}
  ProgressView* view_ = nullptr;
};

struct ProgressSeen {
  std::string figures;
  bool marquee = false;
  int position = 0;
};

// `rows` and `session` are borrowed from the test and must outlive the RunProgress call. The test
// points `session` at a new object and clears `seen` before each run.
struct ProgressRun {
  win32gui::ListBoxRows* rows = nullptr;
  HeldSession* session = nullptr;
  std::vector<ProgressFigures> feed;  // what the job reports, in order
  std::vector<ProgressSeen> seen;     // the dialog before the feed, then after each
};
ProgressRun* progressRun = nullptr;

ProgressSeen SeeProgress(HWND dialog) {
  // The state is read from the dialog's controls, not from the program's own data. The moving bar
  // is recognised by its PBS_MARQUEE style, and the position is the one the control reports.
  HWND bar = GetDlgItem(dialog, IDC_PROGRESS_BAR);
  return {testing::WindowText(GetDlgItem(dialog, IDC_PROGRESS_FIGURES)),
          (GetWindowLongW(bar, GWL_STYLE) & PBS_MARQUEE) != 0,
          static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0))};
}

void CALLBACK FeedTheProgressDialog(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND dialog = FindWindowW(nullptr, win32::Widen(texts::kProgressCaption).c_str());
  // The dialog may exist before the session is attached. Feeding waits for both, because the
  // callback closes the dialog through `view_` at its end.
  if (!dialog || !progressRun->session->view_) return;
  KillTimer(nullptr, timer);
  progressRun->seen.push_back(SeeProgress(dialog));
  for (const ProgressFigures& figures : progressRun->feed) {
    // The dialog is looked at straight after each report, so Progress must have changed the
    // controls by the time it returns. A version that posted the figures for later would show the
    // previous state here.
    progressRun->rows->Progress(figures);
    progressRun->seen.push_back(SeeProgress(dialog));
  }
  progressRun->session->view_->CloseProgress();
}

TEST_F(Win32MainWindow, TheProgressDialogStartsAfreshForEveryJobAndFollowsTheFigures) {
  ProgressRun run;
  progressRun = &run;
  run.rows = &window_->rows();
  // Three reports give four entries in `seen`, the first being the untouched dialog. The position
  // is a percentage: 500 of 1000 bytes must give 50.
  run.feed = {{0, 1000}, {500, 1000}, {1000, 1000}};
  // The second round starts after a job that ended at 100 with a steady bar. Anything left over
  // from it would show in the first two entries.
  for (int job = 0; job < 2; ++job) {
    HeldSession session;
    run.session = &session;
    run.seen.clear();
    // The timer's id is not kept, because the callback stops its own timer once it has found the
    // dialog.
    ASSERT_NE(SetTimer(nullptr, 0, 20, FeedTheProgressDialog), 0u);
    window_->ui().RunProgress(session);
    ASSERT_EQ(run.seen.size(), 4u) << job;
    // "Starting..." and a moving bar, also after the first figures say nothing has moved.
    for (int i : {0, 1}) {
      EXPECT_EQ(run.seen[i].figures, "Starting...") << job << " " << i;
      EXPECT_TRUE(run.seen[i].marquee) << job << " " << i;
    }
    EXPECT_EQ(run.seen[2].figures, "500 of 1000 bytes") << job;
    EXPECT_FALSE(run.seen[2].marquee) << job;
    EXPECT_EQ(run.seen[2].position, 50) << job;
    EXPECT_EQ(run.seen[3].figures, "1000 of 1000 bytes") << job;
    EXPECT_EQ(run.seen[3].position, 100) << job;
  }
  // A raw receive has no total: the bytes, and the bar only moves.
  run.feed = {{4096, 0}};
  HeldSession session;
  run.session = &session;
  run.seen.clear();
  ASSERT_NE(SetTimer(nullptr, 0, 20, FeedTheProgressDialog), 0u);
  window_->ui().RunProgress(session);
  ASSERT_EQ(run.seen.size(), 2u);
  EXPECT_EQ(run.seen[1].figures, "4096 bytes");
  EXPECT_TRUE(run.seen[1].marquee);
  // Figures after the dialog has gone reach nothing.
  window_->rows().Progress({10, 100});
  // `run` is a local of this test, so the shared pointer must not outlive it.
  progressRun = nullptr;
}

// A line gone quiet: the figures once, then none until the dialog's own timer
// says the line is waiting; then the verify's first figures.
struct QuietRun {
  win32gui::ListBoxRows* rows = nullptr;
  HeldSession* session = nullptr;
  bool fed = false;
  ULONGLONG fedAt = 0;
  std::string waiting;
  std::string verifying;
};
QuietRun* quietRun = nullptr;

std::string ProgressLinesShown(HWND dialog) {
  return testing::WindowText(GetDlgItem(dialog, IDC_PROGRESS_FIGURES)) + " / " +
         testing::WindowText(GetDlgItem(dialog, IDC_PROGRESS_RATE));
}

void CALLBACK WatchTheQuietLine(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND dialog = FindWindowW(nullptr, win32::Widen(texts::kProgressCaption).c_str());
  if (!dialog || !quietRun->session->view_) return;
  if (!quietRun->fed) {
    quietRun->rows->Progress({1000, 3000});
    quietRun->fed = true;
    quietRun->fedAt = GetTickCount64();
    return;
  }
  const std::string rate = testing::WindowText(GetDlgItem(dialog, IDC_PROGRESS_RATE));
  if (rate.rfind("waiting for the Amiga", 0) != 0 && GetTickCount64() - quietRun->fedAt < 8000) {
    return;
  }
  KillTimer(nullptr, timer);
  quietRun->waiting = ProgressLinesShown(dialog);
  quietRun->rows->Progress({0, 3000, ProgressPhase::kVerify});
  quietRun->verifying = ProgressLinesShown(dialog);
  quietRun->session->view_->CloseProgress();
}

TEST_F(Win32MainWindow, AQuietLineShowsAsWaitingAndTheVerifySaysSo) {
  QuietRun run;
  quietRun = &run;
  run.rows = &window_->rows();
  HeldSession session;
  run.session = &session;
  ASSERT_NE(SetTimer(nullptr, 0, 50, WatchTheQuietLine), 0u);
  window_->ui().RunProgress(session);
  quietRun = nullptr;
  EXPECT_EQ(run.waiting.rfind("1000 of 3000 bytes / waiting for the Amiga\xE2\x80\xA6 0:0", 0), 0u)
      << run.waiting;
  EXPECT_EQ(run.verifying, "Verifying: 0 of 3000 bytes / ");
}

// What the window showed while a listing ran behind the busy wait.
struct BusySeen {
  HWND window = nullptr;
  win32gui::Win32Ui* ui = nullptr;
  std::vector<std::string> titles;
  bool waitCursor = false;
};
BusySeen* busySeen = nullptr;

void CALLBACK LookAtTheBusyWindow(HWND, UINT, UINT_PTR, DWORD) {
  // Ticks may also come while no wait is on; they are left out so that `titles` holds nothing but
  // what was shown during the busy wait.
  if (!busySeen->ui->Busy()) return;
  busySeen->titles.push_back(testing::WindowText(busySeen->window));
  // As the mouse moving over the list would ask.
  SendMessageW(busySeen->window, WM_SETCURSOR, reinterpret_cast<WPARAM>(busySeen->window),
               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  // LoadCursor returns the same shared handle for a system cursor each time, so comparing handles
  // is enough to recognise the wait cursor.
  if (GetCursor() == LoadCursorA(nullptr, IDC_WAIT)) busySeen->waitCursor = true;
}

TEST_F(Win32MainWindow, WhileAListingRunsTheTitleShowsItsPathAndTheCursorIsBusy) {
  // With the timer below firing every 10 ms, a wait of 300 ms leaves room for many looks at the
  // window. With a very short wait the listing could be over before the first tick.
  window_->state().settings.waitTimeMs = 300;  // a listing ends one wait after its last byte
  LoadContext(window_->state());
  Command(kCommandDrive);
  window_->rows().SelectOnly(1);  // DH0:
  BusySeen seen;
  seen.window = window_->window();
  seen.ui = &window_->ui();
  busySeen = &seen;
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, LookAtTheBusyWindow);
  ASSERT_NE(timer, 0u);
  Command(kCommandOpen);
  // The callback uses `busySeen` without checking it for null, so the timer has to be stopped
  // before the pointer is cleared.
  KillTimer(nullptr, timer);
  busySeen = nullptr;
  EXPECT_NE(std::find(seen.titles.begin(), seen.titles.end(), "VODORARAVAVIRI(v0.5)-DH0:"),
            seen.titles.end())
      << ::testing::PrintToString(seen.titles);
  EXPECT_TRUE(seen.waitCursor);
  EXPECT_FALSE(window_->ui().Busy());
  SendMessageW(window_->window(), WM_SETCURSOR, reinterpret_cast<WPARAM>(window_->window()),
               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_NE(GetCursor(), LoadCursorA(nullptr, IDC_WAIT)) << "the busy cursor goes with the wait";
}

// Escape while a listing runs behind the busy wait stops it: the entries
// that came stay, with the row that says the rest is missing, and the next
// listing works.
HWND escapeTo = nullptr;
bool escapePosted = false;
win32gui::Win32Ui* escapeUi = nullptr;
void CALLBACK PressEscapeWhileBusy(HWND, UINT, UINT_PTR, DWORD) {
  // Once the listing's first entry is in (not during the probe before it).
  if (escapePosted || !escapeUi->Busy()) return;
  const std::vector<std::string> shown = ListRows(escapeTo);
  if (shown.empty() || shown.front() != "ReadMe.txt [FILE]") return;
  escapePosted = true;
  PostMessageW(escapeTo, WM_KEYDOWN, VK_ESCAPE, 0);
}

TEST_F(Win32MainWindow, EscapeStopsAListingAndTheNextOneWorks) {
  window_->state().settings.waitTimeMs = 400;  // a listing ends one wait after its last byte
  LoadContext(window_->state());
  Command(kCommandDrive);
  window_->rows().SelectOnly(1);  // DH0:
  escapeTo = window_->listBox();
  escapeUi = &window_->ui();
  escapePosted = false;
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, PressEscapeWhileBusy);
  ASSERT_NE(timer, 0u);
  Command(kCommandOpen);
  KillTimer(nullptr, timer);
  ASSERT_TRUE(escapePosted);
  const std::vector<std::string> rows = ListRows(window_->listBox());
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back(), texts::kListingStoppedRow);
  EXPECT_EQ(testing::WindowText(window_->window()), "VODORARAVAVIRI(v0.5)-DH0:");
  Command(kCommandUpdate);
  EXPECT_EQ(ListRows(window_->listBox()), (std::vector<std::string>{"ReadMe.txt [FILE]", "S"}));
}

TEST_F(Win32MainWindow, TheRowMenuSelectsTheRowClickedAndRunsWhatIsChosen) {
  Command(kCommandDrive);
  window_->rows().SelectOnly(1);
  Command(kCommandOpen);  // DH0: holds ReadMe.txt and S
  HWND list = window_->listBox();
  ASSERT_EQ(ListRows(list), (std::vector<std::string>{"ReadMe.txt [FILE]", "S"}));
  // The other row is selected first, so that the test fails if the right-click leaves the
  // selection as it was.
  window_->rows().SelectOnly(0);
  RECT row;
  SendMessageW(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
  POINT at{row.left + 5, (row.top + row.bottom) / 2};
  // LB_GETITEMRECT answers in the list's client coordinates, whereas WM_CONTEXTMENU carries a
  // screen point.
  ClientToScreen(list, &at);
  std::vector<std::string> items;
  HWND window = window_->window();
  // Sending WM_CONTEXTMENU does not return while the menu is up, so a second thread has to play
  // the user. It fills `items`, which the test reads after the join and not before.
  std::thread user([&items, window] {
    // The menu is up: its items, then Open by its mnemonic.
    for (int i = 0; i < 1000; ++i) {
      // "#32768" is the window class of Windows' own menus. The thread looks up to 1000 times with
      // 10 ms between, about ten seconds, and then gives up; the empty `items` would show that no
      // menu came.
      HWND menu = FindWindowW(L"#32768", nullptr);
      if (menu && IsWindowVisible(menu)) {
        HMENU popup = reinterpret_cast<HMENU>(SendMessageW(menu, MN_GETHMENU, 0, 0));
        for (int e = 0; e < GetMenuItemCount(popup); ++e) {
          wchar_t text[64] = {};
          GetMenuStringW(popup, static_cast<UINT>(e), text, 64, MF_BYPOSITION);
          items.push_back(win32::Narrow(text));
        }
        // The menu's loop takes messages from the window's thread, so a character posted to the
        // main window reaches the menu and chooses the entry with the mnemonic O.
        PostMessageW(window, WM_CHAR, 'o', 0);
        return;
      }
      Sleep(10);
    }
  });
  SendMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), MAKELPARAM(at.x, at.y));
  user.join();
  EXPECT_EQ(items, (std::vector<std::string>{"&Open\tEnter", "&Receive...\tCtrl+R", "&Update\tF5",
                                             "&Parent\tBackspace"}));
  // The right-click selected S alone; Open listed it.
  EXPECT_EQ(ListRows(list), (std::vector<std::string>{"Startup-Sequence [FILE]"}));
  EXPECT_EQ(testing::WindowText(window), "VODORARAVAVIRI(v0.5)-DH0:S");
}

// The main window on a simulated Amiga whose DH0: is a folder of the test's.
class Win32ServedFolder : public Win32MainWindow {
 protected:
  void TearDown() override {
    // The window goes first because its state holds a port opened from `amiga_`; the simulated
    // Amiga must still be there while that port is closed.
    window_.reset();
    amiga_.reset();
    Win32MainWindow::TearDown();
  }
  // A file of `text` at `name` (UTF-8, '\\' between folders) in DH0:.
  void Put(const std::string& name, const std::string& text) {
    // CreateAnew expects a name not yet in use, so each file can be put once per test. The file is
    // closed when the function returns, before the folder is served. A failed assertion in here
    // ends this helper, not the test that called it.
    auto file = LocalFile::CreateAnew(served_.File(name));
    ASSERT_NE(file, nullptr) << name;
    const auto size = static_cast<uint32_t>(text.size());
    ASSERT_EQ(file->Write(reinterpret_cast<const uint8_t*>(text.data()), size), size);
  }
  void MakeFolder(const std::string& name) {
    ASSERT_TRUE(CreateDirectoryW(win32::Widen(served_.File(name)).c_str(), nullptr)) << name;
  }
  // Serves the folder, lists the volumes and opens DH0:.
  void ServeAndOpenDh0() {
    sim::SimConfig config;
    config.volumes = {{"DH0", served_.path()}};
    amiga_ = sim::InProcessAmiga::Start(config);
    ASSERT_NE(amiga_, nullptr);
    // The context's pointer is cleared before `portHandle` is replaced, so that it does not go on
    // pointing at the earlier port.
    window_->state().context.port = nullptr;
    window_->state().portHandle = amiga_->OpenPort();
    Command(kCommandDrive);
    // A single row DH0: shows that the listing came from this Amiga: the one the window starts
    // with lists three volumes. This also makes row 0 the right one to open.
    ASSERT_EQ(ListRows(window_->listBox()), std::vector<std::string>{"DH0:"});
    window_->rows().SelectOnly(0);
    Command(kCommandOpen);
  }
  std::string LocalText(const std::string& path) {
    auto file = LocalFile::OpenForReading(path);
    // A missing file gives a text that no test writes, so a comparison fails with a readable
    // reason and is not confused with an empty file.
    if (!file) return "(missing)";
    std::string text(static_cast<size_t>(file->Size()), '\0');
    file->Read(reinterpret_cast<uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
    return text;
  }

  // `served_` is the folder behind DH0:, where sent files are looked for. `pc_` is the user's
  // side: files to be dropped are made there and received ones are written there.
  testing::WideTempDir served_;
  testing::WideTempDir pc_;
  std::unique_ptr<sim::InProcessAmiga> amiga_;
};

// The field of a file chooser that takes the name.
HWND NameField(HWND chooser) {
  // The ids are tried in this order and the first control that exists is taken. Null tells the
  // caller that the window has no such field, and callers have to check for it.
  for (int id : {1148, 1152}) {
    if (HWND field = GetDlgItem(chooser, id)) return field;
  }
  return nullptr;
}

TEST_F(Win32ServedFolder, ALatin1FolderOpensAndItsLatin1FileIsReceivedByItsOwnBytes) {
  // On Windows the simulated Amiga names "é" (U+00E9) by its Latin-1 byte 0xE9.
  MakeFolder("Données");
  Put("Données\\café.txt", "un café, s'il vous plaît\n");
  ServeAndOpenDh0();
  win32gui::ListBoxRows& rows = window_->rows();
  // The literal is split because a hexadecimal escape takes in every hex digit that follows:
  // written in one piece, "\xe9" would swallow the "e" of "es". "caf\xe9.txt" further down needs
  // no split, since a dot is not a hex digit.
  const int folder = RowOf(rows,
                           "Donn\xe9"
                           "es");
  ASSERT_GE(folder, 0) << ::testing::PrintToString(ListRows(window_->listBox()));
  EXPECT_EQ(ListRows(window_->listBox()), std::vector<std::string>{"Données"});
  rows.SelectOnly(folder);
  Command(kCommandOpen);

  // The path in the state keeps the Amiga's single byte for "é", while the title and the status
  // bar show the same name as proper text. Converting the stored path would make later requests
  // ask for another name.
  EXPECT_EQ(window_->state().remotePath,
            "DH0:Donn\xe9"
            "es");
  EXPECT_EQ(testing::WindowText(window_->window()), "VODORARAVAVIRI(v0.5)-DH0:Données");
  EXPECT_EQ(StatusFields(window_->statusBar()).back(), "DH0:Données");
  EXPECT_EQ(ListRows(window_->listBox()), std::vector<std::string>{"café.txt [FILE]"});
  const int file = RowOf(rows, "caf\xe9.txt [FILE]");
  ASSERT_GE(file, 0);

  // Enter on the file: the save chooser proposes its own name, the job
  // asks for it by its bytes.
  rows.SelectOnly(file);
  std::string proposed;
  const std::string local = pc_.File("café.txt");
  {
    // The user is set up before the key is pressed, because Enter opens the chooser and does not
    // return until it has been answered.
    testing::User user(window_->window(), [&](HWND chooser) {
      HWND field = NameField(chooser);
      if (!field) return;
      // The proposed name has to be read before the field is overwritten with the full local path.
      proposed = testing::WindowText(field);
      SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(win32::Widen(local).c_str()));
      testing::Press(chooser, IDOK);
    });
    ASSERT_TRUE(PressKey(*window_, window_->listBox(), VK_RETURN));
  }
  EXPECT_EQ(proposed, "café.txt");
  EXPECT_EQ(LocalText(local), "un café, s'il vous plaît\n");
}

TEST_F(Win32ServedFolder, SeveralSelectedFilesAreReceivedIntoTheChosenFolderWithASummary) {
  Put("one.txt", "first\n");
  Put("two words.txt", "second, with a space in its name\n");
  Put("three.bin", std::string(5000, '\x03'));
  MakeFolder("Sub");
  ServeAndOpenDh0();
  HWND list = window_->listBox();
  for (const char* name : {"one.txt [FILE]", "two words.txt [FILE]", "three.bin [FILE]", "Sub"}) {
    const int row = RowOf(window_->rows(), name);
    ASSERT_GE(row, 0) << name << " in " << ::testing::PrintToString(ListRows(list));
    SendMessageW(list, LB_SETSEL, TRUE, row);
  }
  EXPECT_EQ(window_->rows().SelectedRows().size(), 4u);

  std::string summary;
  std::vector<std::string> chooserControls;
  {
    // The folder chooser, then (after the three jobs) the summary.
    testing::User user(window_->window(), [&](HWND chooser) {
      for (HWND child = GetWindow(chooser, GW_CHILD); child;
           child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[64] = {};
        GetClassNameW(child, name, 64);
        chooserControls.push_back(win32::Narrow(name) + "/" + std::to_string(GetDlgCtrlID(child)) +
                                  "/" + testing::WindowText(child));
      }
      HWND field = NameField(chooser);
      if (!field) {
        testing::Press(chooser, IDCANCEL);
        return;
      }
      SendMessageW(field, WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(win32::Widen(pc_.path()).c_str()));
      testing::Press(chooser, IDOK);
      testing::User box(
          window_->window(),
          [&](HWND message) {
            summary = testing::MessageText(message);
            testing::Press(message, IDOK);
          },
          chooser, texts::kReceiveCaption);
    });
    Command(kCommandReceive);
  }
  ASSERT_FALSE(summary.empty()) << ::testing::PrintToString(chooserControls);
  // The folder among the rows is counted as skipped, and named.
  EXPECT_EQ(summary, "3 of 3 files received into " + pc_.path() +
                         "; 1 folder skipped.\nSub: a folder, skipped (open it to receive its "
                         "files)");
  EXPECT_EQ(LocalText(pc_.File("one.txt")), "first\n");
  EXPECT_EQ(LocalText(pc_.File("two words.txt")), "second, with a space in its name\n");
  EXPECT_EQ(LocalText(pc_.File("three.bin")), std::string(5000, '\x03'));
}

TEST_F(Win32ServedFolder, AFileDroppedOnAFolderRowGoesIntoThatFolder) {
  MakeFolder("Sub");
  Put("here.txt", "already here\n");
  ServeAndOpenDh0();
  const std::string path = pc_.File("dropped.txt");
  {
    auto file = LocalFile::CreateAnew(path);
    ASSERT_NE(file, nullptr);
    const uint8_t text[] = "into Sub\n";
    ASSERT_EQ(file->Write(text, sizeof text - 1), sizeof text - 1);
  }
  HWND list = window_->listBox();
  const int sub = RowOf(window_->rows(), "Sub");
  ASSERT_GE(sub, 0);
  RECT row;
  SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(sub), reinterpret_cast<LPARAM>(&row));
  POINT at{row.left + 5, (row.top + row.bottom) / 2};
  // The row's middle is moved from the list's client coordinates to the main window's, which is
  // what the drop structure's `pt` holds.
  MapWindowPoints(list, window_->window(), &at, 1);
  EXPECT_TRUE(window_->shell()->IsDropTarget(sub));
  ASSERT_TRUE(DropFile(window_->window(), path, at));
  // No waiting is needed here: this drop is handled, transfer included, before DropFile returns.
  // The OLE drop in the last test works differently and has to pump messages.
  EXPECT_EQ(LocalText(served_.File("Sub\\dropped.txt")), "into Sub\n");
  EXPECT_FALSE(testing::WideFileExists(served_.File("dropped.txt")));
}

// A PC name with accents goes to the Amiga in Latin-1 (the simulated Amiga
// here names the byte 0xE9 "é" again); one with a character beyond Latin-1 is
// refused with a box that names it, and nothing arrives.
TEST_F(Win32ServedFolder, DroppedNamesGoInLatin1AndOnesBeyondItAreRefused) {
  MakeFolder("Sub");
  ServeAndOpenDh0();
  auto make = [](const std::string& path, const char* text) {
    auto file = LocalFile::CreateAnew(path);
    ASSERT_NE(file, nullptr) << path;
    const auto size = static_cast<uint32_t>(std::strlen(text));
    ASSERT_EQ(file->Write(reinterpret_cast<const uint8_t*>(text), size), size);
  };
  const std::string resume = pc_.File("Résumé.txt");
  const std::string euro = pc_.File("5€.txt");
  make(resume, "curriculum\n");
  make(euro, "five euros\n");
  HWND list = window_->listBox();
  const int sub = RowOf(window_->rows(), "Sub");
  ASSERT_GE(sub, 0);
  RECT row;
  SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(sub), reinterpret_cast<LPARAM>(&row));
  POINT at{row.left + 5, (row.top + row.bottom) / 2};
  MapWindowPoints(list, window_->window(), &at, 1);
  ASSERT_TRUE(DropFile(window_->window(), resume, at));
  EXPECT_EQ(LocalText(served_.File("Sub\\Résumé.txt")), "curriculum\n");
  EXPECT_FALSE(testing::WideFileExists(served_.File("Sub\\RÃ©sumÃ©.txt")));

  std::string refusal;
  {
    testing::User user(
        window_->window(),
        [&](HWND message) {
          refusal = testing::MessageText(message);
          testing::Press(message, IDOK);
        },
        nullptr, texts::kNoAmigaNameCaption);
    ASSERT_TRUE(DropFile(window_->window(), euro, at));
  }
  EXPECT_EQ(refusal,
            "5€.txt cannot be sent under its own name: \"€\" (U+20AC) cannot be part of "
            "an Amiga name: the Amiga's names are Latin-1.");
  EXPECT_FALSE(testing::WideFileExists(served_.File("Sub\\5€.txt")));
  EXPECT_FALSE(testing::WideFileExists(served_.File("Sub\\5.txt")));
}

// The screen point in the middle of `row` of the list.
POINTL OverRow(HWND list, int row) {
  RECT rect;
  SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rect));
  POINT at{rect.left + 5, (rect.top + rect.bottom) / 2};
  // IDropTarget takes its points in screen coordinates, unlike WM_DROPFILES, so this goes to the
  // screen and not to the main window.
  ClientToScreen(list, &at);
  return {at.x, at.y};
}

TEST_F(Win32ServedFolder, FilesDraggedOverAFolderRowLightItUpAndADropGoesIntoIt) {
  MakeFolder("Sub");
  Put("here.txt", "already here\n");
  ServeAndOpenDh0();
  // The test calls the drop target's methods itself, in the order OLE would, so it needs no mouse
  // and no drag loop.
  IDropTarget* target = window_->dropTarget();
  ASSERT_NE(target, nullptr) << "OLE did not start";
  const std::string path = pc_.File("dragged.txt");
  {
    auto file = LocalFile::CreateAnew(path);
    ASSERT_NE(file, nullptr);
    const uint8_t text[] = "dragged into Sub\n";
    ASSERT_EQ(file->Write(text, sizeof text - 1), sizeof text - 1);
  }
  win32gui::ListBoxRows& rows = window_->rows();
  const int sub = RowOf(rows, "Sub");
  const int here = RowOf(rows, "here.txt [FILE]");
  ASSERT_GE(sub, 0);
  ASSERT_GE(here, 0);
  rows.SelectOnly(here);  // the user's own selection
  HWND list = window_->listBox();
  FileData data(path);
  // The effect goes both ways: in, it lists what the source allows; out, it is what the target
  // chose. Here copy must be picked from copy and move.
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;

  // Over a file row: a drop would go into the directory shown; nothing lights up.
  ASSERT_EQ(target->DragEnter(&data, MK_LBUTTON, OverRow(list, here), &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  EXPECT_EQ(rows.SelectedRows(), std::vector<int>{here});
  // The call before has narrowed the value to copy, so both choices are offered again. Otherwise
  // the next check would pass even if DragOver left the effect alone.
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  target->DragOver(MK_LBUTTON, OverRow(list, sub), &effect);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  EXPECT_EQ(rows.SelectedRows(), std::vector<int>{sub}) << "the folder row lights up";
  target->DragOver(MK_LBUTTON, OverRow(list, here), &effect);
  EXPECT_EQ(rows.SelectedRows(), std::vector<int>{here}) << "and goes out again";
  target->DragOver(MK_LBUTTON, OverRow(list, sub), &effect);
  // The drag leaves while the folder row is lit, the case in which the target must put back a
  // selection it had replaced.
  target->DragLeave();
  EXPECT_EQ(rows.SelectedRows(), std::vector<int>{here}) << "the selection is the user's again";

  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  target->DragEnter(&data, MK_LBUTTON, OverRow(list, sub), &effect);
  // The key state is 0 because the button has been released by the time of the drop. The drag is
  // entered anew before it, since DragLeave ended the previous one.
  ASSERT_EQ(target->Drop(&data, 0, OverRow(list, sub), &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  // The drop must restore the user's selection as well, although the files go into the row that
  // was lit.
  EXPECT_EQ(rows.SelectedRows(), std::vector<int>{here});
  // The send runs once the drop has returned, from the window's messages.
  for (int i = 0; i < 100 && !testing::WideFileExists(served_.File("Sub\\dragged.txt")); ++i) {
    Pump(50);
  }
  EXPECT_EQ(LocalText(served_.File("Sub\\dragged.txt")), "dragged into Sub\n");
  EXPECT_FALSE(testing::WideFileExists(served_.File("dragged.txt")));
}

// The row that says the Amiga refused a listing is no entry: a double-click on
// it, or Enter, sends nothing to the Amiga (not even a probe), and Parent and
// the title keep to Amiga paths.
TEST_F(Win32ServedFolder, TheRefusalRowOpensNothingAndThePathStaysAnAmigaPath) {
  // The simulated Amiga's log takes a narrow name: one in ASCII.
  char temp[MAX_PATH + 1] = {};
  GetTempPathA(MAX_PATH + 1, temp);
  const std::string words =
      std::string(temp) + "mivo-words-" + std::to_string(GetCurrentProcessId()) + ".log";
  DeleteFileA(words.c_str());
  sim::SimConfig config;
  // DF0: is listed among the volumes, but its folder is not there.
  config.volumes = {{"DF0", served_.File("gone")}, {"DH0", served_.path()}};
  config.logFile = words;
  amiga_ = sim::InProcessAmiga::Start(config);
  ASSERT_NE(amiga_, nullptr);
  window_->state().context.port = nullptr;
  window_->state().portHandle = amiga_->OpenPort();
  HWND list = window_->listBox();
  Command(kCommandDrive);
  ASSERT_EQ(ListRows(list), (std::vector<std::string>{"DF0:", "DH0:"}));

  const std::string refusal =
      "The Amiga refused to list DF0:: it is not a folder, or it is gone. Parent goes back.";
  DoubleClickRow(*window_, 0);
  ASSERT_TRUE(PumpUntil([&] { return ListRows(list) == std::vector<std::string>{refusal}; }))
      << ::testing::PrintToString(ListRows(list));
  EXPECT_EQ(window_->state().remotePath, "DF0:");
  EXPECT_EQ(testing::WindowText(window_->window()), "VODORARAVAVIRI(v0.5)-DF0:");

  const std::string before = LocalText(words);
  ASSERT_NE(before.find("DCMD"), std::string::npos) << before;
  {
    BoxWatch boxes(window_->window());
    DoubleClickRow(*window_, 0);
    Pump(500);
    window_->rows().SelectOnly(0);
    ASSERT_TRUE(PressKey(*window_, list, VK_RETURN));
    Pump(100);
    EXPECT_EQ(boxes.said(), std::vector<std::string>{});
  }
  EXPECT_EQ(LocalText(words), before) << "the refusal went to the Amiga as a path";
  EXPECT_EQ(ListRows(list), std::vector<std::string>{refusal});
  EXPECT_EQ(window_->state().remotePath, "DF0:");
  EXPECT_EQ(testing::WindowText(window_->window()), "VODORARAVAVIRI(v0.5)-DF0:");
  EXPECT_EQ(StatusFields(window_->statusBar()).back(), "DF0:");

  // Parent from there goes back to the volumes, as the row says.
  Command(kCommandParent);
  EXPECT_EQ(window_->state().remotePath, "");
  EXPECT_EQ(ListRows(list), (std::vector<std::string>{"DF0:", "DH0:"}));
  DeleteFileA(words.c_str());
}

}  // namespace
}  // namespace mivo
