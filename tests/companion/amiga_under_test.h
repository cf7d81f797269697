// What the companion's tests share, whichever machine the companion runs on
// (mivo-companion-host on the PC, or the real build inside an emulated
// Amiga): the Amiga's folders and images, and mivo run against it as a user
// runs it.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/process.h"

namespace mivo::testing {

// A folder of 40 entries: names with spaces, Latin-1 names (as the Amiga
// spells them, one byte a letter), files and folders.
inline std::vector<std::string> FortyNames() {
  std::vector<std::string> names;
  for (int i = 0; i < 30; ++i) names.push_back("file " + std::to_string(i) + ".txt");
  for (int i = 0; i < 6; ++i) names.push_back("Caf\xE9 " + std::to_string(i));
  for (int i = 0; i < 4; ++i) names.push_back("Dir" + std::to_string(i));
  return names;
}

// A Latin-1 name in UTF-8: as a host folder holds it, and as mivo shows it.
inline std::string Utf8(const std::string& latin1) {
  std::string out;
  for (unsigned char c : latin1) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Runs mivo with `args` on `device`; `whileRunning` sees its pid every 50 ms.
inline ProcessResult Mivo(const std::string& device, const std::vector<std::string>& args,
                          int timeoutMs = 120000,
                          const std::function<void(pid_t)>& whileRunning = {}) {
  std::vector<std::string> argv = {MIVO_BINARY, "--port", device};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, timeoutMs, "", whileRunning);
}

// A Ctrl-C for mivo once `ready` holds, sent once.
inline std::function<void(pid_t)> InterruptWhen(std::function<bool()> ready) {
  auto sent = std::make_shared<bool>(false);
  return [ready = std::move(ready), sent](pid_t pid) {
    if (!*sent && ready()) {
      kill(pid, SIGINT);
      *sent = true;
    }
  };
}

inline uintmax_t SizeOr0(const std::string& path) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

}  // namespace mivo::testing
