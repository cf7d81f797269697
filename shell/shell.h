// The program of the main window without a window: the routing of every
// command to its procedure, with the job runner and the shutdown. A view (Qt,
// Win32) builds its menu and buttons from shell/menu.h, forwards every
// command to Shell::DispatchCommand and implements the Ui and StatusList
// seams. One per run.
//
// Threads: every function here runs on the user-interface thread; see
// shell/job_runner.h for the worker.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "app/ui.h"
#include "shell/commands.h"
#include "shell/guarded_ui.h"
#include "shell/job_runner.h"
#include "shell/menu.h"
#include "shell/status_bar.h"

namespace mivo {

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
  // The double-click on an entry, Enter on the list and the context menu's
  // Open (kCommandOpen) do the same: with a directory listing shown, a file
  // row is received as Receive... receives it (the save chooser proposing the
  // file's own name in the folder chosen last); any other row is opened as
  // the double-click opens it. With status rows shown nothing is opened.
  //
  // Receive... (the button, Ctrl+R, the context menu) takes every selected
  // row (StatusList::SelectedRows): one file goes through the save chooser,
  // several into one folder (Ui::ChooseFolder) as ReceiveRows does. A
  // selection without a file says so in a message instead of asking for one.
  //
  // While a cancelled worker is still finishing its pass, a command that
  // would use the port (the double-click too) is held back: it runs at the
  // worker's end (posted, where the Ui takes posted calls; else it waits in
  // Ui::RunBusy).
  //
  // A command whose port work the window does not wait for (the listings
  // and the probes before them) returns while that work runs; its end comes
  // later from the event loop. Until then (Busy) another command (a key, a
  // button, the double-click) is held and runs at that end, only the last
  // one and not after a Stop; a drop and a drag are refused. Stop
  // (kCommandStop, Escape) stops the listing or probe at its next check and
  // keeps the entries that came; Exit shuts down at once.
  bool DispatchCommand(int identifier, int notification = kNotifyCommand);
  // True while the port work of a command runs (or its end is on its way).
  bool Busy() const;
  // Called at the end of every command, also of one that ended after
  // DispatchCommand had returned: the view shows its check marks again.
  std::function<void()> onCommandEnded;

  // WM_LBUTTONDBLCLK: a double-click on the strip below the list box. Opens
  // the selected entry (probing first); no title refresh follows. While a
  // cancelled worker finishes its pass it opens at the worker's end, as a
  // held-back command does.
  void DoubleClickStrip();

  // Local files dropped onto the list: each is sent as Send "File..." would
  // send it (probe, the RAM: question for an empty path, the job behind the
  // progress dialog), one after the other. Dropped onto a row for which
  // IsDropTarget holds, into that folder or volume; anywhere else (-1, a file
  // row) into the directory shown. A name that the listing shown already
  // holds (a file row of the same name in the directory it goes into) is
  // sent only after the user agreed to replace it; No skips that file. Stops
  // at the first refusal of the link (not connected) and after the shutdown.
  // A send into the directory shown lists it again after the last file, so
  // that the new files show; a failure leaves its rows and says why in a box.
  // While a cancelled worker finishes its pass the sends start at its end
  // (the target row taken as the list shows it at the drop).
  void SendDroppedFiles(const std::vector<std::string>& paths, int targetRow = -1);

  // Whether a drop onto `row` goes into that row's folder or volume: a folder
  // row of a directory listing, or a volume row of the volume list. The view
  // highlights such a row while files are dragged over it.
  bool IsDropTarget(int row) const;

  // The files of the directory listing at `rows` (other rows are left out),
  // received one after the other, each behind its own progress dialog, under
  // its own name into `folder`, or, without one, into the folder the user
  // chooses (Ui::ChooseFolder; nothing happens when cancelled). A file of that
  // name already in the folder is replaced only when the user agrees. At the
  // end a message sums up what came and what did not, and why. Stops after
  // the shutdown or when the user cancels a transfer. Gives the local paths of
  // the files that came complete (for a drag out of the window).
  std::vector<std::string> ReceiveRows(const std::vector<int>& rows,
                                       const std::optional<std::string>& folder = std::nullopt);

  // The status bar as it stands now (the view shows it once as it starts).
  StatusBarInfo StatusBar() const;
  // Called on the user-interface thread when StatusBar() differs from what it
  // told last: looked at before every job starts and at the end of every
  // command (a probe, a listing, a dialog, a port change may have changed
  // it). The view shows the new data.
  std::function<void(const StatusBarInfo&)> onStatusChanged;

  // The shutdown (WM_CLOSE, WM_DESTROY, Exit): see JobRunner::Shutdown. Call
  // it while the Ui and the list box still exist (the destructor calls it
  // too, and may need RunBusy).
  void Shutdown() { runner_.Shutdown(); }
  bool IsShutDown() const { return runner_.IsShutDown(); }

  // The check mark of a checkable menu item, to be shown again after every
  // command.
  bool IsChecked(int identifier) const;

  ProgramState& state() { return state_; }
  JobRunner& runner() { return runner_; }

 private:
  bool RunMenuCommand(int identifier);
  // Tells onStatusChanged when the status bar differs from what it last told.
  void NotifyStatus();
  // The end of a send: the directory shown listed again when files went into it.
  void ShowSentFiles(bool intoShown);
  void SendDroppedFrom(const std::vector<std::string>& paths, size_t next,
                       const std::optional<std::string>& folder, bool intoShown);
  // The title after a button's command, which may have left a cancelled job running.
  void RefreshTitleAfter();
  // The end of a command: the title when it asks for it, the status bar.
  void CommandEnded();
  // While a cancelled worker finishes its pass: true when `then` (the rest
  // of the command) is to run at the worker's end, posted to the Ui's event
  // loop; false once no worker runs any more (after a wait in Ui::RunBusy
  // where the Ui takes no posted calls), the caller going on at once.
  bool WaitsForTheWorker(std::function<void()> then);

  ProgramState& state_;
  JobRunner runner_;
  GuardedUi ui_;  // silent after the shutdown
  CommandContext commands_;
  std::optional<StatusBarInfo> shownStatus_;
  bool titleAtEnd_ = false;  // the command ends with a title refresh
  struct HeldCommand {
    int identifier;
    int notification;
  };
  std::optional<HeldCommand> held_;  // came while port work ran
  bool resuming_ = false;            // a command that waited for the worker runs now
};

}  // namespace mivo
