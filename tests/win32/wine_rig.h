// What the Windows tests share: a temporary folder by wide-character name, the
// COM pair of the contract suite, and whether the program runs under Wine.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "files/win32/wide_text.h"

namespace mivo::testing {

// Wine's serial driver differs from Windows' in a few measured ways.
inline bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The COM ports of the Win32 tests, named in MIVO_TEST_PORTS ("COM1 COM2
// COM4"): the port under test, its peer on the same null-modem cable, and one
// mapped to a device that is not there. Empty where not named.
struct TestPorts {
  std::string port;
  std::string peer;
  std::string missing;
};

inline TestPorts TestComPorts() {
  const char* text = std::getenv("MIVO_TEST_PORTS");
  TestPorts ports;
  std::string* fields[] = {&ports.port, &ports.peer, &ports.missing};
  size_t field = 0;
  for (const char* c = text ? text : ""; *c && field < 3; ++c) {
    if (*c == ' ') {
      if (!fields[field]->empty()) ++field;
    } else {
      *fields[field] += *c;
    }
  }
  return ports;
}

inline constexpr char kPortsHelp[] =
    "MIVO_TEST_PORTS must name two joined COM ports and a missing one, e.g. \"COM1 COM2 COM4\"";

// A fresh folder under the temporary folder, removed at destruction; its
// name (UTF-8) holds characters outside every ANSI code page.
class WideTempDir {
 public:
  WideTempDir() {
    wchar_t base[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, base);
    for (unsigned attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::wstring folder = std::wstring(base) + L"mivo-test-\u00e9\u65e5-" +
                                  std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(attempt);
      if (CreateDirectoryW(folder.c_str(), nullptr)) path_ = win32::Narrow(folder);
    }
  }
  ~WideTempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(win32::Widen(path_), ignored);
  }
  WideTempDir(const WideTempDir&) = delete;
  WideTempDir& operator=(const WideTempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

inline bool WideFileExists(const std::string& utf8) {
  return GetFileAttributesW(win32::Widen(utf8).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace mivo::testing
