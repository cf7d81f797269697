// The program of the main window without a window: the routing of every
// command to its procedure, with the job runner and the shutdown. A view (Qt,
// Win32) builds its menu and buttons from shell/menu.h, forwards every
// command to Shell::DispatchCommand and implements the Ui and StatusList
// seams. One per run.
//
// Threads: every function here runs on the user-interface thread; see
// shell/job_runner.h for the worker.
#pragma once

#include <string>
#include <vector>

#include "app/program_state.h"
#include "app/ui.h"
#include "shell/commands.h"
#include "shell/guarded_ui.h"
#include "shell/job_runner.h"
#include "shell/menu.h"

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
  // While a cancelled worker is still finishing its pass, a command that
  // would use the port (the double-click too) is held back: it waits
  // (Ui::RunBusy) for the worker's end, then runs.
  bool DispatchCommand(int identifier, int notification = kNotifyCommand);

  // WM_LBUTTONDBLCLK: a double-click on the strip below the list box. Opens
  // the selected entry (probing first); no title refresh follows.
  void DoubleClickStrip();

  // Local files dropped onto the list: each is sent to the current Amiga
  // directory as Send "File..." would send it (probe, the RAM: question for
  // an empty path, the job behind the progress dialog), one after the other.
  // Stops at the first refusal (not connected, No).
  void SendDroppedFiles(const std::vector<std::string>& paths);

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
  // The title after a button's command, which may have left a cancelled job running.
  void RefreshTitleAfter();

  ProgramState& state_;
  JobRunner runner_;
  GuardedUi ui_;  // silent after the shutdown
  CommandContext commands_;
};

}  // namespace mivo
