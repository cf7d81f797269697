// The test support's temporary folder on Windows (the rest of process.h runs
// programs on POSIX and is not built here).
#include <windows.h>

#include <filesystem>

#include "files/win32/wide_text.h"
#include "tests/support/process.h"

namespace mivo::testing {

TempDir::TempDir() {
  wchar_t base[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, base);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::wstring folder = std::wstring(base) + L"mivo-test-" +
                                std::to_wstring(GetCurrentProcessId()) + L"-" +
                                std::to_wstring(GetTickCount() + attempt);
    if (CreateDirectoryW(folder.c_str(), nullptr)) {
      path_ = win32::Narrow(folder);
      return;
    }
  }
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(win32::Widen(path_), ignored);
}

}  // namespace mivo::testing
