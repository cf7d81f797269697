#include "gui/win32/win32_ui.h"

#include <commdlg.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <optional>
#include <vector>

#include "app/display_text.h"
#include "files/win32/wide_text.h"
#include "gui/win32/dialog_procs.h"
#include "gui/win32/list_box_rows.h"
#include "gui/win32/resource_ids.h"
#include "gui/win32/win_texts.h"

namespace mivo::win32gui {
namespace {

using win32::Narrow;
using win32::Widen;

// kNone gives 0, which adds no bits to the MB_OK it is combined with.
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
  // "*.adf" moves start past '*' and '.' to 2 and gives "adf"; an extension of nothing but stars
  // and dots gives an empty string, which RunChooser turns into no default extension.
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

// The folder part of a chosen path.
std::wstring FolderOf(const std::wstring& path) {
  // Either slash counts: "C:\disks\a.adf" gives "C:\disks", and a bare file name gives an empty
  // folder.
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// The user's Documents: where a chooser starts before anything was chosen in
// its direction. Without it, the system starts in the current folder, which
// for an installed program is its folder under Program Files.
std::wstring DocumentsFolder() {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path))) {
    return {};
  }
  return path;
}

// The folder chooser of Windows Vista and later.
std::optional<std::wstring> PickFolder(HWND owner, const std::wstring& start) {
  // The result has three meanings for ChooseFolder: no value leads to the older chooser, an empty
  // string means cancelled, anything else is the folder.
  IFileOpenDialog* dialog = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&dialog)))) {
    return std::nullopt;
  }
  std::optional<std::wstring> chosen;
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // The flags are added to the dialog's own defaults. FOS_FORCEFILESYSTEM limits the choice to
  // items with a real path, which SIGDN_FILESYSPATH below needs.
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
  IShellItem* folder = nullptr;
  // The start folder is only a wish: if it has since been deleted, the parse fails and the dialog
  // opens where Windows puts it.
  if (!start.empty() &&
      SUCCEEDED(SHCreateItemFromParsingName(start.c_str(), nullptr, IID_PPV_ARGS(&folder)))) {
    dialog->SetFolder(folder);
    folder->Release();
  }
  IShellItem* result = nullptr;
  if (SUCCEEDED(dialog->Show(owner)) && SUCCEEDED(dialog->GetResult(&result))) {
    PWSTR path = nullptr;
    if (SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
      chosen = path;
      // The path string belongs to the caller and comes from the COM task allocator, so it is
      // copied first and then freed here.
      CoTaskMemFree(path);
    }
    result->Release();
  } else {
    chosen = std::wstring();  // cancelled: no second chooser
  }
  dialog->Release();
  return chosen;
}

// The older folder chooser, where the newer cannot be made.
std::wstring BrowseForFolder(HWND owner) {
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
  if (!list) return {};
  wchar_t path[MAX_PATH] = {};
  const BOOL ok = SHGetPathFromIDListW(list, path);
  // The item list is the caller's to free, whether or not it could be turned into a path.
  CoTaskMemFree(list);
  return ok ? std::wstring(path) : std::wstring();
}

// Ends the wait it belongs to from any thread: a posted message never blocks.
class PostingView final : public ProgressView {
 public:
  explicit PostingView(DWORD thread) : thread_(thread) {}
  void CloseProgress() override {
    // The message goes to the thread and not to a window, so it arrives with a null hwnd. The
    // view's address travels only as a mark for RunBusy to compare.
    PostThreadMessageW(thread_, kWaitEndedMessage, 0, reinterpret_cast<LPARAM>(this));
  }

 private:
  DWORD thread_;
};

// While a job runs the main window stays enabled, so that its close box
// works (the close cancels the job); its buttons and menus are greyed, as
// they take no command meanwhile.
class CommandsGreyed {
 public:
  explicit CommandsGreyed(HWND window) : window_(window) {
    if (!window_) return;
    for (HWND child = GetWindow(window_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      wchar_t name[16] = {};
      GetClassNameW(child, name, 16);
      // Only buttons enabled at this moment are remembered, so one that was already greyed stays
      // greyed when the destructor restores the rest.
      if (lstrcmpiW(name, L"Button") == 0 && IsWindowEnabled(child)) {
        EnableWindow(child, FALSE);
        buttons_.push_back(child);
      }
    }
    SetMenuBar(MF_GRAYED);
  }
  ~CommandsGreyed() {
    // The window can be destroyed while the job runs, and its buttons with it; then there is
    // nothing to restore.
    if (!window_ || !IsWindow(window_)) return;
    for (HWND button : buttons_) EnableWindow(button, TRUE);
    SetMenuBar(MF_ENABLED);
  }
  CommandsGreyed(const CommandsGreyed&) = delete;
  CommandsGreyed& operator=(const CommandsGreyed&) = delete;

 private:
  void SetMenuBar(UINT state) {
    HMENU bar = GetMenu(window_);
    if (!bar) return;
    for (int i = 0, count = GetMenuItemCount(bar); i < count; ++i) {
      EnableMenuItem(bar, static_cast<UINT>(i), MF_BYPOSITION | state);
    }
    // Changing the items of a menu bar does not repaint it, so the new state shows only after this
    // call.
    DrawMenuBar(window_);
  }

  HWND window_;
  std::vector<HWND> buttons_;
};

}  // namespace

Win32Ui::ModalScope::ModalScope(Win32Ui& ui) : ui_(ui) {
  if (ui_.modalDepth_++ > 0 || !ui_.mainWindow_) return;
  HWND focus = GetFocus();
  ui_.focusBefore_ = focus && IsChild(ui_.mainWindow_, focus) ? focus : nullptr;
}

Win32Ui::ModalScope::~ModalScope() {
  if (--ui_.modalDepth_ == 0) ui_.FocusMainWindow();
}

HWND Win32Ui::Owner() const {
  if (!mainWindow_ || !IsWindowVisible(mainWindow_)) return nullptr;
  struct Search {
    HWND main;
    HWND found = nullptr;
  } search{mainWindow_};
  // The thread's windows come in z-order: the first enabled dialog of the
  // main window is the one in front, the one that takes input.
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM data) -> BOOL {
        auto* wanted = reinterpret_cast<Search*>(data);
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (window != wanted->main && lstrcmpW(name, L"#32770") == 0 && IsWindowVisible(window) &&
            IsWindowEnabled(window) && GetAncestor(window, GA_ROOTOWNER) == wanted->main) {
          wanted->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found ? search.found : mainWindow_;
}

void Win32Ui::FocusMainWindow() {
  if (!mainWindow_ || !IsWindowVisible(mainWindow_) || !IsWindowEnabled(mainWindow_)) return;
  // Windows hands the activation back to a dialog's owner, but a control
  // disabled meanwhile (the buttons during a job, the whole window during a
  // wait) has lost the focus, and then no window has it. A program in front
  // stays in front: SetActiveWindow does not bring a background program forward.
  if (GetActiveWindow() != mainWindow_) SetActiveWindow(mainWindow_);
  HWND to = focusBefore_ && IsWindow(focusBefore_) && IsWindowEnabled(focusBefore_) &&
                    IsWindowVisible(focusBefore_)
                ? focusBefore_
                : mainWindow_;  // which hands it on to the list
  focusBefore_ = nullptr;
  HWND focus = GetFocus();
  if (focus != to && !(to == mainWindow_ && focus && IsChild(mainWindow_, focus))) SetFocus(to);
}

namespace {

// A box with no window to belong to keeps the thread's other windows waiting.
int Box(HWND owner, const std::string& text, const std::string& caption, UINT flags) {
  return MessageBoxW(owner, Widen(text).c_str(), Widen(caption).c_str(),
                     flags | (owner ? 0 : MB_TASKMODAL));
}

}  // namespace

void Win32Ui::ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
  const ModalScope modal(*this);
  Box(Owner(), text, caption, MB_OK | IconFlags(icon));
}

bool Win32Ui::AskYesNo(const std::string& text, const std::string& caption) {
  const ModalScope modal(*this);
  return Box(Owner(), text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

std::optional<std::string> Win32Ui::RunChooser(FileKind kind, const std::string& defaultExtension,
                                               bool save, const std::string& proposedName) {
  const ModalScope modal(*this);
  ChooserMemory& memory = save ? saved_ : opened_;
  // The name field shows the path chosen last, or the proposed name in the
  // folder chosen last: a whole path, whose folder the dialog opens in.
  std::wstring shown = proposedName.empty() ? memory.file : Widen(proposedName);
  if (!proposedName.empty() && !memory.folder.empty()) shown = memory.folder + L"\\" + shown;
  wchar_t file[MAX_PATH] = {};
  shown.copy(file, MAX_PATH - 1);
  // A name without a folder (nothing chosen yet, or only a folder for
  // several files) opens in that folder, else in Documents.
  std::wstring start;
  if (FolderOf(shown).empty()) start = memory.folder.empty() ? DocumentsFolder() : memory.folder;
  const std::wstring extension = save ? BareExtension(defaultExtension) : KindExtension(kind);
  OPENFILENAMEW dialog{};
  dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
  dialog.hwndOwner = Owner();
  dialog.lpstrFilter = Filter(kind);
  dialog.lpstrFile = file;
  dialog.nMaxFile = MAX_PATH;
  if (!start.empty()) dialog.lpstrInitialDir = start.c_str();
  dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
  dialog.Flags = save ? OFN_OVERWRITEPROMPT : (OFN_HIDEREADONLY | OFN_CREATEPROMPT);
  const BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
  if (!chosen) return std::nullopt;
  memory.file = file;
  memory.folder = FolderOf(memory.file);
  return Narrow(memory.file);
}

std::optional<std::string> Win32Ui::ChooseOpenFile(FileKind kind) {
  return RunChooser(kind, {}, false, {});
}

std::optional<std::string> Win32Ui::ChooseSaveFile(FileKind kind,
                                                   const std::string& defaultExtension,
                                                   const std::string& proposedName) {
  return RunChooser(kind, defaultExtension, true, proposedName);
}

std::optional<std::string> Win32Ui::ChooseFolder() {
  const ModalScope modal(*this);
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::wstring start = saved_.folder.empty() ? DocumentsFolder() : saved_.folder;
  std::optional<std::wstring> folder = PickFolder(Owner(), start);
  if (!folder) folder = BrowseForFolder(Owner());
  if (SUCCEEDED(com)) CoUninitialize();
  if (folder->empty()) return std::nullopt;
  saved_.folder = *folder;
  return Narrow(saved_.folder);
}

void Win32Ui::SetTitle(const std::string& title) {
  // The title holds the Amiga path's own bytes.
  if (mainWindow_) SetWindowTextW(mainWindow_, Widen(DisplayText(title)).c_str());
}

void Win32Ui::RunProgress(WaitSession& session) {
  const ModalScope modal(*this);
  const CommandsGreyed greyed(mainWindow_);
  ProgressDialogData data;
  data.session = &session;
  data.instance = instance_;
  data.rows = rows_;
  DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_PROGRESS), mainWindow_, ProgressDialog,
                  reinterpret_cast<LPARAM>(&data));
  if (rows_) rows_->SetProgressSink(nullptr);
  if (data.attached) session.Detach(*data.view);
}

void Win32Ui::RunBusy(WaitSession& session) {
  const ModalScope modal(*this);
  const BusyScope busy(busyDepth_);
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
      // Escape stops a listing; the rest of the keyboard and the mouse do
      // not reach the disabled window, but the list's wheel still scrolls.
      if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
        session.Cancel();
        continue;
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
  const ModalScope modal(*this);
  DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_PROPERTIES), Owner(), PropertiesDialog,
                  reinterpret_cast<LPARAM>(&model));
}

void Win32Ui::RunSerialPortDialog(SerialPortDialogModel& model) {
  const ModalScope modal(*this);
  DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_SERIAL_PORT), Owner(), SerialPortDialog,
                  reinterpret_cast<LPARAM>(&model));
}

void Win32Ui::RunFreeTestDialog(FreeTestDialogModel& model) {
  const ModalScope modal(*this);
  DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_FREE_TEST), Owner(), FreeTestDialog,
                  reinterpret_cast<LPARAM>(&model));
}

void Win32Ui::RunAboutDialog(const AboutDialogModel& model) {
  const ModalScope modal(*this);
  DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_ABOUT), Owner(), AboutDialog,
                  reinterpret_cast<LPARAM>(&model));
}

void Win32Ui::RunAlignDialog(AlignDialogModel& model) {
  const ModalScope modal(*this);
  AlignDialogData data{&model, this};
  DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_ALIGN), Owner(), AlignDialog,
                  reinterpret_cast<LPARAM>(&data));
}

}  // namespace mivo::win32gui
