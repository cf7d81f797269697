// Browsing: the four buttons, "CMD DRIVE", the short listing and Open.
#include "app/navigation.h"
#include "shell/commands.h"
#include "shell/menu.h"

namespace mivo {
namespace {

// Receive... of the one selected row, as the Part has it: the path steps
// around the chooser and the job.
void ReceiveSelected(CommandContext& c) {
  ReceiveSelectedEntry(c.state, c.ui, [&c](ProgramState& state, const std::string& local) {
    RunTransfer(c, {FileReceiveJob, local, state.remotePath, false});
  });
}

// Receive... with several rows selected: the files among them into one folder.
void ReceiveSelection(CommandContext& c) {
  const StatusList* list = c.state.context.statusList;
  const std::vector<int> rows = list ? list->SelectedRows() : std::vector<int>{};
  if (rows.size() < 2) {
    ReceiveSelected(c);
    return;
  }
  const RowsToReceive split = SplitRowsToReceive(c.state, rows);
  if (split.files.empty()) {
    // Nothing among them can be received: say why, as for one row.
    ReceiveSelected(c);
    return;
  }
  ReceiveFilesThen(c, split, std::nullopt, nullptr);
}

}  // namespace

void RunBrowseCommand(CommandContext& c, int identifier) {
  switch (identifier) {
    case kCommandDrive:
    case kCommandCmdDrive:
      ShowVolumes(c.state, c.ui);
      break;
    case kCommandParent:
      GoToParent(c.state, c.ui);
      break;
    case kCommandReceive:
      ReceiveSelection(c);
      break;
    case kCommandUpdate:
      UpdateListing(c.state, c.ui);
      break;
    case kCommandShortList:
      ShowShortListing(c.state, c.ui);
      break;
    case kCommandOpen: {
      const StatusList* list = c.state.context.statusList;
      const int row = list ? list->Selected() : -1;
      if (KindOfRow(c.state, row) == RowKind::kFile) {
        ReceiveSelected(c);
      } else if (ShownListing(c.state) != ListingKind::kNothing) {
        OpenSelectedEntry(c.state, c.ui);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace mivo
