// Every state has a way back: a rate that no longer matches is found again,
// the Free test leaves the link's rate as it found it, an Update right after a
// Cancel finds the Amiga, and the status bar says where the program stands.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/connection.h"
#include "app/status_rows.h"
#include "dialogs/free_test_dialog.h"
#include "dialogs/properties_dialog.h"
#include "dialogs/serial_port_dialog.h"
#include "serial/posix/posix_serial_port.h"
#include "shell/shell.h"
#include "sim/pty_amiga.h"
#include "testbed/cable/emulated_cable.h"
#include "tests/support/counting_view.h"
#include "tests/support/eventually.h"
#include "tests/support/file_bytes.h"
#include "tests/support/process.h"
#include "tests/support/scripted_ui.h"

namespace mivo {
namespace {

using testing::Eventually;
using Strings = std::vector<std::string>;
using Shown = testing::ScriptedUi::Shown;

const Strings kVolumes = {"DF0:", "DH0:", "RAM:"};

// The program against the simulated Amiga on a pseudo-terminal, or through
// the emulated cable paced at a baud rate, as a real line is.
struct SimProgram {
  testing::TempDir dir;
  std::unique_ptr<sim::PtyAmiga> amiga;
  std::unique_ptr<bench::EmulatedCable> cable;
  StatusRows rows;
  testing::ScriptedUi ui;
  ProgramState state;
  std::unique_ptr<Shell> shell;

  // `cableBaud` 0: straight onto the simulator's pseudo-terminal.
  void Start(sim::SimConfig config, uint32_t pcRate = 9600, uint32_t cableBaud = 0) {
    std::filesystem::create_directories(dir.File("DH0/Work"));
    std::filesystem::create_directories(dir.File("RAM"));
    testing::WriteFile(dir.File("DH0/readme"), testing::Pattern(3000, 7));
    config.volumes = {{"DH0", dir.File("DH0")}, {"RAM", dir.File("RAM")}};
    config.adfImage = dir.File("DF0.adf");
    testing::WriteFile(config.adfImage, testing::Pattern(901120, 3));
    std::string error;
    amiga = sim::PtyAmiga::Start(config, &error);
    ASSERT_TRUE(amiga) << error;
    std::string device = amiga->DevicePath();
    if (cableBaud != 0) {
      bench::CableConfig line;
      line.baud = cableBaud;
      line.peerDevice = device;
      cable = bench::EmulatedCable::Start(line, &error);
      ASSERT_TRUE(cable) << error;
      device = cable->DeviceA();
    }
    OpenError openError;
    state.portHandle = OpenPosixSerialPort(device, &openError);
    ASSERT_TRUE(state.portHandle) << openError.message;
    ASSERT_TRUE(state.portHandle->SetBaudRate(pcRate));
    state.portTable = {device};
    state.settings.baudRate = pcRate;
    state.settings.waitTimeMs = 150;
    LoadContext(state);
    state.context.statusList = &rows;
    shell = std::make_unique<Shell>(state, ui);
  }
  uint32_t Rate() { return state.portHandle->GetBaudRate(); }
  ~SimProgram() {
    if (shell) shell->Shutdown();
    shell.reset();
    state.portHandle.reset();
    cable.reset();
    amiga.reset();
  }
};

// The first dead end: the rate moved to 19,200 with Properties, then Serial
// port to a port that cannot be opened. The old port stays open at 19,200, so
// the next command reaches the Amiga as before.
TEST(WayBack, AFailedPortChangeAfterANewRateLeavesTheLinkWorking) {
  SimProgram program;
  ASSERT_NO_FATAL_FAILURE(program.Start({}));
  program.state.portTable.push_back("/nonexistent/tty-for-mivo");
  program.ui.onProperties = [](PropertiesDialogModel& model) {
    EXPECT_EQ(PropertiesDialogOk(model, 1, model.waitTimeText, model.maxErrorsText),
              Outcome::kComplete);
  };
  program.shell->DispatchCommand(kCommandProperties);
  ASSERT_EQ(program.Rate(), 19200u);
  program.ui.onSerialPort = [](SerialPortDialogModel& model) { SerialPortDialogOk(model, 1); };
  program.shell->DispatchCommand(kCommandSerial);
  ASSERT_EQ(program.ui.shown.size(), 1u);
  EXPECT_EQ(
      program.ui.shown[0].text.rfind("Invalid Port, sorry.\n\nCOM2 /nonexistent/tty-for-mivo: "
                                     "no such device\nThe link stays on COM1 ",
                                     0),
      0u)
      << program.ui.shown[0].text;
  EXPECT_EQ(program.Rate(), 19200u);
  program.shell->DispatchCommand(kCommandDrive);
  EXPECT_EQ(program.ui.shown.size(), 1u);
  EXPECT_TRUE(program.ui.questions.empty());
  EXPECT_EQ(program.rows.Rows(), kVolumes);
  program.shell->DispatchCommand(kCommandProperties);  // the Properties work too
  EXPECT_EQ(program.ui.shown.size(), 1u);
  EXPECT_EQ(program.ui.dialogsRun, (Strings{"Properties", "Serial port", "Properties"}));
}

// Why a port did not open, as "mivo ports" says it, for the boxes that name it.
TEST(WayBack, APortsTroubleIsSaidAsMivoPortsSaysIt) {
  ProgramState state;
  state.portTable = {"/dev/ttyUSB0"};
  const struct {
    OpenError error;
    unsigned index;
    std::string text;
  } cases[] = {
      {{OpenFailure::kPermissionDenied, "/dev/ttyUSB0: permission denied"},
       0,
       "permission denied; add your user to the dialout group (sudo adduser $USER dialout) and "
       "log in again"},
      {{OpenFailure::kBusy, "/dev/ttyUSB0: busy, another program holds it"},
       0,
       "busy, another program holds it"},
      {{OpenFailure::kNoSuchDevice, "/dev/ttyUSB0: no such device"}, 0, "no such device"},
      {{OpenFailure::kNoSuchDevice, "COM4: no serial device at this number"},
       3,
       "no serial device at this number"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PortTroubleText(state, c.index, c.error), c.text) << c.error.message;
  }
}

// The Amiga no longer at the port's rate (moved by an earlier run, or the port
// opened afresh): the not-connected box offers the search, the search finds
// the Amiga's rate, and once the user takes it the command goes on there.
TEST(WayBack, TheRateSearchFindsTheAmigasRateAndTheCommandGoesOn) {
  const struct {
    uint32_t amigaRate, pcRate;
  } cases[] = {{19200, 9600}, {31200, 9600}, {9600, 28800}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.amigaRate) + " found from " + std::to_string(c.pcRate));
    SimProgram program;
    sim::SimConfig config;
    config.baudRate = c.amigaRate;
    ASSERT_NO_FATAL_FAILURE(program.Start(config, c.pcRate));
    program.ui.yesNoAnswers = {true, true};
    program.shell->DispatchCommand(kCommandDrive);
    ASSERT_EQ(program.ui.questions.size(), 2u);
    EXPECT_EQ(program.ui.questions[0].text.rfind("Amiga is not connected\n\nNo answer", 0), 0u);
    EXPECT_EQ(program.ui.questions[1],
              (Shown{"The Amiga answers at " + std::to_string(c.amigaRate) + " baud. Use it?",
                     "Baud Rate", MessageIcon::kQuestion}));
    EXPECT_TRUE(program.ui.shown.empty());
    EXPECT_EQ(program.rows.Rows(), kVolumes);
    EXPECT_EQ(program.Rate(), c.amigaRate);
    EXPECT_EQ(program.state.settings.baudRate, c.amigaRate);
    const StatusBarInfo bar = program.shell->StatusBar();
    EXPECT_EQ(bar.baudRate, c.amigaRate);
    EXPECT_EQ(bar.link, LinkAnswer::kAnswered);
    // The link works on at that rate, with the Properties agreeing.
    program.shell->DispatchCommand(kCommandDrive);
    EXPECT_EQ(program.ui.questions.size(), 2u);
    EXPECT_EQ(program.rows.Rows(), kVolumes);
  }
}

// No at either question changes nothing; an Amiga that answers at no rate
// gets a message that names the rates tried, and the port stays at its rate.
TEST(WayBack, TheRateSearchOnlyRunsAndSwitchesWhenTheUserSaysSo) {
  {
    SCOPED_TRACE("found, but not taken");
    SimProgram program;
    sim::SimConfig config;
    config.baudRate = 19200;
    ASSERT_NO_FATAL_FAILURE(program.Start(config));
    program.ui.yesNoAnswers = {true, false};
    program.shell->DispatchCommand(kCommandUpdate);
    EXPECT_EQ(program.ui.questions.size(), 2u);
    EXPECT_EQ(program.Rate(), 9600u);
    EXPECT_EQ(program.state.settings.baudRate, 9600u);
    EXPECT_TRUE(program.rows.Rows().empty());
  }
  {
    SCOPED_TRACE("nothing answers");
    SimProgram program;
    sim::SimConfig config;
    config.faults.silent = true;
    ASSERT_NO_FATAL_FAILURE(program.Start(config));
    program.ui.yesNoAnswers = {true};
    program.shell->DispatchCommand(kCommandDrive);
    EXPECT_EQ(program.ui.questions.size(), 1u);
    EXPECT_EQ(program.ui.shown,
              (std::vector<Shown>{{"The Amiga answered at none of 9600, 19200, 21600, 24000, "
                                   "26400, 28800 or 31200 baud. The port stays at 9600 baud. Is "
                                   "the companion running on the Amiga? Is the cable in?",
                                   "Baud Rate", MessageIcon::kError}}));
    EXPECT_EQ(program.Rate(), 9600u);
    EXPECT_EQ(program.state.settings.baudRate, 9600u);
  }
}

// After the Free test the port runs at the link's rate again: the next
// command reaches the Amiga without a word about it.
TEST(WayBack, TheFreeTestLeavesTheLinksRateAsItFoundIt) {
  for (uint32_t rate : {9600u, 19200u}) {
    SCOPED_TRACE(rate);
    SimProgram program;
    sim::SimConfig config;
    config.baudRate = rate;
    ASSERT_NO_FATAL_FAILURE(program.Start(config, rate));
    program.ui.onFreeTest = [](FreeTestDialogModel& model) { FreeTestSent(model, "hello"); };
    program.shell->DispatchCommand(kCommandFreeTest);
    EXPECT_EQ(program.Rate(), rate);
    program.shell->DispatchCommand(kCommandDrive);
    EXPECT_TRUE(program.ui.questions.empty());
    EXPECT_TRUE(program.ui.shown.empty());
    EXPECT_EQ(program.rows.Rows(), kVolumes);
  }
}

// On a real line at 9,600 baud a block takes a second: a Cancel meets the
// Amiga part-way through one, and what is still on its way must not be taken
// for the answer of the next command's probe. Update right after the Cancel
// lists the directory, every time.
TEST(WayBack, UpdateRightAfterACancelAt9600FindsTheAmiga) {
  SimProgram program;
  ASSERT_NO_FATAL_FAILURE(program.Start({}, 9600, 9600));
  program.state.remotePath = "DH0:";
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    program.shell->DispatchCommand(kCommandUpdate);
    ASSERT_TRUE(program.ui.shown.empty());
    ASSERT_TRUE(program.ui.questions.empty());
    ASSERT_EQ(program.rows.Rows(), (Strings{"Work", "readme [FILE]"}));
    program.rows.Select(1);
    // Cancel as the second block starts on its way.
    program.ui.onProgress = [&program](WaitSession& session) {
      testing::CountingView view;
      session.Attach(view);
      EXPECT_TRUE(Eventually([&] {
        const std::optional<ProgressFigures> figures = program.rows.LastProgress();
        return figures && figures->bytes >= 1024;
      }));
      session.Cancel();
      session.Detach(view);
    };
    program.ui.saveAnswers = {program.dir.File("got")};
    program.shell->DispatchCommand(kCommandReceive);
    program.ui.onProgress = nullptr;
    // The receive was cancelled and said so; no message box for it.
    EXPECT_TRUE(program.ui.shown.empty());
    program.shell->DispatchCommand(kCommandUpdate);
    EXPECT_TRUE(program.ui.questions.empty()) << program.ui.questions.front().text;
    EXPECT_TRUE(program.ui.shown.empty());
    EXPECT_EQ(program.rows.Rows(), (Strings{"Work", "readme [FILE]"}));
  }
}

}  // namespace
}  // namespace mivo
