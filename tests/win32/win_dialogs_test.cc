// The dialogs of mivo-win.exe run from its menu, modally, on the real window
// under Wine, with the simulated Amiga of --demo at COM1. A helper thread
// plays the user: it waits for the dialog, works its controls, presses a
// button.
#include <windows.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "app/app_texts.h"
#include "dialogs/dialog_texts.h"
#include "dialogs/free_test_dialog.h"
#include "files/local_file.h"
#include "files/win32/wide_text.h"
#include "gui/win32/main_window.h"
#include "gui/win32/resource_ids.h"
#include "shell/shell.h"
#include "tests/align/hunk_fixture.h"
#include "tests/win32/demo_window.h"
#include "tests/win32/wine_rig.h"

namespace mivo {
namespace {

using testing::WindowText;

using testing::MessageText;
using testing::Press;
using testing::User;

using Win32Dialogs = testing::DemoWindow;

TEST_F(Win32Dialogs, PropertiesOkMovesBothEndsToTheRateShown) {
  std::string caption;
  std::string shownFirst, shownChosen;
  std::string waitText;
  {
    User user(window_->window(), [&](HWND dialog) {
      caption = WindowText(dialog);
      shownFirst = WindowText(GetDlgItem(dialog, IDC_BAUD_RATES));
      waitText = WindowText(GetDlgItem(dialog, IDC_WAIT_TIME));
      shownChosen = testing::ChooseRow(dialog, IDC_BAUD_RATES, 1);
      SetDlgItemTextW(dialog, IDC_MAX_ERRORS, L"6");
      Press(dialog, IDOK);
    });
    Command(kCommandProperties);
  }
  EXPECT_EQ(caption, "Properties");
  EXPECT_EQ(shownFirst, "9600 baud");
  EXPECT_EQ(shownChosen, "19200 baud");
  EXPECT_EQ(waitText, "50");
  EXPECT_EQ(window_->state().settings.baudRate, 19200u);
  EXPECT_EQ(window_->state().settings.maxCrcErrors, 6u);
  EXPECT_EQ(GetBaudRate(window_->state().portHandle.get()), 19200u);
  EXPECT_TRUE(IsWindowEnabled(window_->window()));
}

// A field that is no number in its range is refused with its range, by
// Return as by OK; the dialog stays up and nothing goes to the Amiga.
TEST_F(Win32Dialogs, PropertiesRefusesAFieldOutOfItsRange) {
  std::string said;
  bool upAfter = false;
  {
    User user(window_->window(), [&](HWND dialog) {
      SetDlgItemTextW(dialog, IDC_MAX_ERRORS, L"abc");
      HWND field = GetDlgItem(dialog, IDC_MAX_ERRORS);
      SetForegroundWindow(dialog);
      PostMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(field), TRUE);
      Sleep(100);
      User box(
          dialog,
          [&](HWND message) {
            said = MessageText(message);
            Press(message, IDOK);
          },
          nullptr);
      INPUT keys[2] = {};
      keys[0].type = keys[1].type = INPUT_KEYBOARD;
      keys[0].ki.wVk = keys[1].ki.wVk = VK_RETURN;
      keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
      SendInput(2, keys, sizeof(INPUT));
      for (int i = 0; i < 200 && said.empty(); ++i) Sleep(10);
      Sleep(100);
      upAfter = IsWindowVisible(dialog) != 0;
      Press(dialog, IDCANCEL);
    });
    Command(kCommandProperties);
  }
  EXPECT_EQ(said, "Max Error CRC must be a number from 0 to 16, not \"abc\".");
  EXPECT_TRUE(upAfter);
  EXPECT_EQ(window_->state().settings.maxCrcErrors, 4u);
}

TEST_F(Win32Dialogs, PropertiesCancelChangesNothing) {
  {
    User user(window_->window(), [](HWND dialog) {
      testing::ChooseRow(dialog, IDC_BAUD_RATES, 3);
      Press(dialog, IDCANCEL);
    });
    Command(kCommandProperties);
  }
  EXPECT_EQ(window_->state().settings.baudRate, 9600u);
  EXPECT_EQ(GetBaudRate(window_->state().portHandle.get()), 9600u);
}

TEST_F(Win32Dialogs, SerialPortShowsTheCurrentPortAndFivePorts) {
  std::string caption;
  int rows = 0;
  std::string shown;
  {
    User user(window_->window(), [&](HWND dialog) {
      caption = WindowText(dialog);
      rows = static_cast<int>(SendDlgItemMessageW(dialog, IDC_PORTS, CB_GETCOUNT, 0, 0));
      shown = WindowText(GetDlgItem(dialog, IDC_PORTS));
      Press(dialog, IDOK);  // the current port, shown: opened again
    });
    Command(kCommandSerial);
  }
  EXPECT_EQ(caption, "Change Port (Current:COM1)");
  EXPECT_EQ(rows, 5);
  EXPECT_EQ(shown, std::string("COM 1  ") + texts::kDemoPortName + "  in use here");
  ASSERT_NE(window_->state().portHandle, nullptr);
  EXPECT_EQ(window_->state().context.port, window_->state().portHandle.get());
  EXPECT_EQ(window_->state().currentPortIndex, 0u);
  Command(kCommandDrive);  // and the simulated Amiga answers on the port opened again
  EXPECT_EQ(SendMessageW(window_->listBox(), LB_GETCOUNT, 0, 0), 3);
}

TEST_F(Win32Dialogs, SerialPortOkOpensTheSecondPortWhenItIsShown) {
  // COM2 is the far end of the test prefix's null-modem pair (wine_prefix.sh).
  std::string shown;
  {
    User user(window_->window(), [&](HWND dialog) {
      shown = testing::ChooseRow(dialog, IDC_PORTS, 1);
      Press(dialog, IDOK);
    });
    Command(kCommandSerial);
  }
  EXPECT_EQ(shown, "COM 2  free");
  EXPECT_EQ(window_->state().currentPortIndex, 1u);
  EXPECT_NE(window_->state().portHandle, nullptr);
}

TEST_F(Win32Dialogs, APortThatDoesNotOpenSaysSoAndTheOldOneStays) {
  // The test prefix maps COM4 to a device that is not there (wine_prefix.sh).
  std::string said;
  std::string boxCaption;
  SerialPort* before = window_->state().portHandle.get();
  {
    User user(window_->window(), [&](HWND dialog) {
      testing::ChooseRow(dialog, IDC_PORTS, 3);
      Press(dialog, IDOK);
      // "Invalid Port, sorry." comes while the dialog is still up.
      User box(
          dialog,  // a box of the dialog belongs to it
          [&](HWND message) {
            boxCaption = WindowText(message);
            said = MessageText(message);
            Press(message, IDOK);
          },
          dialog);
    });
    Command(kCommandSerial);
  }
  // The Part's text first, then why that port did not open and where the link stays.
  EXPECT_EQ(said.rfind(std::string(texts::kInvalidPort) + "\n\nCOM4", 0), 0u) << said;
  EXPECT_NE(said.find("\nThe link stays on COM1 "), std::string::npos) << said;
  EXPECT_EQ(boxCaption, texts::kPortCaption);
  EXPECT_EQ(window_->state().portHandle.get(), before) << "the old port stayed open";
  EXPECT_EQ(window_->state().currentPortIndex, 0u);
  Command(kCommandDrive);  // and the simulated Amiga still answers on it
  EXPECT_EQ(SendMessageW(window_->listBox(), LB_GETCOUNT, 0, 0), 3);
}

TEST_F(Win32Dialogs, FreeTestSentGoesOutAt115200AndTheRateComesBackOnClose) {
  std::string shownBack;
  std::string status;
  bool openAfterSent = false;
  uint32_t rateAfterSent = 0;
  const uint32_t rateBefore = GetBaudRate(window_->state().portHandle.get());
  {
    User user(window_->window(), [&](HWND dialog) {
      SetDlgItemTextW(dialog, IDC_FREE_TEXT, L"hello amiga");
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_FREE_SENT, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_FREE_SENT)));
      shownBack = WindowText(GetDlgItem(dialog, IDC_FREE_TEXT));
      status = WindowText(GetDlgItem(dialog, IDC_FREE_STATUS));
      openAfterSent = IsWindowVisible(dialog) != 0;
      rateAfterSent = GetBaudRate(window_->state().portHandle.get());
      Press(dialog, IDOK);
    });
    Command(kCommandFreeTest);
  }
  EXPECT_TRUE(openAfterSent);
  EXPECT_EQ(shownBack, "hello amiga");
  // The sign that it went: the count and the port.
  EXPECT_EQ(status.rfind("11 bytes sent on COM1", 0), 0u) << status;
  EXPECT_NE(status.find("at 115200 baud."), std::string::npos) << status;
  EXPECT_EQ(rateAfterSent, kFreeTestBaudRate);
  // Once closed, the link's rate again.
  EXPECT_EQ(GetBaudRate(window_->state().portHandle.get()), rateBefore);
}

// The choosers' file name field (Wine's and Windows' templates).
constexpr int kChooserFileName = 1148;

// Answers the file chooser that `button` of `dialog` opens with `path`; the
// chooser belongs to `owner`.
void Choose(HWND owner, HWND dialog, int button, const std::string& path) {
  // Set up before the button is pressed, so that somebody is there to answer the chooser when it
  // appears.
  User chooser(
      owner,
      [&](HWND box) {
        // The widened path is a temporary that lives until the call returns. That is long enough,
        // because WM_SETTEXT copies the text.
        SendDlgItemMessageW(box, kChooserFileName, WM_SETTEXT, 0,
                            reinterpret_cast<LPARAM>(win32::Widen(path).c_str()));
        Press(box, IDOK);
      },
      dialog);
  Press(dialog, button);
}

TEST_F(Win32Dialogs, AlignTakesBothFilesFromTheChoosersAndWritesTheAlignedOne) {
  testing::WideTempDir dir;  // the choosers hand back names outside the ANSI code page
  const std::string source = dir.File("\xd0\x9f\xd1\x80\xd0\xbe\xd0\xb3");  // Прог
  const std::string dest = dir.File("aligned-\xc3\xa9");
  {
    auto file = LocalFile::CreateAnew(source);
    ASSERT_NE(file, nullptr);
    const auto bytes = testing::OneCodeHunk(10);
    ASSERT_EQ(file->Write(bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.size());
  }
  std::string sourceShown, destShown, alignmentShown, said, saidCaption;
  {
    User user(window_->window(), [&](HWND dialog) {
      alignmentShown = WindowText(GetDlgItem(dialog, IDC_ALIGN_ALIGNMENT));
      Choose(dialog, dialog, IDC_ALIGN_SOURCE_CHOOSE, source);
      for (int i = 0; i < 500 && WindowText(GetDlgItem(dialog, IDC_ALIGN_SOURCE)).empty(); ++i) {
        Sleep(10);
      }
      sourceShown = WindowText(GetDlgItem(dialog, IDC_ALIGN_SOURCE));
      Choose(dialog, dialog, IDC_ALIGN_DEST_CHOOSE, dest);
      for (int i = 0; i < 500 && WindowText(GetDlgItem(dialog, IDC_ALIGN_DEST)).empty(); ++i) {
        Sleep(10);
      }
      destShown = WindowText(GetDlgItem(dialog, IDC_ALIGN_DEST));
      User box(
          dialog,  // a box of the dialog belongs to it
          [&](HWND message) {
            saidCaption = WindowText(message);
            said = MessageText(message);
            Press(message, IDOK);
          },
          dialog);
      Press(dialog, IDOK);
    });
    Command(kCommandAlign);
  }
  EXPECT_EQ(alignmentShown, "200");
  EXPECT_EQ(sourceShown, source);
  EXPECT_EQ(destShown, dest);
  EXPECT_EQ(said, texts::kAlignDone);
  EXPECT_EQ(saidCaption, texts::kAlignSuccessCaption);
  auto aligned = LocalFile::OpenForReading(dest);
  ASSERT_NE(aligned, nullptr);
  EXPECT_GT(aligned->Size(), 0);
  EXPECT_EQ(aligned->Size() % 200, 0);
}

// Paths typed into the fields count; a failure says why and keeps the dialog
// up with what was typed, and a second OK with a good destination aligns.
TEST_F(Win32Dialogs, AlignTakesTypedPathsAndAFailureKeepsTheDialog) {
  testing::WideTempDir dir;
  const std::string source = dir.File("prog");
  const std::string bad = dir.File("no-such-folder\\out");
  const std::string dest = dir.File("out");
  {
    auto file = LocalFile::CreateAnew(source);
    ASSERT_NE(file, nullptr);
    const auto bytes = testing::OneCodeHunk(10);
    ASSERT_EQ(file->Write(bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.size());
  }
  std::string first, failed, second, kept;
  bool upAfterFailure = false;
  {
    User user(window_->window(), [&](HWND dialog) {
      SetDlgItemTextW(dialog, IDC_ALIGN_SOURCE, win32::Widen(source).c_str());
      SetDlgItemTextW(dialog, IDC_ALIGN_DEST, win32::Widen(bad).c_str());
      {
        // The aligner's box says why, then "Failed !".
        User box(
            dialog,  // a box of the dialog belongs to it
            [&](HWND message) {
              first = MessageText(message);
              Press(message, IDOK);
              for (int i = 0; i < 500 && IsWindow(message); ++i) Sleep(10);
              User then(
                  dialog,
                  [&](HWND next) {
                    failed = MessageText(next);
                    Press(next, IDOK);
                  },
                  nullptr, "Error");
            },
            dialog);
        Press(dialog, IDOK);
      }
      Sleep(200);
      upAfterFailure = IsWindowVisible(dialog) != 0;
      kept = WindowText(GetDlgItem(dialog, IDC_ALIGN_SOURCE));
      SetDlgItemTextW(dialog, IDC_ALIGN_DEST, win32::Widen(dest).c_str());
      User box(dialog, [&](HWND message) {
        second = MessageText(message);
        Press(message, IDOK);
      });
      Press(dialog, IDOK);
    });
    Command(kCommandAlign);
  }
  EXPECT_NE(first.find("no-such-folder"), std::string::npos) << first;  // why, first
  EXPECT_EQ(failed.rfind("Failed !", 0), 0u) << failed;
  EXPECT_TRUE(upAfterFailure);
  EXPECT_EQ(kept, source);
  EXPECT_EQ(second, texts::kAlignDone);
  auto aligned = LocalFile::OpenForReading(dest);
  ASSERT_NE(aligned, nullptr);
  EXPECT_EQ(aligned->Size() % 200, 0);
}

TEST_F(Win32Dialogs, AboutClosesOnOk) {
  std::string caption;
  {
    User user(window_->window(), [&](HWND dialog) {
      caption = WindowText(dialog);
      Press(dialog, IDOK);
    });
    Command(kCommandAbout);
  }
  EXPECT_EQ(caption, "A propos");
  EXPECT_TRUE(IsWindowEnabled(window_->window()));
}

TEST_F(Win32Dialogs, ACommandPostedWhileADialogIsUpIsNotRun) {
  {
    User user(window_->window(), [&](HWND dialog) {
      // Another program (or a stray message) asks for Drive meanwhile.
      PostMessageW(window_->window(), WM_COMMAND, MAKEWPARAM(kCommandDrive, BN_CLICKED), 0);
      // Allows that loop 300 ms to deliver the command while the dialog is still up; with OK
      // pressed at once, it might be delivered only after the dialog had closed.
      Sleep(300);
      Press(dialog, IDOK);
    });
    Command(kCommandAbout);
  }
  // Messages still queued are dispatched now, so a command that was merely delayed would also run
  // and show in the list.
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  // Drive fills this list, with three rows in the port test above, so an empty list shows that the
  // command was dropped.
  EXPECT_EQ(SendMessageW(window_->listBox(), LB_GETCOUNT, 0, 0), 0)
      << "Drive ran inside the About box";
}

}  // namespace
}  // namespace mivo
