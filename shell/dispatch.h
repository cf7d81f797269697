// The main window's logic without a window: the menu as data, the command
// identifiers, the dispatch of every command, jobs behind the progress
// dialog, the start-up port scan and the shutdown. A view (Qt, later Win32)
// builds its menu from MainMenu(), forwards every command to
// Shell::DispatchCommand and implements the Ui and StatusList seams.
//
// Threads: every function here runs on the user-interface thread. Port work
// (probe, listings, negotiation, transfers) runs on the one worker thread
// while the Ui waits in RunProgress or RunBusy; the worker changes the list
// only through the StatusList seam, whose calls must reach the GUI thread
// synchronously and in order (Qt: BlockingQueuedConnection, or a direct call
// when already on the GUI thread). The GUI thread never blocks on the worker.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/jobs.h"
#include "app/program_state.h"
#include "app/ui.h"

namespace mivo {

// Command identifiers: the four buttons, then the menu; 40015 has no menu item.
enum CommandId : int {
  kCommandDrive = 2,
  kCommandParent = 3,
  kCommandReceive = 4,
  kCommandUpdate = 5,
  kCommandAbout = 40001,
  kCommandSendFile = 40003,
  kCommandAdfToDisk = 40004,
  kCommandAdfFromDisk = 40006,
  kCommandRom = 40007,
  kCommandProperties = 40008,
  kCommandExit = 40009,
  kCommandSendAbort = 40010,
  kCommandSend1024Abort = 40011,
  kCommandSendToSer = 40012,
  kCommandReceiveFromSer = 40013,
  kCommandCmdDrive = 40014,
  kCommandShortList = 40015,
  kCommandSerial = 40017,
  kCommandAlign = 40018,
  kCommandFreeTest = 40019,
  kCommandVerify = 40020,  // "Verify after transfer", a check mark
};

// The list box's identifier, and the notification codes a command carries.
inline constexpr int kListBoxId = 0;
inline constexpr int kNotifyCommand = 0;      // a menu item or a button click
inline constexpr int kNotifyDoubleClick = 2;  // a double-click on a list entry

// One entry of a popup: an item with its text and identifier, or a separator.
struct MenuEntry {
  bool separator = false;
  std::string text;
  int id = 0;
  bool checkable = false;  // shows Shell::IsChecked(id) as its check mark
};
struct MenuPopup {
  std::string text;
  std::vector<MenuEntry> entries;
};
// The menu bar, popups left to right, entries top to bottom. No item is
// disabled; "Verify after transfer" alone carries a check mark.
const std::vector<MenuPopup>& MainMenu();

// The four buttons in the order of their creation: text and identifier. The
// layout: see ButtonLayout.
struct ButtonSpec {
  std::string text;
  int id = 0;
};
const std::vector<ButtonSpec>& MainButtons();

// The layout of the main window's client area of width x height pixels.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};
struct MainLayout {
  Rect listBox;
  Rect buttons[4];  // in the order of MainButtons()
};
// A client area lower than the 28-pixel strip gives the list box height 0.
MainLayout LayoutMainWindow(int width, int height);

// How the program finds its port: the first of COM1 to COM5 that opens (the
// default), a named device at COM1 (--port), or the built-in simulated Amiga
// (--demo). `baud`: the rate the port opens at (0: 9,600), for an Amiga that
// an earlier run moved there.
struct PortOptions {
  std::string device;
  uint32_t baud = 0;
  bool demo = false;
  // The devices behind COM1.. instead of the machine's (tests).
  std::optional<PortTable> table;
};

// The simulated Amiga of --demo with its sample volumes, ROM and ADF, inside
// the program at the other end of an in-memory line (Windows has no
// pseudo-terminals). Must outlive the ports opened on it.
class DemoAmiga {
 public:
  virtual ~DemoAmiga() = default;
  virtual std::unique_ptr<SerialPort> OpenPort() = 0;
};
// Null, with the reason in `error`, when it cannot start.
std::unique_ptr<DemoAmiga> StartDemoAmiga(uint32_t baud, std::string* error);

// The outcome of opening the port of a run.
struct PortOpening {
  bool opened = false;
  bool scanned = false;      // the COM1..COM5 scan ran (no --port, no --demo)
  bool demoFailed = false;   // --demo: the simulated Amiga did not start
  bool rateRefused = false;  // --baud: the port refused the rate (it stays at 9,600)
  std::string error;         // why nothing opened (the last reason)
};
// Opens the port as `options` say into state.portHandle and currentPortIndex
// (the demo Amiga, started into `demo`, is put at COM1), sets the starting
// rate (Settings.baudRate too) and loads the context. No message is shown:
// the GUI adds the start-up notices with ShowStartupNotices, the command
// line prints its own.
PortOpening OpenProgramPort(ProgramState& state, const PortOptions& options,
                            std::unique_ptr<DemoAmiga>* demo);
// The notices of the start: "Port COM%d." when the scan opened a port above
// COM1; "No Serial Port (MIVO AMIGA TRANSFERT)" on `out` and then "No Serial
// Port, sorry." when nothing opened; both with caption "MIVO AMIGA TRANSFERT".
void ShowStartupNotices(const ProgramState& state, const PortOpening& opening, Ui& ui,
                        std::ostream& out);

// The program of the main window: dispatch, jobs, shutdown. One per run.
class Shell {
 public:
  // `state.context.statusList` must be the view's list box, set before the
  // first command. The title starts as texts::kMainWindowTitle (the view
  // sets it) until the first command refreshes it.
  Shell(ProgramState& state, Ui& ui);
  // Runs Shutdown() when not done yet.
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // WM_COMMAND: a menu item or button (kNotifyCommand), or a double-click on
  // an entry of the list box (kNotifyDoubleClick with kListBoxId). Refreshes
  // the title as the main window does and runs the command. Unknown
  // identifiers do nothing. Gives false for Exit: the shutdown has run and
  // the view must close and end its event loop. After the shutdown every
  // command does nothing.
  //
  // While a cancelled worker is still finishing its pass, a command that
  // would use the port is held back: it waits (Ui::RunBusy) for the worker's
  // end, then runs.
  bool DispatchCommand(int identifier, int notification = kNotifyCommand);

  // WM_LBUTTONDBLCLK: a double-click on the strip below the list box. Opens
  // the selected entry (probing first); no title refresh follows.
  void DoubleClickStrip();

  // Local files dropped onto the list: each is sent to the current Amiga
  // directory as Send "File..." would send it (probe, the RAM: question for
  // an empty path, the job behind the progress dialog), one after the other.
  // Stops at the first refusal (not connected, No).
  void SendDroppedFiles(const std::vector<std::string>& paths);

  // The shutdown (WM_CLOSE, WM_DESTROY, Exit): a running job is cancelled and
  // the worker's end awaited inside Ui::RunBusy (its row calls served), then
  // the port is closed. At most once; may be called from inside a running
  // RunProgress (the close of the main window during a job): that dialog
  // then gets its CloseProgress too. Call it while the Ui and the list box
  // still exist (the destructor calls it too, and may need RunBusy).
  void Shutdown();
  bool ShutDown() const { return shutDown_; }

  // The check mark of a checkable menu item, to be shown again after every
  // command.
  bool IsChecked(int identifier) const;

  // StartJob: marks the job, starts `job` on the worker and runs the progress
  // dialog until the job ends or the user cancels. The caller has filled the
  // context (PrepareContext and the job's fields). Holds back while an
  // earlier worker finishes.
  void StartJob(JobProcedure job);

  // Runs `step` (port work) on the worker while the Ui shows RunBusy; returns
  // once the worker has ended. Used for the probe, the listings and the
  // negotiation so that the window repaints meanwhile.
  void RunBlocking(const std::function<void()>& step);

  // Waits (Ui::RunBusy) until no worker thread runs any more.
  void HoldBackWhileWorkerRuns();

  ProgramState& state() { return state_; }
  JobThread& worker() { return worker_; }

 private:
  class GuardedUi;
  void RunButton(int identifier);
  bool RunMenuCommand(int identifier);
  bool ImageFitForFloppy(const std::string& path);
  // Send "File..." with the chooser, or with a dropped file. False when the
  // user or the link refused it.
  bool SendFile(const std::optional<std::string>& droppedPath);
  bool ProbeOrReport();
  // The title after a button's command, which may have left a cancelled job running.
  void RefreshTitleAfter();
  void SendAbort(int times);
  // PrepareContext and the local file of a job.
  void FillJob(const std::string& localPath);
  // The disk, ROM and raw streaming commands: probe, question, chooser, job.
  void RunFileJob(int identifier);

  ProgramState& state_;
  bool shutDown_ = false;
  std::unique_ptr<GuardedUi> guarded_;
  Ui& ui_;  // the guarded one: silent after the shutdown
  JobThread worker_;
};

}  // namespace mivo
