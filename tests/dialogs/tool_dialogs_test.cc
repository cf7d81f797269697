// The Properties, Serial port, free test and About dialogs as their views see them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/program_state.h"
#include "app/status_rows.h"
#include "dialogs/about_dialog.h"
#include "dialogs/free_test_dialog.h"
#include "dialogs/properties_dialog.h"
#include "dialogs/serial_port_dialog.h"
#include "serial/posix/posix_serial_port.h"
#include "tests/support/memory_line.h"
#include "tests/support/pty_pair.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/sim_on_pty.h"

namespace mivo {
namespace {

using Strings = std::vector<std::string>;
using testing::MemoryLine;
using testing::ScriptedUi;

// Works the dialogs without windows: an Open function fills a model from the ProgramState, an OK,
// Sent or Close function acts on it with what the user typed or picked, and the test reads back
// the state, the port and the recorded messages. Properties negotiates with a simulator, the
// Serial port dialog switches between pseudo-terminals, and the free test talks to a line in
// memory. The rate lives in the settings, in the context and in the port itself, so the tests
// check which of them a step may change.
const Strings kPortRows = {"COM 1", "COM 2", "COM 3", "COM 4", "COM 5"};

TEST(PropertiesDialog, OpensWithTheSettingsShown) {
  ProgramState state;
  ScriptedUi ui;
  PropertiesDialogModel model = OpenPropertiesDialog(state, ui);
  EXPECT_EQ(model.baudRateRows, (Strings{"9600 baud", "19200 baud", "21600 baud", "24000 baud",
                                         "26400 baud", "28800 baud", "31200 baud"}));
  EXPECT_EQ(model.bufferLengthRows, (Strings{"1024 bytes", "2048 bytes", "4096 bytes"}));
  EXPECT_EQ(model.baudRateRow, 0);
  EXPECT_EQ(model.bufferLengthRow, 0);
  EXPECT_EQ(model.waitTimeText, "800");
  EXPECT_EQ(model.maxErrorsText, "4");

  state.settings.baudRate = 12345;  // a rate the list does not offer
  state.settings.waitTimeMs = 0;
  // -1 means that no row is selected; it is also what the tests below pass to OK for an empty
  // selection.
  EXPECT_EQ(OpenPropertiesDialog(state, ui).baudRateRow, -1);
  EXPECT_EQ(OpenPropertiesDialog(state, ui).waitTimeText, "0");
}

// The error limit falls back to the Settings outside its range; a wait time
// that cannot carry a listing is refused with the range, nothing negotiated.
TEST(PropertiesDialog, TheFieldsAreReadWithinTheirLimitsOrFallBackToTheSettings) {
  const struct {
    std::string wait, errors;
    uint32_t waitMs, maxErrors;
  } cases[] = {
      {"20", "", 20, 0},
      {"10000", "16", 10000, 16},
      {"300", "17", 300, 5},
      {"400", "-1", 400, 5},
      {"  250", "12abc", 250, 12},
      {"1000", "+3", 1000, 3},
      {"5000", "4294967297", 5000, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wait + " / " + c.errors);
    ProgramState state;  // no port: the negotiation fails, the context keeps the values
    state.settings.waitTimeMs = 777;
    state.settings.maxCrcErrors = 5;
    LoadContext(state);
    StatusRows rows;
    state.context.statusList = &rows;
    ScriptedUi ui;
    PropertiesDialogModel model = OpenPropertiesDialog(state, ui);
    EXPECT_EQ(PropertiesDialogOk(model, 3, c.wait, c.errors), Outcome::kFailed);
    EXPECT_EQ(state.context.waitTimeMs, c.waitMs);
    EXPECT_EQ(state.context.maxErrors, c.maxErrors);
    EXPECT_EQ(state.context.newBaudRate, 24000u);
    EXPECT_EQ(state.context.blockLength, 1024u);
    EXPECT_EQ(state.settings.waitTimeMs, 777u);  // unchanged after the failure
    EXPECT_EQ(state.settings.baudRate, 9600u);
    EXPECT_EQ(state.settings.bufferLength, 1024u);
  }
}

TEST(PropertiesDialog, AWaitTimeThatCannotCarryAListingIsRefusedWithTheRange) {
  for (const std::string wait : {"", "0", "19", "10001", "-5", "abc", "99999999999999"}) {
    SCOPED_TRACE(wait);
    ProgramState state;
    state.settings.waitTimeMs = 777;
    LoadContext(state);
    StatusRows rows;
    rows.Insert(0, "a listing row");
    state.context.statusList = &rows;
    ScriptedUi ui;
    PropertiesDialogModel model = OpenPropertiesDialog(state, ui);
    EXPECT_EQ(PropertiesDialogOk(model, 3, wait, "4"), Outcome::kRefused);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text,
              "The wait time must be from 20 to 10000 ms: with a shorter one a listing ends before "
              "the Amiga has begun it.");
    EXPECT_EQ(rows.Rows(), std::vector<std::string>{"a listing row"}) << "nothing negotiated";
    EXPECT_EQ(state.settings.waitTimeMs, 777u);
    EXPECT_EQ(state.context.waitTimeMs, 777u);
  }
}

TEST(PropertiesDialog, WithNoRowSelectedTheRateKeepsItsValue) {
  ProgramState state;
  LoadContext(state);
  state.context.newBaudRate = 19200;
  ScriptedUi ui;
  PropertiesDialogModel model = OpenPropertiesDialog(state, ui);
  PropertiesDialogOk(model, -1, "800", "4");
  EXPECT_EQ(state.context.newBaudRate, 19200u);
  EXPECT_EQ(state.listingKind, ListingKind::kNothing);
}

TEST(PropertiesDialog, EveryRateIsStoredAndReselectedOnceTheAmigaAgrees) {
  testing::SimOnPty pty;
  ASSERT_NO_FATAL_FAILURE(pty.Start({}));
  ProgramState state;
  state.portHandle = std::move(pty.port);
  state.settings.waitTimeMs = 100;
  LoadContext(state);
  StatusRows rows;
  state.context.statusList = &rows;
  ScriptedUi ui;
  const uint32_t rates[] = {9600, 19200, 21600, 24000, 26400, 28800, 31200};
  for (int row : {5, 1, 6, 2, 3, 4, 0}) {
    SCOPED_TRACE(row);
    PropertiesDialogModel model = OpenPropertiesDialog(state, ui);
    ASSERT_EQ(PropertiesDialogOk(model, row, "100", "4"), Outcome::kComplete);
    EXPECT_EQ(state.settings.baudRate, rates[row]);
    EXPECT_EQ(state.portHandle->GetBaudRate(), rates[row]);
    EXPECT_EQ(OpenPropertiesDialog(state, ui).baudRateRow, row);
  }
  state.portHandle.reset();
}

// What OK refuses before anything goes to the Amiga: no number, or a number
// out of its range; a number followed by other characters is that number.
TEST(PropertiesDialog, OkRefusesAFieldThatIsNoNumberInRange) {
  const struct {
    std::string wait, errors;
    PropertiesField refused;
  } cases[] = {
      {"800", "4", PropertiesField::kNone},
      {"0", "0", PropertiesField::kNone},
      {"10000", "16", PropertiesField::kNone},
      {"  12ms", "3 errors", PropertiesField::kNone},
      {"+50", "+2", PropertiesField::kNone},
      {"abc", "4", PropertiesField::kWaitTime},
      {"", "4", PropertiesField::kWaitTime},
      {"10001", "4", PropertiesField::kWaitTime},
      {"-5", "4", PropertiesField::kWaitTime},
      {"99999", "4", PropertiesField::kWaitTime},
      {"800", "abc", PropertiesField::kMaxErrors},
      {"800", "17", PropertiesField::kMaxErrors},
      {"800", "-1", PropertiesField::kMaxErrors},
      {"800", "", PropertiesField::kMaxErrors},
      {"9999999999999", "4", PropertiesField::kWaitTime},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wait + "|" + c.errors);
    const PropertiesRefusal refusal = CheckPropertiesFields(c.wait, c.errors);
    EXPECT_EQ(refusal.field, c.refused);
    if (c.refused == PropertiesField::kWaitTime) {
      EXPECT_NE(refusal.why.find("from 0 to 10000"), std::string::npos) << refusal.why;
    } else if (c.refused == PropertiesField::kMaxErrors) {
      EXPECT_NE(refusal.why.find("from 0 to 16"), std::string::npos) << refusal.why;
    } else {
      EXPECT_TRUE(refusal.why.empty());
    }
  }
}

// Five pseudo-terminals as COM1 to COM5, the program on one of them.
struct PortRig {
  // Declared before the state and therefore destroyed after it: the port in the state closes while
  // its pseudo-terminal still exists.
  testing::PtyPair ptys[5];
  ProgramState state;
  ScriptedUi ui;

  // `current` counts from 0, so 0 is COM1 and 4 is COM5.
  explicit PortRig(unsigned current) {
    for (const auto& pty : ptys) state.portTable.push_back(pty.slavePath());
    state.currentPortIndex = current;
    state.portHandle = OpenSerialPort(current, state.portTable);
    LoadContext(state);
  }
};

// The rows as "mivo ports" shows the ports: the device and whether it is
// free, "in use here" for the program's own, "no device" where there is none.
std::vector<std::string> RowsOf(const PortRig& rig, const std::vector<std::string>& states) {
  std::vector<std::string> rows;
  for (size_t i = 0; i < kPortRows.size(); ++i) {
    const std::string device = i < rig.state.portTable.size() ? rig.state.portTable[i] + "  " : "";
    rows.push_back(kPortRows[i] + "  " + device + states[i]);
  }
  return rows;
}

TEST(SerialPortDialog, TheCaptionNamesTheCurrentPort) {
  PortRig rig(0);
  const std::string busy = rig.ptys[2].slavePath();
  rig.state.probePort = [busy](const std::string& path) {
    OpenError error;
    if (path == busy) error.failure = OpenFailure::kBusy;
    return error;
  };
  rig.state.portTable.resize(4);  // no COM5
  SerialPortDialogModel model = OpenSerialPortDialog(rig.state, rig.ui);
  EXPECT_EQ(model.caption, "Change Port (Current:COM1)");
  EXPECT_EQ(model.portRows, RowsOf(rig, {"in use here", "free", "busy, another program holds it",
                                         "free", "no device"}));
  EXPECT_EQ(model.currentRow, 0) << "the drop-down list shows the port the program is on";
  rig.state.currentPortIndex = 5;  // the scan at start opened nothing
  EXPECT_EQ(OpenSerialPortDialog(rig.state, rig.ui).caption, "Change Port (Current:COM6)");
  EXPECT_EQ(OpenSerialPortDialog(rig.state, rig.ui).currentRow, -1);
}

TEST(SerialPortDialog, ChoosingARowMovesTheLinkThereAtTheFreshRate) {
  PortRig rig(0);
  // A rate other than 9600, to show that the new port does not inherit it.
  rig.state.portHandle->SetBaudRate(28800);
  SerialPortDialogModel model = OpenSerialPortDialog(rig.state, rig.ui);
  SerialPortDialogOk(model, 4);
  EXPECT_EQ(rig.state.currentPortIndex, 4u);
  ASSERT_NE(rig.state.portHandle, nullptr);
  EXPECT_EQ(rig.state.portHandle->GetBaudRate(), 9600u);
  // The context holds a plain pointer beside the owning handle. Had it not followed the move, it
  // would point at the port that was closed.
  EXPECT_EQ(rig.state.context.port, rig.state.portHandle.get());
  EXPECT_EQ(OpenSerialPortDialog(rig.state, rig.ui).caption, "Change Port (Current:COM5)");
  EXPECT_TRUE(rig.ui.shown.empty());
}

// The current row (and no row, on COM1) opens the same port again at the rate
// it had: the way back for an adapter plugged in again under its name.
TEST(SerialPortDialog, TheCurrentRowAndNoRowOnCom1OpenTheSamePortAgain) {
  PortRig rig(2);
  rig.state.portHandle->SetBaudRate(28800);
  SerialPortDialogModel model = OpenSerialPortDialog(rig.state, rig.ui);
  SerialPortDialogOk(model, 2);
  EXPECT_EQ(rig.state.currentPortIndex, 2u);
  ASSERT_NE(rig.state.portHandle, nullptr);
  EXPECT_EQ(rig.state.portHandle->GetBaudRate(), 28800u);
  EXPECT_EQ(rig.state.context.port, rig.state.portHandle.get());

  PortRig onCom1(0);
  model = OpenSerialPortDialog(onCom1.state, onCom1.ui);
  SerialPortDialogOk(model, -1);
  EXPECT_EQ(onCom1.state.currentPortIndex, 0u);
  ASSERT_NE(onCom1.state.portHandle, nullptr);
  EXPECT_EQ(onCom1.state.context.port, onCom1.state.portHandle.get());
  EXPECT_TRUE(onCom1.ui.shown.empty());
}

TEST(SerialPortDialog, NoRowOnAnotherPortMovesToTheLastChoiceCom1First) {
  PortRig rig(2);
  SerialPortDialogModel model = OpenSerialPortDialog(rig.state, rig.ui);
  // The same rule seen from COM3: the initial choice, row 0, is now another port and the link
  // moves to COM1.
  SerialPortDialogOk(model, -1);
  EXPECT_EQ(rig.state.currentPortIndex, 0u);
  EXPECT_NE(rig.state.portHandle, nullptr);

  // The choice is kept for the run: no row now means COM4 again.
  SerialPortDialogOk(model, 3);
  // Puts the link on COM2 without going through the dialog. If it were still on COM4, the
  // remembered row would be the current one and the next OK would prove nothing.
  rig.state.portHandle = OpenSerialPort(1, rig.state.portTable);
  rig.state.currentPortIndex = 1;
  SerialPortDialogOk(model, -1);
  EXPECT_EQ(rig.state.currentPortIndex, 3u);
}

// A port that does not open leaves the link on the old port, open all along
// and at the rate it had (a rate agreed with the Amiga survives), and the
// message says why beside the Part's text, as "mivo ports" would.
TEST(SerialPortDialog, APortThatDoesNotOpenKeepsTheOldOneOpenAtItsRateAndSaysWhy) {
  const struct {
    const char* name;
    // Counts from 0: row 3 is COM4.
    unsigned row;
    bool busy;  // held by another opener; else a device that does not exist
  } cases[] = {{"missing", 3, false}, {"busy", 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PortRig rig(0);
    if (!c.busy) rig.state.portTable[c.row] = "/nonexistent/tty-for-mivo";
    OpenError error;
    // The test opens the port itself and keeps it open through the OK below, which is why the
    // message is expected to name this process's own pid.
    std::unique_ptr<SerialPort> holder =
        c.busy ? OpenSerialPort(c.row, rig.state.portTable, &error) : nullptr;
    ASSERT_EQ(holder != nullptr, c.busy) << error.message;
    // A port that was closed and opened again would be back at 9600, so 19200 shows that the old
    // one was kept.
    rig.state.portHandle->SetBaudRate(19200);
    SerialPort* before = rig.state.portHandle.get();
    SerialPortDialogModel model = OpenSerialPortDialog(rig.state, rig.ui);
    SerialPortDialogOk(model, static_cast<int>(c.row));
    EXPECT_EQ(rig.state.currentPortIndex, 0u);
    EXPECT_EQ(rig.state.portHandle.get(), before) << "never closed";
    EXPECT_EQ(rig.state.context.port, before);
    EXPECT_EQ(rig.state.portHandle->GetBaudRate(), 19200u);
    ASSERT_EQ(rig.ui.shown.size(), 1u);
    const std::string text = rig.ui.shown[0].text;
    const std::string device = rig.state.portTable[c.row];
    const std::string why = c.busy ? "busy, held by " : "no such device";
    // rfind with position 0 looks at the very start, which makes this a "starts with" test. For
    // the missing device the text begins "Invalid Port, sorry.", then an empty line, then "COM4
    // /nonexistent/tty-for-mivo: no such device".
    EXPECT_EQ(text.rfind("Invalid Port, sorry.\n\nCOM" + std::to_string(c.row + 1) + " " + device +
                             ": " + why,
                         0),
              0u)
        << text;
    if (c.busy) {
      EXPECT_NE(text.find("(pid " + std::to_string(getpid()) + ")"), std::string::npos) << text;
    }
    EXPECT_NE(text.find("\nThe link stays on COM1 " + rig.state.portTable[0] + " at 19200 baud."),
              std::string::npos)
        << text;
    EXPECT_EQ(rig.ui.shown[0].caption, "MIVO AMIGA TRANSFERT");
  }
}

// When the old port could not be kept either (no port is open), choosing its
// own row opens it again instead of doing nothing.
TEST(SerialPortDialog, WithoutAPortTheCurrentRowOpensItAgain) {
  PortRig rig(1);
  // Cleared before the handle is reset, so that the context does not keep a pointer to a destroyed
  // port.
  rig.state.context.port = nullptr;
  rig.state.portHandle.reset();
  SerialPortDialogModel model = OpenSerialPortDialog(rig.state, rig.ui);
  // Row 1 is the current index. With a port open this would do nothing, as the test of the current
  // row shows.
  SerialPortDialogOk(model, 1);
  ASSERT_NE(rig.state.portHandle, nullptr);
  EXPECT_EQ(rig.state.currentPortIndex, 1u);
  EXPECT_EQ(rig.state.context.port, rig.state.portHandle.get());
  EXPECT_TRUE(rig.ui.shown.empty());
}

// The machine's other ports follow COM1 to COM5, by name: a USB adapter on
// COM7 can be chosen, also one plugged in after the start.
TEST(SerialPortDialog, EveryOtherPortOfTheMachineFollowsCom5AndCanBeChosen) {
  PortRig rig(0);
  testing::PtyPair seventh, plugged;
  rig.state.portTable.push_back("/dev/none-com6");
  rig.state.portTable.push_back(seventh.slavePath());
  std::vector<SystemPort> machine = {{rig.ptys[1].slavePath(), ""},  // COM2: a row already
                                     {seventh.slavePath(), "USB Serial Port"}};
  rig.state.systemPorts = [&machine] { return machine; };
  SerialPortDialogModel model = OpenSerialPortDialog(rig.state, rig.ui);
  std::vector<std::string> rows = RowsOf(rig, {"in use here", "free", "free", "free", "free"});
  rows.push_back(seventh.slavePath() + " (USB Serial Port)");
  EXPECT_EQ(model.portRows, rows);

  SerialPortDialogOk(model, 5);
  EXPECT_EQ(rig.state.currentPortIndex, 6u);  // its place in the port table
  ASSERT_NE(rig.state.portHandle, nullptr);
  EXPECT_EQ(rig.state.context.port, rig.state.portHandle.get());
  EXPECT_EQ(OpenSerialPortDialog(rig.state, rig.ui).caption, "Change Port (Current:COM7)");
  EXPECT_EQ(OpenSerialPortDialog(rig.state, rig.ui).currentRow, 5);
  EXPECT_TRUE(rig.ui.shown.empty());

  machine.push_back({plugged.slavePath(), ""});
  model = OpenSerialPortDialog(rig.state, rig.ui);
  ASSERT_EQ(model.portRows.size(), 7u);
  EXPECT_EQ(model.portRows[6], plugged.slavePath());
  SerialPortDialogOk(model, 6);
  EXPECT_EQ(rig.state.currentPortIndex, 7u);
  EXPECT_EQ(rig.state.portTable[7], plugged.slavePath());
  // Back to a row of the five.
  SerialPortDialogOk(model, 1);
  EXPECT_EQ(rig.state.currentPortIndex, 1u);
}

struct FreeTestRig {
  MemoryLine* line = nullptr;
  ProgramState state;
  FreeTestRig() {
    auto port = std::make_unique<MemoryLine>();
    // Taken before the move: the state owns the line from then on, and this pointer is good as
    // long as the state keeps that port.
    line = port.get();
    state.portHandle = std::move(port);
    state.currentPortIndex = 1;
  }
};

TEST(FreeTestDialog, SentGoesOutAt115200AndReadsOnlyWhatIsWaiting) {
  const struct {
    std::string typed;
    std::string waiting;
    std::string sent;
    std::string reply;
    size_t left;
    std::string status;  // the sign that it went
  } cases[] = {
      {"", "", "", "", 0, "0 bytes sent on COM2 at 115200 baud. Nothing was waiting on the line."},
      {"", "hi", "", "hi", 0,
       "0 bytes sent on COM2 at 115200 baud. 2 bytes were waiting: they are in the field below."},
      {"hello amiga", "ok\r\n", "hello amiga", "ok..", 0,
       "11 bytes sent on COM2 at 115200 baud. 4 bytes were waiting: they are in the field "
       "below."},
      {"x", "", "x", "", 0, "1 byte sent on COM2 at 115200 baud. Nothing was waiting on the line."},
      {std::string(50, 'x'), "", std::string(39, 'x'), "", 0,
       "39 bytes sent on COM2 at 115200 baud. Nothing was waiting on the line."},
      {"ping", std::string(45, 'r'), "ping", std::string(40, 'r'), 5,
       "4 bytes sent on COM2 at 115200 baud. 40 bytes were waiting: they are in the field "
       "below."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed + "|" + c.waiting);
    FreeTestRig rig;
    FreeTestDialogModel model = OpenFreeTestDialog(rig.state);
    EXPECT_EQ(model.caption, "Change Port (Current:COM2)");
    EXPECT_EQ(model.portRows, kPortRows);
    if (!c.waiting.empty()) rig.line->Deliver(c.waiting);
    FreeTestSent(model, c.typed);
    EXPECT_EQ(rig.line->GetBaudRate(), 115200u);
    EXPECT_EQ(rig.line->WrittenText(), c.sent);
    EXPECT_EQ(model.textField, c.sent);
    EXPECT_EQ(model.replyField, c.reply);
    EXPECT_EQ(rig.line->QueuedBytes(), c.left);
    EXPECT_EQ(model.statusLine, c.status);
    EXPECT_EQ(rig.state.settings.baudRate, 9600u);  // the Settings are not touched
  }
}

// Once the dialog has closed, the port runs at the link's rate again, so that
// the next command reaches the Amiga (the Part leaves it at 115,200).
TEST(FreeTestDialog, ClosingPutsThePortBackToTheRateItHad) {
  // 9600 is also the rate in the settings; 28800 shows that the port's own earlier rate comes back
  // and not the one in the settings.
  for (uint32_t rate : {9600u, 28800u}) {
    FreeTestRig rig;
    rig.line->SetBaudRate(rate);
    FreeTestDialogModel model = OpenFreeTestDialog(rig.state);
    FreeTestSent(model, "one");
    // The second Sent finds the port already at 115200. If it took that for the rate to restore,
    // closing would leave the port there.
    FreeTestSent(model, "two");
    EXPECT_EQ(rig.line->GetBaudRate(), 115200u);
    CloseFreeTestDialog(model);
    EXPECT_EQ(rig.line->GetBaudRate(), rate);
  }
  ProgramState none;
  FreeTestDialogModel model = OpenFreeTestDialog(none);
  CloseFreeTestDialog(model);  // without a port: nothing to put back
}

TEST(FreeTestDialog, WithoutAPortSentDoesNothingHarmful) {
  ProgramState state;
  state.currentPortIndex = 5;
  FreeTestDialogModel model = OpenFreeTestDialog(state);
  EXPECT_EQ(model.caption, "Change Port (Current:COM6)");
  FreeTestSent(model, "text");
  EXPECT_EQ(model.textField, "text");
  EXPECT_EQ(model.replyField, "");
  EXPECT_EQ(model.statusLine,
            "Not sent: no serial port is open. Choose one with Serial.... in the Options menu.");
}

// A line that went away takes nothing: the dialog says so instead of a count.
TEST(FreeTestDialog, ALineThatWentAwaySaysNothingWent) {
  FreeTestRig rig;
  FreeTestDialogModel model = OpenFreeTestDialog(rig.state);
  rig.line->HangUp();
  FreeTestSent(model, "hello");
  EXPECT_EQ(rig.line->WrittenText(), "");
  EXPECT_EQ(model.statusLine,
            "Not sent: the serial line of COM2 went away. Plug it back in and try again.");
}

TEST(AboutDialog, ShowsTheNameVersionAndTheBetaWarning) {
  const AboutDialogModel model = OpenAboutDialog();
  EXPECT_EQ(model.caption, "A propos");
  EXPECT_EQ(model.versionLine, "Mivo Transfert AMIGA. v0.5  (2016/02)");
  EXPECT_EQ(model.warningLine, "WARNING:");
  EXPECT_EQ(model.betaLine, "This is a beta version and may be not stable");
}

}  // namespace
}  // namespace mivo
