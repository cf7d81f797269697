// Where mivo-win.exe's boxes, choosers and dialogs belong and where the
// keyboard goes after them, on the real window under Wine with the simulated
// Amiga of --demo: each belongs to the main window (or to the dialog of it
// that is up), the keyboard is back on the main window's control after each,
// and the choosers start in Documents, sending and receiving each in the
// folder it chose last.
#include <windows.h>
#include <gtest/gtest.h>
#include <shlobj.h>
// after windows.h
#include <commdlg.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "files/win32/wide_text.h"
#include "gui/win32/main_window.h"
#include "gui/win32/resource_ids.h"
#include "shell/menu.h"
#include "tests/win32/demo_window.h"
#include "tests/win32/wine_rig.h"

namespace mivo {
namespace {

using testing::Press;
using testing::WindowText;

// What the user saw of a box or dialog: its caption, its owner, whether the
// main window took input meanwhile, the folder and name of a chooser.
struct Seen {
  std::string caption;
  HWND owner = nullptr;
  bool mainEnabled = true;
  std::string folder;
  std::string name;
};

std::string FolderOf(HWND chooser) {
  wchar_t path[MAX_PATH] = {};
  SendMessageW(chooser, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(path));
  return win32::Narrow(path);
}

HWND NameField(HWND chooser) {
  for (int id : {1148, 1152}) {  // the file name's combo box or edit field
    if (HWND field = GetDlgItem(chooser, id)) return field;
  }
  return nullptr;
}

std::string FieldText(HWND field) {
  wchar_t text[MAX_PATH] = {};
  SendMessageW(field, WM_GETTEXT, MAX_PATH, reinterpret_cast<LPARAM>(text));
  return win32::Narrow(text);
}

// The user, on a thread of its own: waits up to 20 s for a visible dialog of
// the window's thread other than `skip`, whoever owns it, notes what it
// shows and hands it to `act`.
class Watcher {
 public:
  Watcher(HWND main, std::function<void(HWND, Seen&)> act, HWND skip = nullptr)
      : thread_([this, main, skip, act = std::move(act)] {
          const DWORD ui = GetWindowThreadProcessId(main, nullptr);
          for (int i = 0; i < 2000; ++i) {
            struct Search {
              HWND skip;
              HWND found = nullptr;
            } search{skip};
            EnumThreadWindows(
                ui,
                [](HWND window, LPARAM data) -> BOOL {
                  auto* wanted = reinterpret_cast<Search*>(data);
                  wchar_t name[16] = {};
                  GetClassNameW(window, name, 16);
                  if (window != wanted->skip && lstrcmpW(name, L"#32770") == 0 &&
                      IsWindowVisible(window)) {
                    wanted->found = window;
                    return FALSE;
                  }
                  return TRUE;
                },
                reinterpret_cast<LPARAM>(&search));
            if (search.found) {
              Sleep(50);  // the dialog has come up whole
              seen.caption = WindowText(search.found);
              seen.owner = GetWindow(search.found, GW_OWNER);
              seen.mainEnabled = IsWindowEnabled(main) != 0;
              act(search.found, seen);
              return;
            }
            Sleep(10);
          }
        }) {}
  ~Watcher() { thread_.join(); }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  Seen seen;

 private:
  std::thread thread_;
};

std::string Lower(std::string path) {
  std::transform(path.begin(), path.end(), path.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

std::string Documents() {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path);
  return win32::Narrow(path);
}

class Win32BoxOwners : public testing::DemoWindow {
 protected:
  HWND Main() const { return window_->window(); }
  // The control the user left the keyboard on before a command.
  HWND FocusOn(HWND control) {
    SetActiveWindow(Main());
    SetFocus(control);
    return GetFocus();
  }
};

TEST_F(Win32BoxOwners, EveryBoxAndDialogBelongsToTheMainWindowAndTheKeyboardComesBack) {
  struct Case {
    const char* name;
    std::function<void()> run;
    int button;  // pressed in the box or dialog
  };
  win32gui::Win32Ui& ui = window_->ui();
  const std::vector<Case> cases = {
      {"a question", [&] { ui.AskYesNo("Replace it?", "Receive"); }, IDNO},
      {"a notice", [&] { ui.ShowMessage("Done.", "Receive", MessageIcon::kInformation); }, IDOK},
      {"About", [&] { Command(kCommandAbout); }, IDOK},
      {"Properties", [&] { Command(kCommandProperties); }, IDCANCEL},
      {"Serial....", [&] { Command(kCommandSerial); }, IDCANCEL},
      {"Align File...", [&] { Command(kCommandAlign); }, IDCANCEL},
      // With no Amiga path shown, Send "File..." asks first.
      {"the question before a send to RAM:", [&] { Command(kCommandSendFile); }, IDNO},
      {"the save chooser", [&] { Command(kCommandRom); }, IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The keyboard on a button, as after a click on it.
    HWND before = FocusOn(window_->button(3));
    ASSERT_EQ(before, window_->button(3));
    Seen seen;
    {
      Watcher user(Main(), [&](HWND box, Seen&) { Press(box, c.button); });
      c.run();
      seen = user.seen;
    }
    ASSERT_FALSE(seen.caption.empty() && seen.owner == nullptr) << "nothing came up";
    EXPECT_EQ(seen.owner, Main()) << seen.caption;
    EXPECT_FALSE(seen.mainEnabled) << "the main window took input behind " << seen.caption;
    EXPECT_EQ(GetActiveWindow(), Main());
    EXPECT_EQ(GetFocus(), before) << "the keyboard did not come back after " << seen.caption;
  }
}

// The chooser of the source and the box after OK, both from within Align
// File...: owned by the main window, either would enable it behind the
// dialog when it closes.
TEST_F(Win32BoxOwners, TheChooserAndTheBoxOfTheAlignDialogBelongToIt) {
  HWND before = FocusOn(window_->listBox());
  HWND align = nullptr;
  Seen dialog;
  Seen chooser;
  Seen box;
  bool mainEnabledAfterChooser = true;
  bool dialogEnabledAfterChooser = false;
  {
    Watcher user(Main(), [&](HWND window, Seen& seen) {
      align = window;
      dialog = seen;
      Press(align, IDC_ALIGN_SOURCE_CHOOSE);
      {
        Watcher chooserUser(
            Main(),
            [&](HWND opened, Seen& seenChooser) {
              chooser = seenChooser;
              Press(opened, IDCANCEL);
            },
            align);
      }
      Sleep(200);
      mainEnabledAfterChooser = IsWindowEnabled(Main()) != 0;
      dialogEnabledAfterChooser = IsWindowEnabled(align) != 0;
      Press(align, IDOK);  // no files chosen: a box says so
      {
        Watcher boxUser(
            Main(),
            [&](HWND message, Seen& seenBox) {
              box = seenBox;
              Press(message, IDOK);
            },
            align);
      }
      // Whether the dialog stays up for another try or closes, it goes now.
      Sleep(200);
      if (IsWindow(align) && IsWindowVisible(align)) Press(align, IDCANCEL);
    });
    Command(kCommandAlign);
  }
  EXPECT_EQ(dialog.owner, Main());
  ASSERT_NE(align, nullptr);
  EXPECT_EQ(chooser.owner, align);
  EXPECT_FALSE(mainEnabledAfterChooser) << "the chooser enabled the main window behind the dialog";
  EXPECT_TRUE(dialogEnabledAfterChooser);
  ASSERT_FALSE(box.caption.empty()) << "no box after OK without files";
  EXPECT_EQ(box.owner, align) << box.caption;
  EXPECT_FALSE(box.mainEnabled);
  EXPECT_EQ(GetActiveWindow(), Main());
  EXPECT_EQ(GetFocus(), before);
}

// The ROM dump's chooser first, then Send "File...", then the dump's again.
TEST_F(Win32BoxOwners, TheChoosersStartInDocumentsAndSendAndReceiveEachKeepTheirFolder) {
  testing::WideTempDir folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string rom = folder.File("k.rom");
  HWND before = FocusOn(window_->button(0));
  Seen first;
  {
    Watcher user(Main(), [&](HWND chooser, Seen& seen) {
      seen.folder = FolderOf(chooser);
      first = seen;
      SendMessageW(NameField(chooser), WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(win32::Widen(rom).c_str()));
      Press(chooser, IDOK);
    });
    Command(kCommandRom);  // returns once the dump has run
  }
  EXPECT_EQ(Lower(first.folder), Lower(Documents())) << "the first Save As";
  EXPECT_EQ(first.owner, Main());
  EXPECT_TRUE(testing::WideFileExists(rom));
  EXPECT_EQ(GetActiveWindow(), Main());
  EXPECT_EQ(GetFocus(), before) << "the keyboard did not come back after the dump";

  Seen send;
  {
    Watcher user(Main(), [&](HWND question, Seen&) {
      Press(question, IDYES);  // to RAM:, as no Amiga path is shown
      Watcher chooserUser(
          Main(),
          [&](HWND chooser, Seen& seen) {
            seen.folder = FolderOf(chooser);
            send = seen;
            Press(chooser, IDCANCEL);
          },
          question);
    });
    Command(kCommandSendFile);
  }
  EXPECT_EQ(send.owner, Main());
  EXPECT_EQ(Lower(send.folder), Lower(Documents())) << "the receive moved the send's folder";

  Seen again;
  {
    Watcher user(Main(), [&](HWND chooser, Seen& seen) {
      seen.folder = FolderOf(chooser);
      seen.name = FieldText(NameField(chooser));
      again = seen;
      Press(chooser, IDCANCEL);
    });
    Command(kCommandRom);
  }
  EXPECT_EQ(Lower(again.folder), Lower(folder.path())) << "the save chooser forgot its folder";
  EXPECT_EQ(again.name, "kickstart.rom");
}

}  // namespace
}  // namespace mivo
