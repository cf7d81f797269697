// mivo-win.exe: the desktop program for Windows.
#include <windows.h>
#include <shellapi.h>

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "app/app_texts.h"
#include "files/win32/wide_text.h"
#include "gui/win32/main_window.h"
#include "gui/win32/win_texts.h"
#include "shell/startup.h"

namespace {

using mivo::win32::Narrow;
using mivo::win32::Widen;

// The box has no owner window, because it is shown before the main window exists or after creating
// it failed.
void Say(const std::string& text, UINT icon) {
  MessageBoxW(nullptr, Widen(text).c_str(), Widen(mivo::win32gui::texts::kProgramName).c_str(),
              MB_OK | icon);
}

// --port, --baud and --demo as the command line takes them; false (after
// saying why) when they cannot be read.
bool ReadOptions(mivo::PortOptions& options, bool& help) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  // CLI11 takes a vector of arguments last first, so the loop runs backwards and stops before
  // index 0, the program name: "--baud 9600" is stored as "9600", "--baud".
  for (int i = count - 1; i >= 1; --i) args.push_back(Narrow(wide[i]));
  LocalFree(wide);
  CLI::App app{mivo::win32gui::texts::kUsage};
  app.allow_windows_style_options(false);
  // Without arguments this removes CLI11's built-in help flag, whose exception would end in the
  // catch below as an error box; the plain flag that replaces it only sets help.
  app.set_help_flag();
  app.add_flag("--help,-h", help);
  app.add_option("--port", options.device);
  // A text returned by the validator rejects the value, and parse then throws it as a ParseError.
  app.add_option("--baud", options.baud)
      ->check(CLI::Validator([](std::string& typed) { return mivo::CheckBaudRate(typed, nullptr); },
                             "RATE", "rate"));
  app.add_flag("--demo", options.demo);
  try {
    app.parse(args);
  } catch (const CLI::ParseError& error) {
    Say(std::string(error.what()) + "\n\n" + mivo::win32gui::texts::kUsage, MB_ICONERROR);
    return false;
  }
  return true;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  mivo::PortOptions options;
  bool help = false;
  if (!ReadOptions(options, help)) return 2;
  if (help) {
    Say(mivo::win32gui::texts::kUsage, MB_ICONINFORMATION);
    return 0;
  }
  if (!mivo::win32gui::MainWindow::RegisterWindowClass(instance)) {
    MessageBoxW(nullptr, Widen(mivo::win32gui::texts::kNeedsWindowsNt).c_str(),
                Widen(mivo::win32gui::texts::kRegisterCaption).c_str(), MB_OK | MB_ICONERROR);
    return 0;
  }
  mivo::win32gui::MainWindow window(instance, options);
  if (!window.Create(show)) {
    Say(window.startFailure(), MB_ICONERROR);
    return 1;
  }
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // A message that HandleKey takes must not be dispatched as well.
    if (window.HandleKey(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // After WM_QUIT, wParam is the code given to PostQuitMessage, which RunBusy posts again if the
  // quit arrived during a wait.
  return static_cast<int>(message.wParam);
}
