#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_texts.h"
#include "app/connection.h"
#include "app/navigation_texts.h"
#include "app/status_rows.h"
#include "dialogs/properties_dialog.h"
#include "link/block_texts.h"
#include "link/link_texts.h"
#include "link/raw_stream.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"
#include "tests/align/hunk_fixture.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/counting_view.h"
#include "tests/support/file_bytes.h"
#include "tests/support/memory_line.h"
#include "tests/support/process.h"
#include "tests/support/scripted_ui.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;
using testing::MemoryLine;
using testing::ScriptedUi;
using Strings = std::vector<std::string>;
using Shown = ScriptedUi::Shown;

const Shown kNotConnected{"Amiga is not connected", "Connection Error", MessageIcon::kError};
const Shown kNotConnectedSend{"Amiga is not connected.", "Connection Error", MessageIcon::kError};

// The remote path follows the '-' directly, so path "DH0:" gives "VODORARAVAVIRI(v0.5)-DH0:" and
// an empty path leaves the title ending in '-'.
constexpr char kTitleBase[] = "VODORARAVAVIRI(v0.5)-";

TEST(MainMenu, HoldsEveryPopupItemSeparatorAndIdentifierInOrder) {
  // One line per popup: items as "text=id", separators as "-".
  const Strings expected = {
      "File: CMD DRIVE=40014 Listing from Memory=40024 Stop Listing=40023 - Exit=40009",
      "Send: File...=40003 Adf to Disk...=40004 - Send to SER:=40012 Send Companion...=40022 - "
      "Send Abort=40010 Send 1024 Abort=40011 - Align File...=40018 - Free Test...=40019",
      "Receive: Adf from Disk...=40006 Rom...=40007 - Receive from SER:=40013",
      "Options: Properties...=40008 Serial....=40017 - Verify after transfer=40020",
      "Help: About...=40001",
  };
  Strings actual;
  for (const MenuPopup& popup : MainMenu()) {
    std::string line = popup.text + ":";
    for (const MenuEntry& entry : popup.entries) {
      line += entry.separator ? " -" : " " + entry.text + "=" + std::to_string(entry.id);
    }
    actual.push_back(line);
  }
  EXPECT_EQ(actual, expected);

  Strings buttons;
  for (const ButtonSpec& button : MainButtons()) {
    buttons.push_back(button.text + "=" + std::to_string(button.id));
  }
  EXPECT_EQ(buttons, (Strings{"Drive=2", "Parent=3", "Receive...=4", "Update=5"}));
}

// The strip takes 28 pixels at the bottom and the buttons start 3 below the list: height 254 gives
// a list of 226 and buttons at 229. At height 20 the list is held at 0 instead of -8, but the
// buttons are not held and land at 20 - 28 + 3 = -5.
TEST(MainLayout, ListAboveTheStripAndButtonsFromTheLeftEdge) {
  const struct {
    int width, height;
    Rect list;
    int buttonsY;
  } cases[] = {
      {400, 254, {0, 0, 400, 226}, 229},
      {900, 600, {0, 0, 900, 572}, 575},
      {120, 40, {0, 0, 120, 12}, 15},
      {300, 20, {0, 0, 300, 0}, -5},  // lower than the strip: no negative height
  };
  for (const auto& c : cases) {
    const MainLayout layout = LayoutMainWindow(c.width, c.height);
    EXPECT_EQ(layout.listBox, c.list) << c.width << "x" << c.height;
    // Each button is 90 wide with a gap of 10, so the left edges are 10, 110, 210 and 310. They do
    // not depend on the window width; at width 120 the last two lie wholly outside it.
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(layout.buttons[i], (Rect{10 + 100 * i, c.buttonsY, 90, 20}));
    }
  }
}

// The program on a line the test scripts byte for byte.
struct LineRig {
  // Borrowed pointer: state.portHandle owns the line. It is null when the rig is built without a
  // port, and it must not be used after the exit command, which clears the handle.
  MemoryLine* line = nullptr;
  StatusRows rows;
  ScriptedUi ui;
  ProgramState state;
  // Declared last so that it is destroyed first, while the state and ui it was built on still
  // exist.
  std::unique_ptr<Shell> shell;

  explicit LineRig(bool withPort = true) {
    if (withPort) {
      auto port = std::make_unique<MemoryLine>();
      line = port.get();
      state.portHandle = std::move(port);
    }
    LoadContext(state);
    // Set after LoadContext, so nothing that call stores can replace it, and before the Shell is
    // built.
    state.context.statusList = &rows;
    shell = std::make_unique<Shell>(state, ui);
  }
};

// Every probing command keeps its own not-connected text first and says
// beside it what to do: without a port, how to get one (Serial...., --demo);
// with a silent Amiga, which port at which rate and what to try, as a
// question that offers the rate search (answered No here).
TEST(Dispatch, EveryProbingCommandRefusesWithItsBoxWhenTheAmigaDoesNotAnswer) {
  const std::string noPort =
      "\n\nNo serial port is open. Choose one with Serial.... in the Options menu, or start with "
      "--demo to try mivo without an Amiga.";
  const std::string silent =
      "\n\nNo answer from the Amiga on COM1 at 9600 baud. Is the companion running on the Amiga? "
      "Is the cable in? Try Properties... or Serial.... in the Options menu.\n\nSearch the other "
      "baud rates for the Amiga?";
  const struct {
    int id;
    int notification;
    Shown box;
  } cases[] = {
      {kCommandDrive, kNotifyCommand, kNotConnected},
      {kCommandParent, kNotifyCommand, kNotConnected},
      {kCommandReceive, kNotifyCommand, kNotConnected},
      {kCommandUpdate, kNotifyCommand, kNotConnected},
      {kCommandAdfToDisk, kNotifyCommand, kNotConnected},
      {kCommandAdfFromDisk, kNotifyCommand, kNotConnected},
      {kCommandRom, kNotifyCommand, kNotConnected},
      {kCommandCmdDrive, kNotifyCommand, kNotConnected},
      {kCommandShortList, kNotifyCommand, kNotConnected},
      {kListBoxId, kNotifyDoubleClick, kNotConnected},
      {kCommandSendFile, kNotifyCommand, kNotConnectedSend},
  };
  for (bool withPort : {false, true}) {  // no port at all, or a silent Amiga
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.id) + (withPort ? " silent" : " no port"));
      LineRig rig(withPort);
      rig.state.remotePath = "DH0:Work";
      rig.state.listingKind = ListingKind::kDirectory;
      rig.rows.InsertEntry(0, {EntryKind::kFolder, "src"});
      rig.rows.InsertEntry(1, {EntryKind::kFile, "readme"});
      rig.rows.Select(c.id == kCommandReceive ? 1 : 0);
      if (withPort) rig.ui.yesNoAnswers = {false};
      EXPECT_TRUE(rig.shell->DispatchCommand(c.id, c.notification));
      if (withPort) {
        EXPECT_TRUE(rig.ui.shown.empty());
        EXPECT_EQ(
            rig.ui.questions,
            (std::vector<Shown>{{c.box.text + silent, c.box.caption, MessageIcon::kQuestion}}));
      } else {
        EXPECT_EQ(rig.ui.shown,
                  (std::vector<Shown>{{c.box.text + noPort, c.box.caption, c.box.icon}}));
        EXPECT_TRUE(rig.ui.questions.empty());
      }
      EXPECT_TRUE(rig.ui.openRequests.empty());
      EXPECT_TRUE(rig.ui.saveRequests.empty());
      EXPECT_TRUE(rig.ui.dialogsRun.empty());
      EXPECT_EQ(rig.ui.progressRuns, 0);
      const bool emptied = c.id == kCommandDrive || c.id == kCommandCmdDrive;
      EXPECT_EQ(rig.state.remotePath, emptied ? "" : "DH0:Work");
      if (withPort) {
        EXPECT_NE(rig.line->WrittenText().find("?CON"), std::string::npos);
      }
    }
  }
}

// Properties opens without a probe, with a port or without: the dialog says
// that OK asks the Amiga, and nothing goes out before.
TEST(Dispatch, PropertiesOpensWithoutAProbe) {
  for (bool withPort : {false, true}) {
    SCOPED_TRACE(withPort ? "silent" : "no port");
    LineRig rig(withPort);
    EXPECT_TRUE(rig.shell->DispatchCommand(kCommandProperties, kNotifyCommand));
    EXPECT_EQ(rig.ui.dialogsRun, Strings{"Properties"});
    EXPECT_TRUE(rig.ui.shown.empty());
    EXPECT_TRUE(rig.ui.questions.empty());
    if (withPort) {
      EXPECT_EQ(rig.line->WrittenText(), "");
    }
  }
}

TEST(Dispatch, TheAbortsWriteTheirBytesWithoutAskingTheAmiga) {
  for (const auto& [id, count] : {std::pair{kCommandSendAbort, 1}, {kCommandSend1024Abort, 256}}) {
    LineRig rig;
    rig.shell->DispatchCommand(id);
    std::string expected;
    for (int i = 0; i < count; ++i) expected += "ABRT";
    EXPECT_EQ(rig.line->WrittenText(), expected);
    EXPECT_EQ(rig.line->written().size(), static_cast<size_t>(count) * 4);
    EXPECT_TRUE(rig.ui.shown.empty());
    // A row says that they went.
    ASSERT_GT(rig.rows.Count(), 0);
    EXPECT_EQ(rig.rows.Text(rig.rows.Count() - 1),
              count == 1 ? "ABRT sent to the Amiga on " + CurrentPortName(rig.state)
                         : "ABRT sent to the Amiga 256 times on " + CurrentPortName(rig.state));
  }
}

TEST(Dispatch, TheRawStreamsWarnWithThePortsRateAndDoNotProbe) {
  // The receive says below its warning when to start TYPE and how it ends.
  const std::string start =
      fmt::format(fmt::runtime(texts::kReceiveFromSerStartAfterOk), kRawIdleMs / 1000);
  const struct {
    int id;
    fmt::format_string<uint32_t> format;
    std::string note;
  } cases[] = {
      {kCommandSendToSer, texts::kSendToSerWarning, ""},
      {kCommandReceiveFromSer, texts::kReceiveFromSerWarning, std::string("\n\n") + start}};
  for (const auto& c : cases) {
    for (uint32_t rate : {9600u, 28800u}) {
      LineRig rig;
      rig.line->SetBaudRate(rate);
      rig.ui.yesNoAnswers = {false};
      rig.shell->DispatchCommand(c.id);
      const std::string expected = fmt::vformat(c.format, fmt::make_format_args(rate));
      EXPECT_EQ(rig.ui.questions,
                (std::vector<Shown>{{expected + c.note, "WARNING", MessageIcon::kQuestion}}));
      EXPECT_EQ(rig.state.statusText, expected);
      EXPECT_TRUE(rig.line->written().empty());  // no probe, and No sends nothing
      EXPECT_TRUE(rig.ui.openRequests.empty());
      EXPECT_TRUE(rig.ui.saveRequests.empty());
    }
  }
}

// Send Companion... says what to type on the Amiga, without a probe, and only
// after Yes streams the companion, aligned to 200 bytes for TYPE, raw: no
// command word, byte for byte, then says how to start it. The temporary copy
// is not what the next chooser offers.
TEST(Dispatch, SendCompanionAsksThenSendsTheAlignedCompanionRaw) {
  testing::TempDir dir;
  const std::vector<uint8_t> companion = testing::OneCodeHunk(300);  // 1,236 bytes
  testing::WriteFile(dir.File("MivoTransPc"), companion);
  const AlignedImage aligned = AlignImage(companion, 200);
  ASSERT_TRUE(aligned.ok());
  ASSERT_EQ(aligned.bytes.size(), 1400u);
  const std::string question = fmt::format(texts::kSendCompanionQuestion, 28800);
  const Shown asked{question, "Send Companion", MessageIcon::kQuestion};
  const struct {
    std::string companion;
    bool yes;
    std::vector<uint8_t> written;
    std::vector<Shown> shown;
  } cases[] = {
      {dir.File("MivoTransPc"),
       true,
       aligned.bytes,
       {{texts::kCompanionSent, "Send Companion", MessageIcon::kInformation}}},
      {dir.File("MivoTransPc"), false, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yes);
    LineRig rig;
    rig.line->SetBaudRate(28800);
    rig.state.companionFile = c.companion;
    rig.state.localFileName = dir.File("chosen-last.bin");
    rig.ui.yesNoAnswers = {c.yes};
    rig.shell->DispatchCommand(kCommandSendCompanion);
    EXPECT_EQ(rig.ui.questions, std::vector<Shown>{asked});
    EXPECT_EQ(rig.line->written(), c.written);
    EXPECT_EQ(rig.ui.shown, c.shown);
    EXPECT_EQ(rig.state.localFileName, dir.File("chosen-last.bin"));
    EXPECT_TRUE(rig.ui.openRequests.empty());
  }

  // A companion that is not there: a box says so, nothing goes out.
  LineRig rig;
  rig.state.companionFile = dir.File("missing");
  rig.ui.yesNoAnswers = {true};
  rig.shell->DispatchCommand(kCommandSendCompanion);
  EXPECT_TRUE(rig.line->written().empty());
  ASSERT_EQ(rig.ui.shown.size(), 1u);
  EXPECT_EQ(rig.ui.shown[0].caption, "Send Companion");
  EXPECT_EQ(rig.ui.shown[0].icon, MessageIcon::kError);
}

TEST(Dispatch, ConfirmationsAnsweredNoOpenNoChooserAndYesGoesOnToIt) {
  const struct {
    int id;
    Shown question;
    bool opens;  // an open chooser, else a save chooser
    FileKind kind;
    std::string extension;
    std::string proposed;  // the save chooser's proposed name
  } cases[] = {
      {kCommandAdfToDisk,
       {"Please insert a empty DISK into DF0:", "Send ADF", MessageIcon::kQuestion},
       true,
       FileKind::kAdf,
       "",
       ""},
      {kCommandAdfFromDisk,
       {"Please insert the DISK to receive into DF0:", "Receive ADF", MessageIcon::kQuestion},
       false,
       FileKind::kAdf,
       ".adf",
       "disk.adf"},
      {kCommandSendFile,
       {"NO PATH, the file will send to the RAM:", "SENDING TO THE RAM: ?", MessageIcon::kQuestion},
       true,
       FileKind::kAny,
       "",
       ""},
  };
  for (const auto& c : cases) {
    for (bool yes : {false, true}) {
      SCOPED_TRACE(std::to_string(c.id) + (yes ? " yes" : " no"));
      LineRig rig;
      // Plays an Amiga that is present: a write that is exactly the probe word gets "CONT",
      // anything else gets silence. Without this reply the command would stop at the not-connected
      // question and never reach its own.
      rig.line->OnWrite([](MemoryLine& l, const std::vector<uint8_t>& written) {
        if (std::string(written.begin(), written.end()) == words::kCon) l.Deliver("CONT");
      });
      rig.ui.yesNoAnswers = {yes};
      rig.shell->DispatchCommand(c.id);  // the chooser, when it comes, is cancelled
      // Exactly one question may appear, so a successful probe adds none. For sending a file it is
      // the RAM: question, because the rig's path is still empty.
      EXPECT_EQ(rig.ui.questions, (std::vector<Shown>{c.question}));
      if (!yes) {
        EXPECT_TRUE(rig.ui.openRequests.empty());
        EXPECT_TRUE(rig.ui.saveRequests.empty());
      } else if (c.opens) {
        EXPECT_EQ(rig.ui.openRequests, (std::vector<FileKind>{c.kind}));
      } else {
        EXPECT_EQ(rig.ui.saveRequests,
                  (std::vector<ScriptedUi::SaveRequest>{{c.kind, c.extension, c.proposed}}));
      }
      EXPECT_EQ(rig.ui.progressRuns, 0);
      EXPECT_TRUE(rig.ui.shown.empty());
    }
  }
}

TEST(Dispatch, ACancelledChooserStartsNothing) {
  const struct {
    int id;
    bool asks;
    bool opens;
    FileKind kind;
    std::string extension;
    std::string proposed;
  } cases[] = {
      {kCommandRom, false, false, FileKind::kRom, ".rom", "kickstart.rom"},
      {kCommandReceive, false, false, FileKind::kAny, "", "readme"},
      {kCommandSendToSer, true, true, FileKind::kAny, "", ""},
      {kCommandReceiveFromSer, true, false, FileKind::kAny, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    LineRig rig;
    rig.line->OnWrite([](MemoryLine& l, const std::vector<uint8_t>& written) {
      if (std::string(written.begin(), written.end()) == words::kCon) l.Deliver("CONT");
    });
    rig.state.remotePath = "DH0:";
    rig.rows.InsertEntry(0, {EntryKind::kFile, "readme"});
    rig.rows.Select(0);
    rig.state.listingKind = ListingKind::kDirectory;
    if (c.asks) rig.ui.yesNoAnswers = {true};
    rig.shell->DispatchCommand(c.id);
    if (c.opens) {
      EXPECT_EQ(rig.ui.openRequests, (std::vector<FileKind>{c.kind}));
    } else {
      EXPECT_EQ(rig.ui.saveRequests,
                (std::vector<ScriptedUi::SaveRequest>{{c.kind, c.extension, c.proposed}}));
    }
    EXPECT_EQ(rig.ui.progressRuns, 0);
    // Receive... still cuts the path back to its directory.
    EXPECT_EQ(rig.state.remotePath, "DH0:");
  }
}

TEST(Dispatch, TheDialogsOpenWithTheirModels) {
  LineRig rig;
  rig.line->OnWrite([](MemoryLine& l, const std::vector<uint8_t>& written) {
    if (std::string(written.begin(), written.end()) == words::kCon) l.Deliver("CONT");
  });
  // A start value that differs from the expected row 0, so the check below fails if the dialog
  // callback never ran.
  int baudRow = -2;
  rig.ui.onProperties = [&](PropertiesDialogModel& model) { baudRow = model.baudRateRow; };
  for (int id :
       {kCommandAbout, kCommandProperties, kCommandSerial, kCommandAlign, kCommandFreeTest}) {
    rig.shell->DispatchCommand(id);
  }
  EXPECT_EQ(rig.ui.dialogsRun,
            (Strings{"About", "Properties", "Serial port", "Align", "Free test"}));
  EXPECT_EQ(baudRow, 0);
  EXPECT_TRUE(rig.ui.shown.empty());
  // Each menu command first refreshed the title.
  EXPECT_EQ(rig.ui.titles, Strings(5, kTitleBase));
}

TEST(Dispatch, UnknownIdentifiersDoNothingAndExitShutsDown) {
  LineRig rig;
  for (int id : {1, 6, 40002, 40005, 40016, 40020}) EXPECT_TRUE(rig.shell->DispatchCommand(id));
  EXPECT_TRUE(rig.line->written().empty());
  EXPECT_TRUE(rig.ui.shown.empty());
  // A false return tells the caller to end the program. Exit is the one command here that gives
  // it; even a command sent after the shutdown returns true.
  EXPECT_FALSE(rig.shell->DispatchCommand(kCommandExit));
  EXPECT_TRUE(rig.shell->IsShutDown());
  EXPECT_EQ(rig.state.portHandle, nullptr);
  // The context holds its own pointer to the port, so it has to be cleared along with the owning
  // handle.
  EXPECT_EQ(rig.state.context.port, nullptr);
  // After the shutdown nothing runs any more.
  EXPECT_TRUE(rig.shell->DispatchCommand(kCommandDrive));
  EXPECT_TRUE(rig.ui.shown.empty());
}

TEST(Dispatch, TheTitleFollowsTheDecodingOrder) {
  const struct {
    int id, notification;
    bool listed;     // a listing is shown, not status rows
    size_t titles;   // refreshes seen
    size_t written;  // bytes written to the line
  } cases[] = {
      {kListBoxId, kNotifyDoubleClick, false, 1,
       0},                                 // status rows: nothing opened, title refreshed
      {kCommandSendAbort, 1, true, 0, 4},  // another code: no refresh, the command runs
      {kCommandSendAbort, kNotifyCommand, true, 1, 4},
      {kListBoxId, 5, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(c.notification));
    LineRig rig;
    rig.state.remotePath = "DH0:";
    rig.state.listingKind = c.listed ? ListingKind::kDirectory : ListingKind::kNothing;
    rig.shell->DispatchCommand(c.id, c.notification);
    EXPECT_EQ(rig.ui.titles.size(), c.titles);
    if (c.titles) {
      EXPECT_EQ(rig.ui.titles.back(), std::string(kTitleBase) + "DH0:");
    }
    EXPECT_EQ(rig.line->written().size(), c.written);
    EXPECT_TRUE(rig.ui.shown.empty());
  }
}

// The first job blocks inside its worker while its progress dialog is cancelled, so StartJob
// returns with the worker still running. The second StartJob must then go through a busy wait,
// whose callback releases the first worker and waits for its end. The recorded order shows that
// the two never overlapped.
TEST(Dispatch, ANewJobAfterACancelStartsOnlyOnceTheOldWorkerHasEnded) {
  LineRig rig;
  std::mutex mutex;
  std::condition_variable changed;
  // Guarded by the mutex, as the worker reads it and the test's busy callback sets it.
  bool release = false;
  std::vector<std::string> order;  // written by each worker in turn, read after both ended
  auto job = [&](const std::string& name, bool waits) {
    // The name and the flag are captured by value because the returned job outlives this call; the
    // other locals are captured by reference and must outlive both workers.
    return [&, name, waits](ProgramState& state) {
      RunJobFrame(state, name, [&](ProgramState&) {
        if (waits) {
          std::unique_lock lock(mutex);
          // The limit of 10 seconds lets the worker end even if the release never comes, so a
          // broken hold-back shows up as a failed check and not as a hang.
          changed.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
        }
        order.push_back(name + " ends");
      });
    };
  };
  rig.ui.onProgress = [](WaitSession& session) {
    testing::CountingView view;
    session.Attach(view);
    session.Cancel();  // the dialog goes at once, the worker is still in its pass
    session.Detach(view);
  };
  rig.shell->runner().StartJob(job("first", true));
  EXPECT_TRUE(rig.shell->runner().worker().Running());
  bool heldBack = false;
  rig.ui.onBusy = [&](WaitSession& session) {
    heldBack = rig.shell->runner().worker().Running();
    {
      // Setting the flag under the lock means the worker cannot miss the wake-up between testing
      // the flag and going to sleep.
      std::lock_guard lock(mutex);
      release = true;
      changed.notify_all();
    }
    BlockUntilEnded(session);
  };
  // Otherwise the second job would be cancelled by the same callback.
  rig.ui.onProgress = nullptr;
  rig.shell->runner().StartJob(job("second", false));
  // The second worker must have ended before its results are read below.
  rig.shell->runner().HoldBackWhileWorkerRuns();
  EXPECT_TRUE(heldBack);
  EXPECT_EQ(order, (Strings{"first ends", "second ends"}));
  EXPECT_EQ(rig.rows.Rows(), Strings{"second"});
}

TEST(Dispatch, PortWorkAskedForByAJobRunsOnItsOwnWorker) {
  LineRig rig;
  bool ranOnWorker = false;
  rig.shell->runner().StartJob([&](ProgramState& state) {
    RunJobFrame(state, "job", [&](ProgramState& s) {
      // The job already runs on the worker, so the port work must be carried out in place on that
      // thread and not handed over with a wait of its own.
      RunPortWork(s, [&] { ranOnWorker = rig.shell->runner().worker().IsCurrentThread(); });
    });
  });
  // Checked before the hold-back below, which may itself need a busy wait and would then raise the
  // count.
  EXPECT_EQ(rig.ui.busyRuns, 0);  // no second wait inside the job's
  rig.shell->runner().HoldBackWhileWorkerRuns();
  EXPECT_TRUE(ranOnWorker);
  EXPECT_EQ(rig.ui.progressRuns, 1);
  EXPECT_EQ(rig.rows.Rows(), Strings{"job"});
}

// As the windows run it: a listing runs on after its command has returned;
// meanwhile a command is held (the last one) and runs at the listing's end,
// and Stop ends the listing with the entries that came and drops what was held.
TEST_F(ShellOnSim, AListingRunsOnAfterItsCommandAndCanBeStopped) {
  sim::SimConfig config;
  config.faults.pauseListingMs = 700;  // after its first line, as a slow floppy
  ASSERT_NO_FATAL_FAILURE(Start(config));
  state.settings.waitTimeMs = 1000;  // the pause is no end of the listing
  LoadContext(state);
  ui.postCalls = true;
  const auto idle = [this] { return !shell->Busy(); };
  shell->DispatchCommand(kCommandDrive);
  ASSERT_TRUE(ui.ServeUntil(idle));
  EXPECT_EQ(rows.Rows(), (Strings{"DF0:", "DH0:", "RAM:"}));
  EXPECT_EQ(ui.busyChanges, (std::vector<bool>{true, false}));

  const struct {
    const char* name;
    int meanwhile;  // the command given while DH0: is listed
    Strings rows;   // at the end
    std::string path;
  } cases[] = {
      // Parent runs at the end: back to the volumes.
      {"a held command", kCommandParent, {"DF0:", "DH0:", "RAM:"}, ""},
      // Stop: the first entry, then the row that says the rest is missing.
      {"stop", kCommandStop, {"Work", texts::kListingStoppedRow}, "DH0:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shell->DispatchCommand(kCommandDrive);
    ASSERT_TRUE(ui.ServeUntil(idle));
    Select("DH0:");
    shell->DispatchCommand(kCommandOpen);
    EXPECT_TRUE(shell->Busy());
    // The first entry comes before the pause.
    ASSERT_TRUE(ui.ServeUntil([this] { return Shows("Work"); }));
    shell->DispatchCommand(c.meanwhile);
    EXPECT_TRUE(shell->Busy());
    ASSERT_TRUE(ui.ServeUntil(idle));
    EXPECT_EQ(rows.Rows(), c.rows);
    EXPECT_EQ(state.remotePath, c.path);
    EXPECT_TRUE(ui.shown.empty());
  }
  // After the stop the next command works: the rest of the listing is read
  // away before the probe.
  shell->DispatchCommand(kCommandUpdate);
  ASSERT_TRUE(ui.ServeUntil(idle));
  EXPECT_EQ(rows.Rows(), (Strings{"Work", "readme [FILE]"}));
  EXPECT_TRUE(ui.shown.empty());
}

// A command that comes while a cancelled job finishes its pass runs at the
// worker's end, brought back by the event loop: no wait nested for it.
TEST_F(ShellOnSim, ACommandAfterACancelledJobRunsAtTheWorkersEnd) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ui.postCalls = true;
  std::atomic<bool> release{false};
  ui.onProgress = [](WaitSession& session) { session.Cancel(); };  // Cancel at once
  shell->runner().StartJob([&release](ProgramState&) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  ASSERT_TRUE(shell->runner().worker().Running());
  shell->DispatchCommand(kCommandDrive);
  EXPECT_TRUE(shell->Busy());
  EXPECT_TRUE(rows.Rows().empty());
  release = true;
  ASSERT_TRUE(ui.ServeUntil([this] { return !shell->Busy(); }));
  EXPECT_EQ(rows.Rows(), (Strings{"DF0:", "DH0:", "RAM:"}));
  EXPECT_EQ(ui.busyRuns, 0);
  EXPECT_TRUE(ui.shown.empty());
}

// The window closed during a transfer: the job is cancelled, everything is
// refused at once, and the port closes at the worker's end, brought back by
// the event loop; a nested wait fails.
TEST_F(ShellOnSim, AShutdownDuringAJobEndsAtTheWorkersEnd) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ui.postCalls = true;
  std::atomic<bool> release{false};
  ui.onBusy = [&release](WaitSession&) {
    ADD_FAILURE() << "a nested wait for the worker";
    release = true;
  };
  bool closed = false;
  ui.onProgress = [&](WaitSession&) {  // the close comes while the dialog is up
    shell->runner().ShutdownAfterWorker([&closed] { closed = true; });
  };
  shell->runner().StartJob([&release](ProgramState& running) {
    while (!release && !running.context.cancelRequested) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  EXPECT_TRUE(shell->IsShutDown());
  EXPECT_EQ(state.context.cancelRequested, 1);
  EXPECT_FALSE(closed);
  EXPECT_TRUE(state.portHandle);
  shell->DispatchCommand(kCommandDrive);  // refused
  release = true;
  ASSERT_TRUE(ui.ServeUntil([&closed] { return closed; }));
  EXPECT_FALSE(shell->runner().worker().Running());
  EXPECT_FALSE(state.portHandle);
  EXPECT_TRUE(rows.Rows().empty());
  EXPECT_EQ(ui.busyRuns, 0);
}

// The strip's double-click and a drop that come while a cancelled job
// finishes its pass run at the worker's end too; a nested wait fails.
TEST_F(ShellOnSim, TheStripAndADropAfterACancelledJobRunAtTheWorkersEnd) {
  ASSERT_NO_FATAL_FAILURE(Start());
  state.remotePath = "DH0:";
  shell->DispatchCommand(kCommandUpdate);
  testing::WriteFile(dir.File("a.txt"), testing::Pattern(300, 4));
  ui.postCalls = true;
  ui.busyRuns = 0;
  std::atomic<bool> release{false};
  ui.onBusy = [&release](WaitSession&) {
    ADD_FAILURE() << "a nested wait for the worker";
    release = true;  // so that the old hold-back's join ends
  };
  const struct {
    const char* what;
    std::function<void()> act;
    std::function<bool()> done;
  } cases[] = {
      {"strip",
       [this] {
         Select("Work");
         shell->DoubleClickStrip();
       },
       [this] { return state.remotePath == "DH0:Work"; }},
      {"drop", [this] { shell->SendDroppedFiles({dir.File("a.txt")}); },
       [this] {
         return testing::ReadFile(dir.File("DH0/Work/a.txt")) == testing::Pattern(300, 4);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    release = false;
    ui.onProgress = [](WaitSession& session) { session.Cancel(); };  // Cancel at once
    shell->runner().StartJob([&release](ProgramState&) {
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    ui.onProgress = nullptr;
    ASSERT_TRUE(shell->runner().worker().Running());
    c.act();
    EXPECT_TRUE(shell->Busy());
    EXPECT_FALSE(c.done());
    release = true;
    ASSERT_TRUE(ui.ServeUntil([this] { return !shell->Busy(); }));
    EXPECT_TRUE(c.done());
  }
  EXPECT_EQ(ui.busyRuns, 0);
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(ShellOnSim, DriveOpensAndParentBrowseWithTheTitleFollowingThePath) {
  ASSERT_NO_FATAL_FAILURE(Start());
  shell->DispatchCommand(kCommandDrive);
  EXPECT_EQ(rows.Rows(), (Strings{"DF0:", "DH0:", "RAM:"}));
  EXPECT_NE(state.listingKind, ListingKind::kNothing);
  EXPECT_EQ(ui.titles.back(), kTitleBase);  // the button leaves it ending with the '-'

  Select("DH0:");
  shell->DispatchCommand(kListBoxId, kNotifyDoubleClick);
  EXPECT_EQ(state.remotePath, "DH0:");
  EXPECT_EQ(ui.titles.back(), std::string(kTitleBase) + "DH0:");
  Select("Work");
  shell->DoubleClickStrip();  // no refresh after it, but the title names what is listed
  EXPECT_EQ(state.remotePath, "DH0:Work");
  EXPECT_EQ(ui.titles.back(), std::string(kTitleBase) + "DH0:Work");
  shell->DispatchCommand(kCommandParent);
  EXPECT_EQ(state.remotePath, "DH0:");
  EXPECT_EQ(ui.titles.back(), std::string(kTitleBase) + "DH0:");
  EXPECT_TRUE(Shows("readme [FILE]"));
  // Every probe and listing ran on the worker behind a busy wait.
  EXPECT_GT(ui.busyRuns, 0);
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(ShellOnSim, CmdDriveKeepsTheOldTitleAndShortListLeavesThePath) {
  ASSERT_NO_FATAL_FAILURE(Start());
  state.remotePath = "DH0:";
  shell->DispatchCommand(kCommandUpdate);
  EXPECT_EQ(ui.titles.back(), std::string(kTitleBase) + "DH0:");

  shell->DispatchCommand(kCommandShortList);
  EXPECT_EQ(state.remotePath, "DH0:");
  EXPECT_NE(state.listingKind, ListingKind::kNothing);
  EXPECT_TRUE(Shows("readme"));

  shell->DispatchCommand(kCommandCmdDrive);
  EXPECT_EQ(state.remotePath, "");
  EXPECT_EQ(rows.Rows(), (Strings{"DF0:", "DH0:", "RAM:"}));
  EXPECT_EQ(ui.titles.back(), std::string(kTitleBase) + "DH0:");  // until the next command
  shell->DispatchCommand(kCommandAbout);
  EXPECT_EQ(ui.titles.back(), kTitleBase);
}

TEST_F(ShellOnSim, ReceiveAndSendMoveTheFilesByteForByte) {
  ASSERT_NO_FATAL_FAILURE(Start());
  state.remotePath = "DH0:";
  shell->DispatchCommand(kCommandUpdate);
  Select("readme [FILE]");
  ui.saveAnswers = {dir.File("got")};
  shell->DispatchCommand(kCommandReceive);
  EXPECT_EQ(ui.progressRuns, 1);
  EXPECT_EQ(testing::ReadFile(dir.File("got")), testing::Pattern(3000, 7));
  EXPECT_EQ(state.remotePath, "DH0:");
  EXPECT_EQ(rows.Rows().front(), "Reception du fichier: DH0:readme");
  EXPECT_EQ(state.listingKind, ListingKind::kNothing);

  testing::WriteFile(dir.File("up.bin"), testing::Pattern(5000, 9));
  ui.openAnswers = {dir.File("up.bin")};
  shell->DispatchCommand(kCommandSendFile);
  EXPECT_EQ(testing::ReadFile(dir.File("DH0/up.bin")), testing::Pattern(5000, 9));
  EXPECT_EQ(state.sendDestination, "DH0:up.bin");

  // With no path the user is asked, and Yes sends it to RAM:.
  shell->DispatchCommand(kCommandDrive);
  ui.yesNoAnswers = {true};
  ui.openAnswers = {dir.File("up.bin")};
  shell->DispatchCommand(kCommandSendFile);
  EXPECT_EQ(testing::ReadFile(dir.File("RAM/up.bin")), testing::Pattern(5000, 9));
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(ShellOnSim, DroppedFilesGoOneAfterTheOtherToTheCurrentDirectory) {
  ASSERT_NO_FATAL_FAILURE(Start());
  state.remotePath = "DH0:Work";
  testing::WriteFile(dir.File("a.txt"), testing::Pattern(100, 1));
  testing::WriteFile(dir.File("b.txt"), testing::Pattern(2000, 2));
  shell->SendDroppedFiles({dir.File("a.txt"), dir.File("b.txt")});
  EXPECT_EQ(ui.progressRuns, 2);
  EXPECT_TRUE(ui.openRequests.empty());  // no chooser for dropped files
  EXPECT_EQ(testing::ReadFile(dir.File("DH0/Work/a.txt")), testing::Pattern(100, 1));
  EXPECT_EQ(testing::ReadFile(dir.File("DH0/Work/b.txt")), testing::Pattern(2000, 2));
  // The directory shown is listed again at the end, so that the new files show.
  EXPECT_NE(state.listingKind, ListingKind::kNothing);
  EXPECT_TRUE(Shows("a.txt [FILE]"));
  EXPECT_TRUE(Shows("b.txt [FILE]"));

  // Without a path the RAM: question comes for each; No stops the rest.
  state.remotePath.clear();
  ui.yesNoAnswers = {true, false};
  shell->SendDroppedFiles({dir.File("a.txt"), dir.File("b.txt"), dir.File("a.txt")});
  EXPECT_EQ(ui.questions.size(), 2u);
  EXPECT_TRUE(fs::exists(dir.File("RAM/a.txt")));
  EXPECT_FALSE(fs::exists(dir.File("RAM/b.txt")));
  EXPECT_EQ(ui.progressRuns, 3);
}

TEST_F(ShellOnSim, RomAndDisksGoThroughTheirJobs) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ui.saveAnswers = {dir.File("k.rom")};
  shell->DispatchCommand(kCommandRom);
  EXPECT_EQ(state.context.totalBytes, 524288u);
  EXPECT_EQ(fs::file_size(dir.File("k.rom")), 524288u);
  EXPECT_EQ(rows.Rows().front(), "Reception de la ROM");
  // The flag is 1 although nobody cancelled, so a new job may not take it over as a cancel of its
  // own. The disk transfers below start with it set and must still complete.
  EXPECT_EQ(state.context.cancelRequested.load(), 1);  // set after the ROM and disk jobs

  ui.yesNoAnswers = {true};
  ui.saveAnswers = {dir.File("disk.adf")};
  shell->DispatchCommand(kCommandAdfFromDisk);
  // 901120 bytes is a double-density Amiga floppy: 80 cylinders * 2 sides * 11 sectors * 512
  // bytes.
  EXPECT_EQ(testing::ReadFile(dir.File("disk.adf")), testing::Pattern(901120, 3));

  testing::WriteFile(dir.File("new.adf"), testing::Pattern(901120, 4));
  ui.yesNoAnswers = {true};
  ui.openAnswers = {dir.File("new.adf")};
  shell->DispatchCommand(kCommandAdfToDisk);
  EXPECT_EQ(testing::ReadFile(dir.File("DF0.adf")), testing::Pattern(901120, 4));
  EXPECT_EQ(rows.Rows().back(), texts::kDiskDone);
  EXPECT_EQ(ui.progressRuns, 3);
}

TEST_F(ShellOnSim, AnImageThatFailsItsOwnCheckGoesOntoTheFloppyOnlyWhenTheUserSaysSo) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // Kept as the reference for the No case, which must leave the simulated floppy untouched.
  const std::vector<uint8_t> floppy = testing::ReadFile(dir.File("DF0.adf"));
  // A DOS boot block whose root block is all zeros: a damaged floppy image.
  std::vector<uint8_t> damaged(901120, 0);
  damaged[0] = 'D';
  damaged[1] = 'O';
  damaged[2] = 'S';
  testing::WriteFile(dir.File("damaged.adf"), damaged);
  // No has to come first: Yes overwrites the floppy, after which it could no longer be compared
  // with the saved contents.
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    ui.questions.clear();
    // The first answer confirms the inserted disk; the second belongs to the warning about the
    // image.
    ui.yesNoAnswers = {true, yes};
    ui.openAnswers = {dir.File("damaged.adf")};
    shell->DispatchCommand(kCommandAdfToDisk);
    // Fatal on purpose, since the next line indexes the second question.
    ASSERT_EQ(ui.questions.size(), 2u);
    EXPECT_NE(ui.questions[1].text.find(texts::kWriteDamagedImage), std::string::npos);
    EXPECT_EQ(testing::ReadFile(dir.File("DF0.adf")), yes ? damaged : floppy);
  }
}

TEST_F(ShellOnSim, VerifyAfterTransferIsASwitchTheJobsRead) {
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_FALSE(shell->IsChecked(kCommandVerify));
  // The same command switches verifying on and off, so the second dispatch at the end of the test
  // clears it again.
  shell->DispatchCommand(kCommandVerify);
  EXPECT_TRUE(state.verifyAfterTransfer);
  EXPECT_TRUE(shell->IsChecked(kCommandVerify));
  EXPECT_TRUE(ui.shown.empty());
  ui.saveAnswers = {dir.File("k.rom")};
  shell->DispatchCommand(kCommandRom);
  // The job leaves the outcome of the comparison in the state's report; kSame shows that the
  // switch was read and the check was carried out.
  EXPECT_EQ(state.checkReport.verify.end, VerifyEnd::kSame);
  shell->DispatchCommand(kCommandVerify);
  EXPECT_FALSE(shell->IsChecked(kCommandVerify));
}

TEST_F(ShellOnSim, PropertiesStoresTheNegotiatedRateAndReselectsIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  int openedRow = -2;
  ui.onProperties = [&](PropertiesDialogModel& model) {
    openedRow = model.baudRateRow;
    EXPECT_EQ(PropertiesDialogOk(model, 5, "300", "7"), Outcome::kComplete);
  };
  shell->DispatchCommand(kCommandProperties);
  EXPECT_EQ(openedRow, 0);
  EXPECT_EQ(state.settings.baudRate, 28800u);
  EXPECT_EQ(state.settings.waitTimeMs, 300u);
  EXPECT_EQ(state.settings.maxCrcErrors, 7u);
  EXPECT_EQ(state.portHandle->GetBaudRate(), 28800u);
  EXPECT_EQ(state.listingKind, ListingKind::kNothing);

  ui.onProperties = [&](PropertiesDialogModel& model) { openedRow = model.baudRateRow; };
  shell->DispatchCommand(kCommandProperties);  // the probe now runs at 28,800
  EXPECT_EQ(openedRow, 5);
  EXPECT_TRUE(ui.shown.empty());
}

// Where the Ui takes posted calls the dialog closes while the negotiation
// runs; its end stores the rate and ends the command. A nested wait fails.
TEST_F(ShellOnSim, PropertiesNegotiatesWithoutANestedWait) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ui.postCalls = true;
  ui.onBusy = [](WaitSession&) { ADD_FAILURE() << "a nested wait for the negotiation"; };
  std::optional<Outcome> ended;
  ui.onProperties = [&](PropertiesDialogModel& model) {
    PropertiesDialogOkThen(model, 5, "300", "7", [&ended](Outcome outcome) { ended = outcome; });
  };
  int commandsEnded = 0;
  shell->onCommandEnded = [&commandsEnded] { ++commandsEnded; };
  shell->DispatchCommand(kCommandProperties);
  EXPECT_TRUE(shell->Busy());
  EXPECT_FALSE(ended);
  shell->DispatchCommand(kCommandDrive);  // held until the negotiation's end
  ASSERT_TRUE(ui.ServeUntil([this] { return !shell->Busy(); }));
  EXPECT_EQ(ended, Outcome::kComplete);
  EXPECT_EQ(state.settings.baudRate, 28800u);
  EXPECT_EQ(state.settings.waitTimeMs, 300u);
  EXPECT_EQ(state.portHandle->GetBaudRate(), 28800u);
  EXPECT_EQ(rows.Rows(), (Strings{"DF0:", "DH0:", "RAM:"}));  // the held Drive, at 28,800
  EXPECT_EQ(commandsEnded, 2);
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(ShellOnSim, AFailedNegotiationPutsThePortBackAndKeepsTheSettings) {
  sim::SimConfig config;
  config.faults.keepRate = true;
  ASSERT_NO_FATAL_FAILURE(Start(config));
  ui.onProperties = [&](PropertiesDialogModel& model) {
    EXPECT_EQ(PropertiesDialogOk(model, 6, "500", "3"), Outcome::kRefused);
  };
  shell->DispatchCommand(kCommandProperties);
  EXPECT_EQ(state.settings.baudRate, 9600u);
  EXPECT_EQ(state.settings.waitTimeMs, 150u);
  EXPECT_EQ(state.settings.maxCrcErrors, 4u);
  EXPECT_EQ(state.portHandle->GetBaudRate(), 9600u);
  // The context keeps what the dialog put into it.
  EXPECT_EQ(state.context.newBaudRate, 31200u);
  EXPECT_EQ(state.context.waitTimeMs, 500u);
  shell->DispatchCommand(kCommandDrive);  // the link still works at the old rate
  EXPECT_EQ(rows.Rows(), (Strings{"DF0:", "DH0:", "RAM:"}));
}

}  // namespace
}  // namespace mivo
