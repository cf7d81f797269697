// A port that goes away (an adapter pulled out, an emulator stopped) and comes
// back under the same name: the next command that needs it opens it again,
// the status says the truth at each step, and choosing the current port in
// Serial.... opens it again too. The window, the Windows program and the mount
// all probe through ProbeLink.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/app_texts.h"
#include "app/connection.h"
#include "app/navigation.h"
#include "app/program_state.h"
#include "dialogs/serial_port_dialog.h"
#include "sim/pty_amiga.h"
#include "sim/tcp_amiga.h"
#include "tests/support/process.h"
#include "tests/support/scripted_ui.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;

// The simulated Amiga behind a fixed name: a symbolic link that is made to
// point at each new pseudo-terminal, as udev makes /dev/ttyUSB0 again.
struct Replug {
  testing::TempDir dir;
  std::string name = dir.File("ttyAmiga");
  std::unique_ptr<sim::PtyAmiga> amiga;

  void PlugIn(uint32_t rate = 9600) {
    std::string error;
    sim::SimConfig config;
    config.baudRate = rate;  // an Amiga that an earlier "baud" moved there
    amiga = sim::PtyAmiga::Start(config, &error);
    ASSERT_TRUE(amiga) << error;
    fs::remove(name);
    fs::create_symlink(amiga->DevicePath(), name);
  }
  void Pull() {
    amiga.reset();
    fs::remove(name);
  }
};

TEST(PortReopen, APulledAdapterIsOpenedAgainByItsNameOnceItIsBack) {
  Replug cable;
  ASSERT_NO_FATAL_FAILURE(cable.PlugIn(19200));
  ProgramState state;
  state.portTable = {cable.name};
  state.currentPortIndex = 0;
  state.portHandle = OpenPortAt(state, 0);
  ASSERT_TRUE(state.portHandle);
  state.portHandle->SetBaudRate(19200);
  state.settings.baudRate = 19200;
  LoadContext(state);
  PrepareContext(state);
  EXPECT_TRUE(ProbeLink(state));
  EXPECT_EQ(state.linkAnswer, LinkAnswer::kAnswered);

  cable.Pull();
  EXPECT_FALSE(ProbeLink(state));
  EXPECT_FALSE(state.portHandle) << "a port that went away is not kept as if it were there";
  EXPECT_EQ(state.linkAnswer, LinkAnswer::kNoPort);
  EXPECT_NE(NoPortText(state).find(cable.name), std::string::npos) << NoPortText(state);
  EXPECT_FALSE(ProbeLink(state)) << "still gone";

  ASSERT_NO_FATAL_FAILURE(cable.PlugIn(19200));
  EXPECT_TRUE(ProbeLink(state));
  ASSERT_TRUE(state.portHandle);
  EXPECT_EQ(state.linkAnswer, LinkAnswer::kAnswered);
  EXPECT_EQ(state.portHandle->GetBaudRate(), 19200u) << "back at the rate it ran at";
  EXPECT_EQ(state.context.port, state.portHandle.get());
  state.context.port = nullptr;
  state.portHandle.reset();
}

// The port named at the start was busy (another program held it) or not
// plugged in yet: once it is free, or there, the next command opens it,
// and nothing names the old holder any more.
TEST(PortReopen, APortThatWouldNotOpenAtTheStartIsTriedAgainByTheNextCommand) {
  Replug cable;
  ASSERT_NO_FATAL_FAILURE(cable.PlugIn());
  ProgramState state;
  state.portTable = {cable.name};
  state.currentPortIndex = 0;
  std::unique_ptr<SerialPort> holder = OpenPortAt(state, 0);
  ASSERT_TRUE(holder);
  ASSERT_FALSE(OpenPortAt(state, 0, &state.portError)) << "a device takes one opener";
  ASSERT_EQ(state.portError.failure, OpenFailure::kBusy);
  state.portErrorIndex = 0;  // as the start leaves it
  LoadContext(state);
  PrepareContext(state);
  EXPECT_FALSE(ProbeLink(state)) << "still held";
  EXPECT_EQ(state.linkAnswer, LinkAnswer::kNoPort);

  holder.reset();
  EXPECT_TRUE(ProbeLink(state)) << "freed since the start";
  ASSERT_TRUE(state.portHandle);
  EXPECT_EQ(state.linkAnswer, LinkAnswer::kAnswered);
  state.context.port = nullptr;
  state.portHandle.reset();

  // Not plugged in at the start.
  cable.Pull();
  ProgramState late;
  late.portTable = {cable.name};
  ASSERT_FALSE(OpenPortAt(late, 0, &late.portError));
  LoadContext(late);
  PrepareContext(late);
  EXPECT_FALSE(ProbeLink(late));
  ASSERT_NO_FATAL_FAILURE(cable.PlugIn());
  EXPECT_TRUE(ProbeLink(late)) << "plugged in since the start";
  late.context.port = nullptr;
  late.portHandle.reset();
}

// An emulator's serial port on TCP that is stopped and started again on the
// same port number.
TEST(PortReopen, ATcpLineThatClosesIsOpenedAgainOnceTheEmulatorIsBack) {
  std::string error;
  auto amiga = sim::TcpAmiga::Start({}, "127.0.0.1:0", &error);
  ASSERT_TRUE(amiga) << error;
  const std::string name = amiga->PortName();
  ProgramState state;
  state.portTable = {name};
  state.portHandle = OpenPortAt(state, 0);
  ASSERT_TRUE(state.portHandle);
  LoadContext(state);
  PrepareContext(state);
  EXPECT_TRUE(ProbeLink(state));

  amiga.reset();
  EXPECT_FALSE(ProbeLink(state));
  EXPECT_EQ(state.linkAnswer, LinkAnswer::kNoPort);

  amiga = sim::TcpAmiga::Start({}, name.substr(4), &error);
  ASSERT_TRUE(amiga) << error;
  EXPECT_TRUE(ProbeLink(state));
  EXPECT_EQ(state.linkAnswer, LinkAnswer::kAnswered);
  state.context.port = nullptr;
  state.portHandle.reset();
}

TEST(PortReopen, ChoosingTheCurrentPortInSerialOpensItAgain) {
  Replug cable;
  ASSERT_NO_FATAL_FAILURE(cable.PlugIn());
  ProgramState state;
  state.portTable = {cable.name};
  state.portHandle = OpenPortAt(state, 0);
  ASSERT_TRUE(state.portHandle);
  LoadContext(state);
  // Pulled and plugged back between two commands: the old handle is dead.
  cable.Pull();
  ASSERT_NO_FATAL_FAILURE(cable.PlugIn());
  testing::ScriptedUi ui;
  SerialPortDialogModel model = OpenSerialPortDialog(state, ui);
  model.state = &state;
  model.ui = &ui;
  state.chosenPortIndex = state.currentPortIndex;
  state.linkAnswer = LinkAnswer::kAnswered;  // what the status bar said before the pull
  SerialPortDialogOk(model, -1);
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_EQ(state.linkAnswer, LinkAnswer::kUnknown) << "opened again: not known to answer yet";
  EXPECT_EQ(state.context.port, state.portHandle.get());
  PrepareContext(state);
  EXPECT_TRUE(ProbeLink(state));
  state.context.port = nullptr;
  state.portHandle.reset();
}

}  // namespace
}  // namespace mivo
