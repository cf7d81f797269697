// Browsing the Amiga one directory at a time: the current path shown in the
// title, and the steps of Drive, Parent, Update, the double-click, Receive...
// and the destination of a file send. Written against the Ui seam and the
// status list, on the program state; all run on the user-interface thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "app/ui.h"

namespace mivo {

// The connection probe, always on the open port and the transfer buffer.
// Notes what it found in state.linkAnswer. A command probes through
// ProbeOrExplain (app/connection.h), which says what to do when it fails.
bool ProbeLink(ProgramState& state);
// The same without waiting where the port work is started (the windows):
// `then` gets the answer on the user-interface thread. A probe the user
// stopped gives false and leaves the status bar as it was.
void ProbeLinkThen(ProgramState& state, std::function<void(bool)> then);

// What the list shows now.
ListingKind ShownListing(const ProgramState& state);

// What a row of the list stands for.
enum class RowKind {
  kNothing,  // no row, or a status row: nothing to open or receive
  kVolume,   // a volume of the volume list ("DH0:")
  kFolder,   // a folder of a directory listing
  kFile,     // a file of a directory listing ("readme [FILE]")
  kName,     // a name of the short listing: folder or file is not known
};
RowKind KindOfRow(const ProgramState& state, int row);

// The name under which a received Amiga file is proposed on the PC: the
// Amiga name as the views show it, with the characters a local file name
// cannot hold ('/', '\\', ':' and the like) as '_'.
std::string LocalNameFor(const std::string& amigaName);
// The Amiga name (Latin-1) of the entry `row` shows, or "" for a row of text.
std::string AmigaNameOfRow(const ProgramState& state, int row);

// The title for the current path, formatted into statusText and shown.
void RefreshTitle(ProgramState& state, Ui& ui);

// Lists the directory of the current path. Gives how the listing ended
// (browser/listings.h), which the window does not look at but the command
// line does.
Outcome ListCurrentPath(ProgramState& state);
// The same, started: `then` gets how it ended once it has (may be empty).
void ListCurrentPathThen(ProgramState& state, std::function<void(Outcome)> then);

// The steps below that talk to the Amiga start their port work and return
// (StartPortWork): the rest of the step follows once it has ended, also
// when the window's event loop runs meanwhile. A listing that the user
// stopped (ProgramState::portWorkStopped) keeps its entries, gets the row
// texts::kListingStoppedRow and is not remembered; one that came whole is
// remembered for ShowListingAgain.

// The double-click: probes, then (with a listing shown) appends the selected
// entry to the path and lists it. An empty entry adds only the separator.
// The title shows the new path while it is listed.
void OpenSelectedEntry(ProgramState& state, Ui& ui);

// Lists the directory shown again without a probe (after a send into it, so
// that the new file shows); nothing with an empty path.
void ListShownDirectory(ProgramState& state, Ui& ui);

// The Parent button: one level up and list; at a volume's root the volume
// list, as Drive shows it.
void GoToParent(ProgramState& state, Ui& ui);

// The Update button: lists the current path again; with an empty path the
// volumes, so that Update brings back what a transfer's rows replaced.
void UpdateListing(ProgramState& state, Ui& ui);

// The Drive button and "CMD DRIVE": empties the path, then probes and lists the
// volumes. True when the probe succeeded; `listed` then gets the listing's result.
bool ListDrives(ProgramState& state, Ui& ui, Outcome* listed = nullptr);
void ListDrivesThen(ProgramState& state, Ui& ui, std::function<void(bool, Outcome)> then);

// Brings back, from memory, the last listing that came whole, when the path
// shown is still the one it listed (a transfer's rows replaced it, the user
// stopped a listing of it): no word goes to the Amiga. False, with a message
// that Update lists it from the Amiga, when none is held for the path.
bool ShowListingAgain(ProgramState& state, Ui& ui);

// The same for the window, whose list then says when the Amiga refused the
// listing (the command line says it its own way).
void ShowVolumes(ProgramState& state, Ui& ui);
void ShowShortListing(ProgramState& state, Ui& ui);

// Command 40015: the short listing, the path unchanged. True when the probe
// succeeded; `listed` then gets the listing's result.
bool ListDirectoryShortHere(ProgramState& state, Ui& ui, Outcome* listed = nullptr);

// Receive..., after a successful probe: the path becomes the Amiga file to
// receive (the selected entry appended, its " [FILE]" cut off). False, with a
// message and the path unchanged, when the texts would get too long.
bool TakeEntryForReceive(ProgramState& state, Ui& ui);
// Receive..., at its end whatever happened: back to the directory.
void CutBackAfterReceive(ProgramState& state);

// Starts the receive job for the Amiga file in remotePath into `localPath`.
using StartReceiveJob = std::function<void(ProgramState& state, const std::string& localPath)>;
// The path steps of Receive... around the chooser and the job: probe, take the
// entry, choose the local file (the chooser proposes the file's own name),
// start the job when one was chosen, cut back. A selection that is not a
// file (none, a folder, a volume, a status row) is refused with a message
// that says what to select, before the probe.
void ReceiveSelectedEntry(ProgramState& state, Ui& ui, const StartReceiveJob& startJob);

// Why the selection cannot be received, ready to show, or empty when `row`
// is a file (or a name of the short listing).
std::string WhyNotReceivable(const ProgramState& state, int row);

// The files of one Amiga folder as a listing read without showing it found
// them (Latin-1 names), kept for the sends of one command.
struct FolderFiles {
  std::string folder;  // empty: nothing known
  std::vector<std::string> files;
};

// Whether the Amiga folder `folder` ("DH0:Work", "RAM:") holds a file named
// `name` (Latin-1, by the Amiga's case rule), before a send replaces it: from
// the listing shown when it shows that folder; else from `known` when it
// holds that folder's files; else from a listing of the folder read over the
// link and shown nowhere (the rows shown stay), which `known` then keeps when
// it was read to its end. False when the folder cannot be listed: the send
// then goes ahead unasked (not after a Stop: portWorkStopped). The listing
// runs as port work (StartPortWork) and `then` gets the answer at its end
// (at once where nothing is posted).
void AmigaFolderHoldsFileThen(ProgramState& state, const std::string& folder,
                              const std::string& name, FolderFiles& known,
                              std::function<void(bool)> then);

// Send "File...": sendDestination for the chosen file's name (RAM: without a
// path). False, with a message and sendDestination unchanged, when too long.
bool SetSendDestination(ProgramState& state, Ui& ui, const std::string& fileTitle);

}  // namespace mivo
