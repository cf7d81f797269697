// The main window of mivo-win.exe: class "MivoAmigaBrowserFrame", menu 101,
// the list box and the four buttons laid out by the shell's layout at the
// monitor's DPI in the dialog font above a status bar (port, rate, link,
// Amiga path), every WM_COMMAND handed to the shell's dispatch. Files dropped
// on a folder row are sent into that folder (the row lights up while files
// are dragged over it), anywhere else into the Amiga directory shown. A row has a context menu
// (Open, Receive..., Update, Parent); several rows can be selected for one receive. The keyboard
// reaches everything: Tab through the list and the buttons, Alt and a
// button's underlined letter, and the accelerators (F5, Backspace, Enter,
// Ctrl+R, Ctrl+S, Ctrl+Q).
#pragma once

#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <memory>

#include "gui/win32/dpi.h"
#include "gui/win32/drop_target.h"
#include "gui/win32/list_box_rows.h"
#include "gui/win32/win32_ui.h"
#include "shell/shell.h"
#include "shell/startup.h"

namespace mivo::win32gui {

class MainWindow {
 public:
  // `options` say how the port opens while the window is created.
  MainWindow(HINSTANCE instance, const PortOptions& options);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Registers the window class once; false when the system refuses it.
  static bool RegisterWindowClass(HINSTANCE instance);

  // Creates the window (the start runs while it is created) and shows it
  // with `show`. False when it could not be created or the simulated Amiga
  // of --demo did not start (`startFailure` then says why); a port named
  // with --port that does not open opens the window with a notice.
  bool Create(int show);
  const std::string& startFailure() const { return startFailure_; }

  // The keys of the main window, for the message loop before it translates
  // and dispatches `message`: true when it was one (and has been handled).
  bool HandleKey(MSG& message);

  HWND window() const { return window_; }
  UINT dpi() const { return dpi_; }
  HWND listBox() const { return rows_.listBox(); }
  HWND button(int index) const { return buttons_[index]; }
  HWND statusBar() const { return statusBar_; }
  // What OLE hands files dragged over the window to; null when OLE could not
  // be started (files then arrive as WM_DROPFILES only).
  IDropTarget* dropTarget() const { return dropTarget_; }
  ListBoxRows& rows() { return rows_; }
  Shell* shell() { return shell_.get(); }
  ProgramState& state() { return state_; }
  Win32Ui& ui() { return ui_; }

 private:
  // Files dropped through OLE, handed on once the drop has returned.
  static constexpr UINT kDroppedFilesMessage = WM_APP + 4;

  // main_window.cc: creation, the window procedure, the shutdown.
  static LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM first, LPARAM second);
  LRESULT Handle(UINT message, WPARAM first, LPARAM second);
  bool OnCreate();
  void Close();

  // main_window_layout.cc: the geometry at the window's DPI.
  void Layout();
  // The smallest outer size that keeps the four buttons and a few rows in view.
  void LimitSize(MINMAXINFO& limits) const;
  // The dialog font at the window's DPI, given to the list box and the buttons.
  void ApplyFont();
  void OnDpiChanged(UINT dpi, const RECT& suggested);
  // The status bar's fields as the shell has them now.
  void ShowStatus(const StatusBarInfo& info);

  // main_window_rows.cc: the list's row menu and the files dropped on it.
  // The context menu of a row at `screen` (-1, -1: from the keyboard, at the
  // row with the focus rectangle).
  void ShowRowMenu(LPARAM screen);
  // Accepts files from Explorer, through OLE where it starts.
  void StartDragAndDrop();
  // kDroppedFilesMessage: `files` is the DroppedFiles it carries.
  void OnDroppedFiles(LPARAM files);
  // Local files dropped onto the window.
  void DropFiles(HDROP drop);
  // The row under `client` (client coordinates of the main window) that a
  // drop goes into, or -1 (the directory shown).
  int DropRowAt(POINT client) const;

  // main_window_keys.cc: the keyboard and the menu's check marks.
  // An accelerator's command: Enter opens the selected entry (or presses the
  // button that has the focus); the others run as their buttons or menu items.
  void OnAccelerator(int identifier);
  // Tab and Shift+Tab: the next control of the list and the four buttons.
  void MoveFocus(bool backwards);
  void ShowCheckMarks();

  HINSTANCE instance_;
  PortOptions options_;
  std::string startFailure_;
  // The simulated Amiga outlives the state whose port talks to it.
  std::unique_ptr<DemoAmiga> demo_;
  ProgramState state_;
  PortOpening opening_;
  ListBoxRows rows_;
  Win32Ui ui_;
  std::unique_ptr<Shell> shell_;
  HWND window_ = nullptr;
  HWND buttons_[4] = {};
  HWND statusBar_ = nullptr;
  ListDropTarget* dropTarget_ = nullptr;  // registered with OLE, which holds it too
  bool oleStarted_ = false;
  HACCEL accelerators_ = nullptr;
  UINT dpi_ = kDefaultDpi;
  std::unique_ptr<DialogFont> font_;
  // The control that had the focus when the window was last deactivated.
  HWND lastFocus_ = nullptr;
  bool closed_ = false;
};

}  // namespace mivo::win32gui
