// Browsing: the four buttons, "CMD DRIVE" and the short listing.
#include "app/navigation.h"
#include "shell/commands.h"
#include "shell/menu.h"

namespace mivo {

void RunBrowseCommand(CommandContext& c, int identifier) {
  switch (identifier) {
    case kCommandDrive:
    case kCommandCmdDrive:
      ListDrives(c.state, c.ui);
      break;
    case kCommandParent:
      GoToParent(c.state, c.ui);
      break;
    case kCommandReceive:
      ReceiveSelectedEntry(c.state, c.ui, [&c](ProgramState& state, const std::string& local) {
        StartTransferJob(c, FileReceiveJob, local, state.remotePath);
      });
      break;
    case kCommandUpdate:
      UpdateListing(c.state, c.ui);
      break;
    case kCommandShortList:
      ListDirectoryShortHere(c.state, c.ui);
      break;
    default:
      break;
  }
}

}  // namespace mivo
