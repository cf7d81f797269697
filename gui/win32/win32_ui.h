// The Ui seam over Win32: message boxes, the open and save choosers, the
// title, the modal progress dialog (102), the busy wait and the dialogs 103,
// 107, 109, 110 and 111. Everything runs on the user-interface thread.
#pragma once

#include <windows.h>

#include <string>

#include "app/ui.h"

namespace mivo::win32gui {

class ListBoxRows;

// Posted to the user-interface thread when a wait's work has ended.
inline constexpr UINT kWaitEndedMessage = WM_APP + 1;

class Win32Ui final : public Ui {
 public:
  explicit Win32Ui(HINSTANCE instance) : instance_(instance) {}
  void SetMainWindow(HWND window) { mainWindow_ = window; }
  HWND mainWindow() const { return mainWindow_; }
  // The main list, whose figures feed the progress dialog's bar.
  void SetRows(ListBoxRows* rows) { rows_ = rows; }
  HINSTANCE instance() const { return instance_; }
  // True while a wait, a dialog, a message box or a chooser of this Ui is up:
  // the main window then takes no commands (one command at a time), also
  // none that another program posts to it.
  bool Modal() const { return modalDepth_ > 0; }
  // True during a busy wait (a listing, the probe, a hold-back): the main
  // window shows the busy cursor.
  bool Busy() const { return busyDepth_ > 0; }

  void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  std::optional<std::string> ChooseOpenFile(FileKind kind) override;
  std::optional<std::string> ChooseSaveFile(FileKind kind, const std::string& defaultExtension,
                                            const std::string& proposedName) override;
  std::optional<std::string> ChooseFolder() override;
  void SetTitle(const std::string& title) override;

  void RunProgress(WaitSession& session) override;
  void RunBusy(WaitSession& session) override;

  void RunPropertiesDialog(PropertiesDialogModel& model) override;
  void RunSerialPortDialog(SerialPortDialogModel& model) override;
  void RunFreeTestDialog(FreeTestDialogModel& model) override;
  void RunAboutDialog(const AboutDialogModel& model) override;
  void RunAlignDialog(AlignDialogModel& model) override;

 private:
  // The window a box, a chooser or a dialog belongs to: the dialog of the
  // main window that is up (a box of the Align dialog is its own, so that
  // the dialog waits for it and the main window is not enabled behind the
  // dialog when the box closes), else the main window. Before the window is
  // shown, none.
  HWND Owner() const;
  // After the last dialog, box, chooser or wait, the keyboard is the main
  // window's again, on the control that had it (or the list).
  void FocusMainWindow();
  std::optional<std::string> RunChooser(FileKind kind, const std::string& defaultExtension,
                                        bool save, const std::string& proposedName);

  HINSTANCE instance_;
  HWND mainWindow_ = nullptr;
  ListBoxRows* rows_ = nullptr;
  int modalDepth_ = 0;
  int busyDepth_ = 0;
  // The control of the main window that had the focus when the first
  // dialog, box or wait of a command came up.
  HWND focusBefore_ = nullptr;
  class ModalScope {
   public:
    explicit ModalScope(Win32Ui& ui);
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

   private:
    Win32Ui& ui_;
  };
  struct BusyScope {
    explicit BusyScope(int& depth) : depth_(depth) { ++depth_; }
    ~BusyScope() { --depth_; }
    int& depth_;
  };
  // What a direction's choosers remember while the program runs: the path
  // chosen last (shown when nothing is proposed) and its folder (where a
  // proposed name goes). Sending and receiving keep their own, so a receive
  // does not move the next send's chooser away from the files to send.
  struct ChooserMemory {
    std::wstring file;
    std::wstring folder;
  };
  ChooserMemory opened_;  // Send's choosers: files read
  ChooserMemory saved_;   // Receive's choosers and the receive folder: files written
};

}  // namespace mivo::win32gui
