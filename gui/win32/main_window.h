// The main window of mivo-win.exe: class "MivoAmigaBrowserFrame", menu 101,
// the list box and the four buttons laid out by the shell's layout, every
// WM_COMMAND handed to the shell's dispatch; files dropped on it are sent to
// the Amiga directory shown.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <memory>

#include "shell/shell.h"
#include "shell/startup.h"
#include "gui/win32/list_box_rows.h"
#include "gui/win32/win32_ui.h"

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
  // with `show`. False when it could not be created or the port asked for by
  // name did not open (`startFailure` then says why).
  bool Create(int show);
  const std::string& startFailure() const { return startFailure_; }

  HWND window() const { return window_; }
  HWND listBox() const { return rows_.listBox(); }
  HWND button(int index) const { return buttons_[index]; }
  ProgramState& state() { return state_; }
  Win32Ui& ui() { return ui_; }

 private:
  static LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM first, LPARAM second);
  LRESULT Handle(UINT message, WPARAM first, LPARAM second);
  bool OnCreate();
  void ShowCheckMarks();
  void Layout();
  void Close();
  // Local files dropped onto the window.
  void DropFiles(HDROP drop);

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
  bool closed_ = false;
};

}  // namespace mivo::win32gui
