#include "gui/win32/win32_ui.h"

#include <commdlg.h>

#include "app/display_text.h"
#include "gui/win32/dialog_procs.h"
#include "gui/win32/resource_ids.h"
#include "gui/win32/win_texts.h"
#include "files/win32/wide_text.h"

namespace mivo::win32gui {
namespace {

using win32::Narrow;
using win32::Widen;

UINT IconFlags(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation:
      return MB_ICONINFORMATION;
    case MessageIcon::kQuestion:
      return MB_ICONQUESTION;
    case MessageIcon::kError:
      return MB_ICONERROR;
    case MessageIcon::kNone:
      break;
  }
  return 0;
}

const wchar_t* Filter(FileKind kind) {
  switch (kind) {
    case FileKind::kAdf:
      return texts::kAdfFilter;
    case FileKind::kRom:
      return texts::kRomFilter;
    case FileKind::kAny:
      break;
  }
  return texts::kAllFilter;
}

// The chooser wants an extension without its dot ("adf"); the program
// names them "*.adf" or ".adf".
std::wstring BareExtension(const std::string& extension) {
  size_t start = 0;
  while (start < extension.size() && (extension[start] == '*' || extension[start] == '.')) ++start;
  return Widen(extension.substr(start));
}

std::wstring KindExtension(FileKind kind) {
  switch (kind) {
    case FileKind::kAdf:
      return L"adf";
    case FileKind::kRom:
      return L"rom";
    case FileKind::kAny:
      break;
  }
  return L"";
}

// Ends the wait it belongs to from any thread: a posted message never blocks.
class PostingView final : public ProgressView {
 public:
  explicit PostingView(DWORD thread) : thread_(thread) {}
  void CloseProgress() override {
    PostThreadMessageW(thread_, kWaitEndedMessage, 0, reinterpret_cast<LPARAM>(this));
  }

 private:
  DWORD thread_;
};

}  // namespace

HWND Win32Ui::Owner() const {
  return mainWindow_ && IsWindowVisible(mainWindow_) ? mainWindow_ : nullptr;
}

void Win32Ui::ShowMessage(const std::string& text, const std::string& caption,
                          MessageIcon icon) {
  const ModalScope modal(modalDepth_);
  MessageBoxW(Owner(), Widen(text).c_str(), Widen(caption).c_str(), MB_OK | IconFlags(icon));
}

bool Win32Ui::AskYesNo(const std::string& text, const std::string& caption) {
  const ModalScope modal(modalDepth_);
  return MessageBoxW(nullptr, Widen(text).c_str(), Widen(caption).c_str(),
                     MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL) == IDYES;
}

std::optional<std::string> Win32Ui::RunChooser(FileKind kind, const std::string& defaultExtension,
                                               bool save) {
  const ModalScope modal(modalDepth_);
  wchar_t file[MAX_PATH] = {};
  lastFile_.copy(file, MAX_PATH - 1);
  const std::wstring extension = save ? BareExtension(defaultExtension) : KindExtension(kind);
  OPENFILENAMEW dialog{};
  dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
  dialog.hwndOwner = Owner();
  dialog.lpstrFilter = Filter(kind);
  dialog.lpstrFile = file;
  dialog.nMaxFile = MAX_PATH;
  dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
  dialog.Flags = save ? OFN_OVERWRITEPROMPT : (OFN_HIDEREADONLY | OFN_CREATEPROMPT);
  const BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
  if (!chosen) return std::nullopt;
  lastFile_ = file;
  return Narrow(lastFile_);
}

std::optional<std::string> Win32Ui::ChooseOpenFile(FileKind kind) {
  return RunChooser(kind, {}, false);
}

std::optional<std::string> Win32Ui::ChooseSaveFile(FileKind kind,
                                                   const std::string& defaultExtension) {
  return RunChooser(kind, defaultExtension, true);
}

void Win32Ui::SetTitle(const std::string& title) {
  // The title holds the Amiga path's own bytes.
  if (mainWindow_) SetWindowTextW(mainWindow_, Widen(DisplayText(title)).c_str());
}

void Win32Ui::RunProgress(WaitSession& session) {
  const ModalScope modal(modalDepth_);
  ProgressDialogData data{&session, instance_, nullptr, false};
  DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_PROGRESS), mainWindow_, ProgressDialog,
                  reinterpret_cast<LPARAM>(&data));
  if (data.attached) session.Detach(*data.view);
}

void Win32Ui::RunBusy(WaitSession& session) {
  const ModalScope modal(modalDepth_);
  PostingView view(GetCurrentThreadId());
  // No input reaches the main window meanwhile; it still repaints, and the
  // worker's list calls are served by the loop below.
  const bool wasEnabled = mainWindow_ && IsWindowEnabled(mainWindow_);
  if (wasEnabled) EnableWindow(mainWindow_, FALSE);
  HCURSOR before = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  bool quit = false;
  WPARAM quitCode = 0;
  if (!session.Attach(view)) {
    MSG message;
    for (;;) {
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got == -1) break;
      if (got == 0) {  // the quit message waits until the wait is over
        quit = true;
        quitCode = message.wParam;
        continue;
      }
      if (message.hwnd == nullptr && message.message == kWaitEndedMessage) {
        if (message.lParam == reinterpret_cast<LPARAM>(&view)) break;
        continue;  // a late one of an earlier wait
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  session.Detach(view);
  SetCursor(before);
  if (wasEnabled) EnableWindow(mainWindow_, TRUE);
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
}

void Win32Ui::RunPropertiesDialog(PropertiesDialogModel& model) {
  const ModalScope modal(modalDepth_);
  DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_PROPERTIES), mainWindow_, PropertiesDialog,
                  reinterpret_cast<LPARAM>(&model));
}

void Win32Ui::RunSerialPortDialog(SerialPortDialogModel& model) {
  const ModalScope modal(modalDepth_);
  DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_SERIAL_PORT), mainWindow_, SerialPortDialog,
                  reinterpret_cast<LPARAM>(&model));
}

void Win32Ui::RunFreeTestDialog(FreeTestDialogModel& model) {
  const ModalScope modal(modalDepth_);
  DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_FREE_TEST), mainWindow_, FreeTestDialog,
                  reinterpret_cast<LPARAM>(&model));
}

void Win32Ui::RunAboutDialog(const AboutDialogModel& model) {
  const ModalScope modal(modalDepth_);
  DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_ABOUT), mainWindow_, AboutDialog,
                  reinterpret_cast<LPARAM>(&model));
}

void Win32Ui::RunAlignDialog(AlignDialogModel& model) {
  const ModalScope modal(modalDepth_);
  AlignDialogData data{&model, this};
  DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_ALIGN), mainWindow_, AlignDialog,
                  reinterpret_cast<LPARAM>(&data));
}

}  // namespace mivo::win32gui
