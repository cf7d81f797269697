// The desktop program's logic against the simulated Amiga on a
// pseudo-terminal, with a scripted Ui: DH0: holds "readme" (3,000 bytes) and
// the folder "Work", RAM: is empty, DF0: holds a pattern.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/status_rows.h"
#include "shell/shell.h"
#include "tests/support/file_bytes.h"
#include "tests/support/process.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/sim_on_pty.h"

namespace mivo {

// The program against the simulated Amiga on a pseudo-terminal.
class ShellOnSim : public ::testing::Test {
 protected:
  // `port` may wrap the simulator's port (to watch it).
  void Start(sim::SimConfig config = {},
             std::function<std::unique_ptr<SerialPort>(std::unique_ptr<SerialPort>)> wrap = {}) {
    std::filesystem::create_directories(dir.File("DH0/Work"));
    std::filesystem::create_directories(dir.File("RAM"));
    testing::WriteFile(dir.File("DH0/readme"), testing::Pattern(3000, 7));
    config.volumes = {{"DH0", dir.File("DH0")}, {"RAM", dir.File("RAM")}};
    if (config.adfImage.empty()) {
      config.adfImage = dir.File("DF0.adf");
      testing::WriteFile(config.adfImage, testing::Pattern(901120, 3));
    }
    ASSERT_NO_FATAL_FAILURE(pty.Start(config));
    state.portHandle = wrap ? wrap(std::move(pty.port)) : std::move(pty.port);
    state.settings.waitTimeMs = 150;  // the listings wait three times this
    LoadContext(state);
    state.context.statusList = &rows;
    shell = std::make_unique<Shell>(state, ui);
  }
  void Select(const std::string& text) {
    const std::vector<std::string> all = rows.Rows();
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i] == text) return rows.Select(static_cast<int>(i));
    }
    ADD_FAILURE() << "no row " << text;
  }
  bool Shows(const std::string& text) const {
    const std::vector<std::string> all = rows.Rows();
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  void TearDown() override {
    if (shell) shell->Shutdown();
  }

  testing::TempDir dir;
  testing::SimOnPty pty;
  StatusRows rows;
  testing::ScriptedUi ui;
  ProgramState state;
  std::unique_ptr<Shell> shell;
};

}  // namespace mivo
