#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "cli/platform.h"
#include "serial/win32/wide_text.h"

namespace mivo::cli {
namespace {

constexpr DWORD kLookMs = 100;

// The console's control handler runs on a thread of its own; it only raises
// the event that the waiting loop looks at.
HANDLE stopEvent = nullptr;

BOOL WINAPI OnConsoleControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      if (stopEvent) SetEvent(stopEvent);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

bool StdinIsTerminal() { return _isatty(_fileno(stdin)) != 0; }
bool StdoutIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

unsigned TerminalWidth() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    if (width > 0) return static_cast<unsigned>(width);
  }
  return 80;
}

struct StopRequests::State {};

StopRequests::StopRequests() : state_(std::make_unique<State>()) {
  stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

StopRequests::~StopRequests() {
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  HANDLE event = stopEvent;
  stopEvent = nullptr;
  CloseHandle(event);
}

bool StopRequests::Wait() {
  if (WaitForSingleObject(stopEvent, kLookMs) != WAIT_OBJECT_0) return false;
  ResetEvent(stopEvent);
  return true;
}

std::string MakeTemporaryFolder(const std::string& prefix, std::string* error) {
  wchar_t base[MAX_PATH + 1] = {};
  if (GetTempPathW(MAX_PATH + 1, base) == 0) {
    if (error) *error = "no temporary folder";
    return {};
  }
  const std::wstring widePrefix = win32::Widen(prefix);
  for (unsigned attempt = 0; attempt < 64; ++attempt) {
    wchar_t suffix[32];
    std::swprintf(suffix, 32, L"%lx%x", GetCurrentProcessId(), GetTickCount() + attempt * 7919);
    const std::wstring folder = std::wstring(base) + widePrefix + suffix;
    if (CreateDirectoryW(folder.c_str(), nullptr)) return win32::Narrow(folder);
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  if (error) *error = win32::Narrow(base) + ": cannot make a folder there";
  return {};
}

}  // namespace mivo::cli
