#include "shell/shell.h"

#include "app/navigation.h"
#include "browser/remote_path.h"

namespace mivo {
namespace {

// Commands that never touch the port, so need not wait for a finishing worker.
bool LeavesThePortAlone(int identifier) {
  return identifier == kCommandAbout || identifier == kCommandAlign ||
         identifier == kCommandExit;
}

}  // namespace

Shell::Shell(ProgramState& state, Ui& ui)
    : state_(state),
      runner_(state, ui),
      ui_(ui, runner_.shutDownFlag()),
      commands_{state, ui_, runner_} {}

Shell::~Shell() { Shutdown(); }

bool Shell::DispatchCommand(int identifier, int notification) {
  if (IsShutDown()) return identifier != kCommandExit;
  const bool doubleClick = notification == kNotifyDoubleClick;
  if ((IsCommand(identifier) && !LeavesThePortAlone(identifier)) || doubleClick) {
    runner_.HoldBackWhileWorkerRuns();
  }
  if (notification == kNotifyCommand) {
    if (IsButton(identifier)) {
      RunBrowseCommand(commands_, identifier);
      RefreshTitleAfter();
      return true;
    }
    RefreshTitle(state_, ui_);
  } else if (doubleClick) {
    if (state_.listingState == 1) OpenSelectedEntry(state_, ui_);
    RefreshTitle(state_, ui_);
  }
  if (identifier < kCommandAbout || !IsCommand(identifier)) return true;
  return RunMenuCommand(identifier);
}

void Shell::RefreshTitleAfter() {
  if (!runner_.worker().Running()) {
    RefreshTitle(state_, ui_);
    return;
  }
  // A cancelled job may still be using statusText for its title row.
  ui_.SetTitle(TitleText(state_.remotePath));
}

void Shell::DoubleClickStrip() {
  if (IsShutDown()) return;
  runner_.HoldBackWhileWorkerRuns();
  OpenSelectedEntry(state_, ui_);
}

void Shell::SendDroppedFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (IsShutDown()) return;
    runner_.HoldBackWhileWorkerRuns();
    if (!SendFileCommand(commands_, path)) return;
  }
}

bool Shell::IsChecked(int identifier) const {
  return identifier == kCommandVerify && state_.verifyAfterTransfer;
}

bool Shell::RunMenuCommand(int identifier) {
  switch (identifier) {
    case kCommandSendFile:
      SendFileCommand(commands_, std::nullopt);
      break;
    case kCommandAdfToDisk:
    case kCommandAdfFromDisk:
    case kCommandRom:
    case kCommandSendToSer:
    case kCommandReceiveFromSer:
      RunFileJobCommand(commands_, identifier);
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
