#include "shell/shell.h"

#include "app/navigation.h"
#include "app/navigation_texts.h"
#include "browser/remote_path.h"

namespace mivo {
namespace {

// Commands that never touch the port, so need not wait for a finishing worker.
bool LeavesThePortAlone(int identifier) {
  return identifier == kCommandAbout || identifier == kCommandAlign || identifier == kCommandExit ||
         identifier == kCommandListingAgain || identifier == kCommandStop;
}

}  // namespace

Shell::Shell(ProgramState& state, Ui& ui)
    : state_(state),
      runner_(state, ui),
      ui_(ui, runner_.shutDownFlag()),
      commands_{state, ui_, runner_, [this] { NotifyStatus(); }, {}} {
  ui_.OnStatusChanged([this] { NotifyStatus(); });
  runner_.onPortWorkEnded = [this] { CommandEnded(); };
}

Shell::~Shell() { Shutdown(); }

bool Shell::DispatchCommand(int identifier, int notification) {
  if (IsShutDown()) return identifier != kCommandExit;
  commands_.sentInto = {};
  const bool doubleClick = notification == kNotifyDoubleClick;
  if (runner_.PortWorkPending() && !resuming_) {
    // One command at a time: while one talks to the Amiga, Stop and Exit act
    // at once; any other command waits for its end (only the last one).
    if (notification == kNotifyCommand && identifier == kCommandStop) {
      runner_.StopPortWork();
      held_.reset();
    } else if (notification == kNotifyCommand && identifier == kCommandExit) {
      Shutdown();
      return false;
    } else {
      held_ = HeldCommand{identifier, notification};
    }
    return true;
  }
  resuming_ = false;
  if (identifier == kCommandStop && notification == kNotifyCommand) return true;  // nothing runs
  state_.portWorkStopped = false;
  if ((IsCommand(identifier) && !LeavesThePortAlone(identifier)) || doubleClick) {
    if (WaitsForTheWorker([this, identifier, notification] {
          resuming_ = true;
          DispatchCommand(identifier, notification);
        })) {
      return true;
    }
  }
  bool goOn = true;
  titleAtEnd_ = false;
  if (doubleClick || (notification == kNotifyCommand && identifier == kCommandOpen)) {
    // Enter and Open do what the double-click does; the title follows.
    RunBrowseCommand(commands_, kCommandOpen);
    titleAtEnd_ = true;
  } else if (notification == kNotifyCommand && IsButton(identifier)) {
    RunBrowseCommand(commands_, identifier);
    titleAtEnd_ = true;
  } else {
    if (notification == kNotifyCommand) RefreshTitle(state_, ui_);
    if (identifier >= kCommandAbout && IsCommand(identifier)) goOn = RunMenuCommand(identifier);
  }
  // Port work still running: its end finishes the command (CommandEnded).
  if (!runner_.PortWorkPending()) CommandEnded();
  return goOn;
}

bool Shell::Busy() const { return runner_.PortWorkPending(); }

void Shell::CommandEnded() {
  if (IsShutDown()) return;
  if (titleAtEnd_) RefreshTitleAfter();
  titleAtEnd_ = false;
  NotifyStatus();
  if (onCommandEnded) onCommandEnded();
  // A command that came meanwhile runs now, unless the user stopped.
  if (!held_ || state_.portWorkStopped) {
    held_.reset();
    return;
  }
  const HeldCommand next = *held_;
  held_.reset();
  DispatchCommand(next.identifier, next.notification);
}

void Shell::NotifyStatus() {
  if (IsShutDown()) return;
  const StatusBarInfo now = StatusBar();
  if (shownStatus_ && *shownStatus_ == now) return;
  shownStatus_ = now;
  if (onStatusChanged) onStatusChanged(now);
}

StatusBarInfo Shell::StatusBar() const { return ReadStatusBar(state_); }

bool Shell::IsDropTarget(int row) const { return IsDropTargetRow(state_, row); }

std::vector<std::string> Shell::ReceiveRows(const std::vector<int>& rows,
                                            const std::optional<std::string>& folder) {
  std::vector<std::string> received;
  if (IsShutDown() || Busy()) return received;
  state_.portWorkStopped = false;
  runner_.HoldBackWhileWorkerRuns();
  const RowsToReceive split =
      state_.context.statusList ? SplitRowsToReceive(state_, rows) : RowsToReceive{};
  if (split.files.empty()) {
    ui_.ShowMessage(WhyNotReceivable(state_, rows.empty() ? -1 : rows.front()),
                    texts::kReceiveCaption, MessageIcon::kInformation);
  } else {
    received = ReceiveFiles(commands_, split, folder);
  }
  RefreshTitleAfter();
  NotifyStatus();
  return received;
}

void Shell::RefreshTitleAfter() {
  if (!runner_.worker().Running()) {
    RefreshTitle(state_, ui_);
    return;
  }
  // A cancelled job may still be using statusText for its title row.
  ui_.SetTitle(TitleText(state_.remotePath));
}

bool Shell::WaitsForTheWorker(std::function<void()> then) {
  if (!runner_.worker().Running()) return false;
  if (!ui_.TakesPostedCalls()) {
    runner_.HoldBackWhileWorkerRuns();
    return false;
  }
  runner_.AfterWorker(std::move(then));
  return true;
}

void Shell::DoubleClickStrip() {
  if (IsShutDown() || Busy()) return;
  state_.portWorkStopped = false;
  titleAtEnd_ = false;
  // A cancelled job still finishing its pass: the entry opens at its end.
  if (WaitsForTheWorker([this] { OpenSelectedEntry(state_, ui_); })) return;
  OpenSelectedEntry(state_, ui_);
  if (!Busy()) CommandEnded();
}

void Shell::SendDroppedFiles(const std::vector<std::string>& paths, int targetRow) {
  if (IsShutDown() || Busy()) return;
  state_.portWorkStopped = false;
  commands_.sentInto = {};
  // The row stands for its folder as the list shows it now: the first send
  // replaces the rows, so the folder goes on by its path.
  std::optional<std::string> folder;
  if (IsDropTargetRow(state_, targetRow)) folder = FolderOfRow(state_, targetRow);
  titleAtEnd_ = false;
  SendDroppedFrom(paths, 0, folder, false);
}

// One dropped file after the other, each once the one before has ended.
void Shell::SendDroppedFrom(const std::vector<std::string>& paths, size_t next,
                            const std::optional<std::string>& folder, bool intoShown) {
  if (next >= paths.size() || IsShutDown()) {
    ShowSentFiles(intoShown);
    return;
  }
  // A cancelled send before this one still finishing its pass: this one
  // starts at its end.
  if (WaitsForTheWorker([this, paths, next, folder, intoShown] {
        SendDroppedFrom(paths, next, folder, intoShown);
      })) {
    return;
  }
  SendFileCommandThen(commands_, paths[next], folder,
                      [this, paths, next, folder, intoShown](bool goOn, bool sentHere) {
                        const bool shown = intoShown || sentHere;
                        if (!goOn) {
                          ShowSentFiles(shown);
                          return;
                        }
                        SendDroppedFrom(paths, next + 1, folder, shown);
                      });
}

void Shell::ShowSentFiles(bool intoShown) {
  // A send into the directory shown lists it again, so that the new files show.
  if (intoShown && !IsShutDown()) ListShownDirectory(state_, ui_);
  titleAtEnd_ = true;
  if (!Busy()) CommandEnded();
}

bool Shell::IsChecked(int identifier) const {
  return identifier == kCommandVerify && state_.verifyAfterTransfer;
}

bool Shell::RunMenuCommand(int identifier) {
  switch (identifier) {
    case kCommandSendFile:
      SendFileCommandThen(commands_, std::nullopt, std::nullopt, [this](bool, bool intoShown) {
        if (intoShown && !IsShutDown()) ListShownDirectory(state_, ui_);
      });
      break;
    case kCommandAdfToDisk:
    case kCommandAdfFromDisk:
    case kCommandRom:
    case kCommandSendToSer:
    case kCommandReceiveFromSer:
      RunFileJobCommand(commands_, identifier);
      break;
    case kCommandSendCompanion:
      SendCompanionCommand(commands_);
      break;
    case kCommandExit:
      Shutdown();
      return false;
    case kCommandSendAbort:
      SendAborts(state_, 1);
      break;
    case kCommandSend1024Abort:
      SendAborts(state_, 256);
      break;
    case kCommandCmdDrive:
    case kCommandShortList:
      RunBrowseCommand(commands_, identifier);
      break;
    case kCommandListingAgain:
      ShowListingAgain(state_, ui_);
      break;
    case kCommandVerify:
      // Held back above while a worker runs, so no job reads it meanwhile.
      state_.verifyAfterTransfer = !state_.verifyAfterTransfer;
      break;
    default:
      RunDialogCommand(commands_, identifier);
      break;
  }
  return true;
}

}  // namespace mivo
