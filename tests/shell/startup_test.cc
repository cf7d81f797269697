// The port of a run and the notices of the start.
#include "shell/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <sstream>

#include "app/app_texts.h"
#include "app/status_rows.h"
#include "serial/open_port.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"
#include "sim/pty_amiga.h"
#include "tests/support/pty_pair.h"
#include "tests/support/scripted_ui.h"

namespace mivo {
namespace {

using testing::ScriptedUi;
using Shown = ScriptedUi::Shown;

// A path under a directory that should not exist, so opening it fails with "no such device". The
// tests use it to fill table slots that must fail and also as a device named outright, and its
// text comes back inside the expected messages.
constexpr char kMissing[] = "/nonexistent/tty-for-mivo";

// A window's start with the port table `table` (and the machine's serial
// ports `machine`): what the scan opened, and what the start said.
struct WindowStart {
  // The scan fills this state, and it owns the opened port through portHandle, so the port stays
  // open until the WindowStart goes out of scope.
  ProgramState state;
  ScriptedUi ui;
  std::ostringstream out;
  PortOpening opening;
  explicit WindowStart(const PortTable& table,
                       std::optional<std::vector<SystemPort>> machine = std::nullopt) {
    // Without `machine` the option stays unset, which is not the same as handing over an empty
    // list of ports.
    PortOptions options;
    options.table = table;
    options.systemPorts = std::move(machine);
    // The third argument is where a demo's simulated Amiga is stored. These tests pass null
    // wherever options.demo is not set.
    opening = OpenProgramPort(state, options, nullptr);
    ShowStartupNotices(state, opening, ui, out);
  }
};

// Indexes count from 0 and COM numbers from 1, so index 2 in the second case is COM3. A scan that
// succeeds at its first entry says nothing. One that had to skip ports names the port it took and
// gives a line with the reason for each one before it. The last entry, also a working port, must
// not be reached or mentioned.
TEST(Startup, TheScanTakesTheFirstPortThatOpensAndNamesItAboveCom1) {
  testing::PtyPair a, b;
  const struct {
    PortTable table;
    unsigned index;
    std::vector<Shown> shown;
  } cases[] = {
      {{a.slavePath(), b.slavePath()}, 0, {}},
      {{kMissing, kMissing, a.slavePath(), b.slavePath()},
       2,
       {{"Port COM3.\n\nThe link is on COM3 " + a.slavePath() +
             ". The ports before it did not open:\nCOM1 " + kMissing + ": no such device\nCOM2 " +
             kMissing + ": no such device",
         "MIVO AMIGA TRANSFERT", MessageIcon::kNone}}},
  };
  for (const auto& c : cases) {
    WindowStart start(c.table);
    const ProgramState& state = start.state;
    EXPECT_TRUE(start.opening.opened);
    EXPECT_EQ(state.currentPortIndex, c.index);
    EXPECT_NE(state.portHandle, nullptr);
    // The context holds a plain pointer to the port that portHandle owns, so the two must name the
    // same object once the port is open.
    EXPECT_EQ(state.context.port, state.portHandle.get());
    // Nothing has changed the settings here, so the block length and the wait time are the
    // defaults that the opening itself put into the context. The tests that talk to a simulated
    // Amiga shorten the wait to 150.
    EXPECT_EQ(state.context.blockLength, 1024u);
    EXPECT_EQ(state.context.waitTimeMs, 800u);
    EXPECT_EQ(start.ui.shown, c.shown);
    // The standard output text belongs to the case where no port opens, so a scan that skipped
    // some ports still prints nothing.
    EXPECT_EQ(start.out.str(), "");
  }
}

TEST(Startup, WithoutAPortTheStandardOutputTextComesFirstThenTheNotice) {
  ProgramState state;
  ScriptedUi ui;
  std::ostringstream out;
  PortOptions options;
  // Six entries, one more than the scan tries. It gives up after index 4 (COM5) and leaves
  // currentPortIndex at 5, and the notice built below has five lines, with none for COM6.
  options.table = PortTable{kMissing, kMissing, kMissing, kMissing, kMissing, kMissing};
  const PortOpening opening = OpenProgramPort(state, options, nullptr);
  EXPECT_TRUE(ui.shown.empty());
  ShowStartupNotices(state, opening, ui, out);
  EXPECT_FALSE(opening.opened);
  EXPECT_EQ(state.currentPortIndex, 5u);  // COM6 is not tried
  EXPECT_EQ(out.str(), "No Serial Port (MIVO AMIGA TRANSFERT)");
  std::string ports;
  for (int com = 1; com <= 5; ++com) {
    ports += "\nCOM" + std::to_string(com) + " " + kMissing + ": no such device";
  }
  EXPECT_EQ(ui.shown, (std::vector<Shown>{{"No Serial Port, sorry.\n" + ports +
                                               "\n\nStart with --demo to try mivo without an "
                                               "Amiga, or with --port DEVICE to name the serial "
                                               "device; Serial.... in the Options menu tries "
                                               "another port.",
                                           "MIVO AMIGA TRANSFERT", MessageIcon::kNone}}));
  // The program runs on: every probing command reports the Amiga as not connected.
  StatusRows rows;
  state.context.statusList = &rows;
  // The rows, the ui and the state are all declared before the shell, so they outlive it.
  Shell shell(state, ui);
  shell.DispatchCommand(kCommandDrive);
  // The index stands at 5 after the failed scan, yet the message names COM5, the last port that
  // was really tried, together with its reason.
  EXPECT_EQ(ui.shown.back().text,
            "Amiga is not connected\n\nNo serial port is open (COM5 " + std::string(kMissing) +
                ": no such device). Choose one with Serial.... in the Options menu, or start "
                "with --demo to try mivo without an Amiga.");
}

// The notices name each port and why it did not open, as "mivo ports" does:
// a busy one with the process that holds it; a machine without any serial
// device says so and what to do.
TEST(Startup, TheNoticesNameEachPortAndItsReason) {
  testing::PtyPair busy, free;
  OpenError error;
  // The holder lives to the end of the test, so the device stays busy in each block below. It is
  // opened by this very process, which is why the notice must carry the test's own pid.
  std::unique_ptr<SerialPort> holder = OpenPortByName(busy.slavePath(), &error);
  ASSERT_NE(holder, nullptr) << error.message;
  {
    ProgramState state;
    ScriptedUi ui;
    std::ostringstream out;
    PortOptions options;
    options.table = PortTable{busy.slavePath(), free.slavePath()};
    const PortOpening opening = OpenProgramPort(state, options, nullptr);
    ShowStartupNotices(state, opening, ui, out);
    ASSERT_EQ(ui.shown.size(), 1u);
    // The text is compared only up to "held by ", because the name of the holding process depends
    // on how the test is run. rfind with position 0 matches at the start only, so a result of 0
    // means "begins with".
    const std::string expected = "Port COM2.\n\nThe link is on COM2 " + free.slavePath() +
                                 ". The ports before it did not open:\nCOM1 " + busy.slavePath() +
                                 ": busy, held by ";
    EXPECT_EQ(ui.shown[0].text.rfind(expected, 0), 0u) << ui.shown[0].text;
    EXPECT_NE(ui.shown[0].text.find("(pid " + std::to_string(getpid()) + ")"), std::string::npos)
        << ui.shown[0].text;
  }
  {
    ProgramState state;
    ScriptedUi ui;
    std::ostringstream out;
    PortOptions options;
    // With an empty table there is no port to give a reason for, so one sentence about the machine
    // replaces the list of COM lines.
    options.table = PortTable{};
    const PortOpening opening = OpenProgramPort(state, options, nullptr);
    ShowStartupNotices(state, opening, ui, out);
    EXPECT_EQ(ui.shown, (std::vector<Shown>{{"No Serial Port, sorry.\n\nNo serial device was "
                                             "found on this machine.\n\nStart with --demo to "
                                             "try mivo without an Amiga, or with --port DEVICE to "
                                             "name the serial device; Serial.... in the Options "
                                             "menu tries another port.",
                                             "MIVO AMIGA TRANSFERT", MessageIcon::kNone}}));
  }
  {
    // A port named with --port that is busy: the failure names its holder too.
    ProgramState state;
    PortOptions options;
    options.device = busy.slavePath();
    const PortOpening opening = OpenProgramPort(state, options, nullptr);
    // The same failure is worded twice: StartupFailureText begins in lower case, while the notice
    // in the window begins with a capital and adds the advice on what to do next.
    EXPECT_EQ(StartupFailureText(opening).rfind(
                  "cannot open the serial port " + busy.slavePath() + ": busy, held by ", 0),
              0u)
        << StartupFailureText(opening);
    // The windows open all the same, with the notice, Serial.... and --demo.
    ScriptedUi ui;
    std::ostringstream out;
    ShowStartupNotices(state, opening, ui, out);
    ASSERT_EQ(ui.shown.size(), 1u);
    const std::string& text = ui.shown[0].text;
    EXPECT_EQ(text.rfind("Cannot open the serial port " + busy.slavePath() + ": busy, held by ", 0),
              0u)
        << text;
    EXPECT_NE(text.find("Start with --demo"), std::string::npos) << text;
    EXPECT_NE(text.find("Serial...."), std::string::npos) << text;
    EXPECT_EQ(ui.shown[0].caption, "MIVO AMIGA TRANSFERT");
    EXPECT_EQ(state.portHandle, nullptr);
  }
}

// A named device goes to the front of the table and is opened without a scan, so the missing entry
// given in the table causes no notice or failure. The rate must then agree in three places: the
// open port, the settings, and the context's newBaudRate.
TEST(Startup, ANamedDeviceSitsAtCom1AtTheGivenRate) {
  testing::PtyPair pty;
  ProgramState state;
  PortOptions options;
  options.device = pty.slavePath();
  options.baud = 19200;
  options.table = PortTable{kMissing};
  const PortOpening opening = OpenProgramPort(state, options, nullptr);
  EXPECT_TRUE(opening.opened);
  EXPECT_FALSE(opening.scanned);
  EXPECT_EQ(state.currentPortIndex, 0u);
  EXPECT_EQ(state.portTable.front(), pty.slavePath());
  EXPECT_EQ(state.portHandle->GetBaudRate(), 19200u);
  EXPECT_EQ(state.settings.baudRate, 19200u);
  EXPECT_EQ(state.context.newBaudRate, 19200u);

  // A fresh state with the same options except for the device: a named device that fails is
  // reported as an error, and no other port is taken in its place.
  ProgramState missing;
  options.device = kMissing;
  const PortOpening failed = OpenProgramPort(missing, options, nullptr);
  EXPECT_FALSE(failed.opened);
  EXPECT_FALSE(failed.error.empty());
}

TEST(Startup, UnderTheDemoWindowsComNumbersStayTheirOwn) {
  // Declared before the state, so it is destroyed after it, and the port in the state closes while
  // the simulated Amiga still exists.
  std::unique_ptr<DemoAmiga> demo;
  ProgramState state;
  PortOptions options;
  options.demo = true;
  const PortTable machine = {"COM1", "COM2", "COM3"};
  options.table = machine;
  ASSERT_TRUE(OpenProgramPort(state, options, &demo).opened);
  // The demo takes the place of COM1 instead of being put in front of the table. Pushed in front,
  // it would move "COM2" to index 2, where the program would call it COM3.
  EXPECT_EQ(state.portTable, (PortTable{texts::kDemoPortName, "COM2", "COM3"}));
}

TEST(Startup, TheDemoAmigaAnswersEveryCommandAtItsRate) {
  // A baud of 0 means that no rate was asked for, and the reopened port below is then left at the
  // rate it opens with.
  for (uint32_t baud : {0u, 28800u}) {
    std::unique_ptr<DemoAmiga> demo;  // outlives the port
    ProgramState state;
    PortOptions options;
    options.demo = true;
    options.baud = baud;
    const PortOpening opening = OpenProgramPort(state, options, &demo);
    ASSERT_TRUE(opening.opened) << opening.error;
    ASSERT_NE(demo, nullptr);
    // The simulated Amiga at COM1, the machine's own ports behind it.
    ASSERT_FALSE(state.portTable.empty());
    EXPECT_EQ(state.portTable.front(), texts::kDemoPortName);
    // Here the demo is added in front of the default table, so the table grows by one, unlike the
    // table of COM names in the test before, where it replaces the first entry.
    EXPECT_EQ(state.portTable.size(), DefaultPortTable().size() + 1);
    // COM1 opens again on the demo line, as the Serial port dialog reopens it.
    state.context.port = nullptr;
    // The old port is closed before the new one opens. Assignment alone would call OpenPortAt
    // while the old port still held the line, as the right-hand side is evaluated first. The
    // context's pointer is cleared before this so that it never points to a destroyed port.
    state.portHandle.reset();
    state.portHandle = OpenPortAt(state, 0);
    ASSERT_NE(state.portHandle, nullptr);
    if (baud != 0) {
      ASSERT_TRUE(state.portHandle->SetBaudRate(baud));
    }
    state.settings.waitTimeMs = 150;
    // The context has to be loaded again, because its port pointer was cleared above and the wait
    // time has just changed.
    LoadContext(state);
    StatusRows rows;
    state.context.statusList = &rows;
    ScriptedUi ui;
    {
      // The inner scope ends the shell before the rows are compared, while the rows, the ui, the
      // port and the demo are still alive.
      Shell shell(state, ui);
      shell.DispatchCommand(kCommandDrive);
    }
    EXPECT_EQ(rows.Rows(), (std::vector<std::string>{"DF0:", "DH0:", "RAM:"}));
    EXPECT_TRUE(ui.shown.empty());
  }
}

// A machine whose Amiga is on a port the scan does not try (a USB adapter at
// COM7): the notices name the other ports when nothing of COM1 to COM5 opens,
// or when what opened does not answer; an Amiga that answers needs no word.
TEST(Startup, WhenNoScannedPortAnswersTheNoticeNamesTheOtherPorts) {
  // Nothing answers at the far end of either pair: a port on them opens but stays silent. `other`
  // is never put in a port table, so it can only turn up in a notice as a port not tried.
  testing::PtyPair silent, other;
  std::string error;
  auto amiga = sim::PtyAmiga::Start(sim::SimConfig{}, &error);
  ASSERT_TRUE(amiga) << error;
  // The second field is a description, shown in brackets after the name. When it is empty the name
  // stands alone, as with COM9. The notices keep the order of this list.
  const std::vector<SystemPort> machine = {{silent.slavePath(), ""},
                                           {amiga->DevicePath(), ""},
                                           {other.slavePath(), "USB Serial Port"},
                                           {"COM9", ""}};
  // The ports of the machine that the scan did not try, the first of them for --port.
  auto others = [](const std::string& names, const std::string& first) {
    return "This PC also has " + names +
           ": Options > Serial.... moves to one of them, and --port " + first + " starts on it.";
  };
  const std::string lastTwo = other.slavePath() + " (USB Serial Port), COM9";
  std::string missingFive;
  for (int com = 1; com <= 5; ++com) {
    missingFive += "\nCOM" + std::to_string(com) + " " + kMissing + ": no such device";
  }
  // The list of other ports leaves out what the scan tried. In the first case the table holds none
  // of the machine's ports, so all four are named and --port suggests the silent one. In the
  // second, the silent port was opened as COM2, so three remain and the suggestion moves on to the
  // Amiga's device. In the third, the Amiga answers on COM1 and nothing is said.
  const struct {
    const char* what;
    PortTable table;
    std::vector<Shown> shown;
    const char* out;
  } cases[] = {
      {"none opens",
       {kMissing, kMissing, kMissing, kMissing, kMissing},
       {{"No Serial Port, sorry.\n" + missingFive + "\n\n" +
             others(silent.slavePath() + ", " + amiga->DevicePath() + ", " + lastTwo,
                    silent.slavePath()) +
             "\n\n" + texts::kStartupWhatToDo,
         "MIVO AMIGA TRANSFERT", MessageIcon::kNone}},
       "No Serial Port (MIVO AMIGA TRANSFERT)"},
      {"COM2 opens and is silent",
       {kMissing, silent.slavePath()},
       {{"Port COM2.\n\nThe link is on COM2 " + silent.slavePath() +
             ". The ports before it did not open:\nCOM1 " + kMissing + ": no such device",
         "MIVO AMIGA TRANSFERT", MessageIcon::kNone},
        {"The Amiga does not answer on COM2. " +
             others(amiga->DevicePath() + ", " + lastTwo, amiga->DevicePath()),
         "MIVO AMIGA TRANSFERT", MessageIcon::kNone}},
       ""},
      {"COM1 answers", {amiga->DevicePath(), silent.slavePath()}, {}, ""},
  };
  for (const auto& c : cases) {
    // Each pass has its own WindowStart, whose port closes at the end of the pass, while the
    // simulated Amiga and the pairs serve all the cases.
    WindowStart start(c.table, machine);
    EXPECT_EQ(start.ui.shown, c.shown) << c.what;
    EXPECT_EQ(start.out.str(), c.out) << c.what;
  }
}

// --baud, as both windows and the command line take it.
TEST(Startup, BaudTakesTheCompanionsRatesAndTheStandardOnes) {
  // The refused entries cover zero, a rate one off a real one, rates above 115200, words, an empty
  // text, a sign, trailing letters, and a number too large for 32 bits (the limit is 4294967295).
  const struct {
    const char* typed;
    uint32_t rate;  // 0: refused
  } cases[] = {
      {"9600", 9600},   {"21600", 21600}, {"31200", 31200}, {"115200", 115200},
      {"57600", 57600}, {"14400", 14400}, {"300", 300},     {"0", 0},
      {"9601", 0},      {"230400", 0},    {"4000000", 0},   {"fast", 0},
      {"", 0},          {"-9600", 0},     {"19200x", 0},    {"99999999999", 0},
  };
  for (const auto& c : cases) {
    uint32_t rate = 0;
    const std::string why = CheckBaudRate(c.typed, &rate);
    // An empty reason means accepted. The reason is what tells the outcome, and it must agree with
    // the table in both directions.
    EXPECT_EQ(why.empty(), c.rate != 0) << c.typed << ": " << why;
    // A refused text must leave the caller's rate untouched, so it is still the 0 it was set to
    // above.
    EXPECT_EQ(rate, c.rate) << c.typed;
    if (c.rate == 0) {
      EXPECT_NE(why.find("--baud takes 9600, 19200"), std::string::npos) << why;
    }
  }
}

// What a run without its port says, built once: the device named once, the
// reason after it.
TEST(Startup, TheFailureTextsNameTheDeviceOnceAndTheReason) {
  // Only this first opening comes from a real attempt. The ones below are filled in by hand, which
  // shows that the text depends on the fields of the PortOpening alone.
  ProgramState state;
  PortOptions options;
  options.device = kMissing;
  const PortOpening named = OpenProgramPort(state, options, nullptr);
  EXPECT_EQ(StartupFailureText(named),
            std::string("cannot open the serial port ") + kMissing + ": no such device");

  PortOpening demo;
  demo.demoFailed = true;
  demo.error = "no temporary folder";
  PortOpening scanned;
  scanned.scanned = true;
  scanned.error = "/dev/ttyUSB0: permission denied (add yourself to the dialout group)";
  // A scan with no error text, which gives the bare sentence without an empty pair of brackets
  // after it.
  PortOpening none;
  none.scanned = true;
  PortOpening opened;
  opened.opened = true;
  const struct {
    const PortOpening* opening;
    std::string text;
  } cases[] = {
      {&demo, "cannot start the simulated Amiga: no temporary folder"},
      {&scanned, "No Serial Port, sorry. (" + scanned.error + ")"},
      {&none, "No Serial Port, sorry."},
      {&opened, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(StartupFailureText(*c.opening), c.text);
}

// A rate that the port refuses: the windows say so and go on at 9,600, the
// command line stops with the same text.
TEST(Startup, ARefusedRateIsShownByTheWindowsToo) {
  testing::PtyPair pty;
  ProgramState state;
  PortOptions options;
  options.device = pty.slavePath();
  PortOpening opening = OpenProgramPort(state, options, nullptr);
  ASSERT_TRUE(opening.opened);
  // The port did open. The refusal is written into the result by hand, so the test covers the
  // notice and its text, not the setting of a rate.
  opening.rateRefused = true;
  opening.baud = 31200;
  ScriptedUi ui;
  std::ostringstream out;
  ShowStartupNotices(state, opening, ui, out);
  EXPECT_EQ(RateRefusedText(opening), "the serial port cannot be set to 31200 baud");
  // This notice carries the error icon, where the notices about ports carry none.
  EXPECT_EQ(ui.shown, (std::vector<Shown>{{"the serial port cannot be set to 31200 baud",
                                           "MIVO AMIGA TRANSFERT", MessageIcon::kError}}));
  // The flag alone decides: the baud field still holds 31200, yet the text is empty.
  opening.rateRefused = false;
  EXPECT_EQ(RateRefusedText(opening), "");
}

}  // namespace
}  // namespace mivo
