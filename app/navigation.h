// Browsing the Amiga one directory at a time: the current path shown in the
// title, and the steps of Drive, Parent, Update, the double-click, Receive...
// and the destination of a file send. Written against the Ui seam and the
// status list, on the program state; all run on the user-interface thread.
#pragma once

#include <functional>
#include <string>

#include "app/program_state.h"
#include "app/ui.h"

namespace mivo {

// "Amiga is not connected", caption "Connection Error".
void ReportNotConnected(Ui& ui);

// The connection probe, always on the open port and the transfer buffer.
bool ProbeLink(ProgramState& state);

// The title for the current path, formatted into statusText and shown.
void RefreshTitle(ProgramState& state, Ui& ui);

// Lists the directory of the current path. Gives the listing's result (1, a
// refusal or a listing that did not end: browser/listings.h), which the window
// does not look at but the command line does.
int ListCurrentPath(ProgramState& state);

// The double-click: probes, then (with a listing shown) appends the selected
// entry to the path and lists it. An empty entry adds only the separator.
void OpenSelectedEntry(ProgramState& state, Ui& ui);

// The Parent button: one level up and list; at a volume's root the same
// directory is listed again.
void GoToParent(ProgramState& state, Ui& ui);

// The Update button: lists the current path again (nothing with an empty path).
void UpdateListing(ProgramState& state, Ui& ui);

// The Drive button and "CMD DRIVE": empties the path, then probes and lists the
// volumes. True when the probe succeeded; `listed` then gets the listing's result.
bool ListDrives(ProgramState& state, Ui& ui, int* listed = nullptr);

// Command 40015: the short listing, the path unchanged. True when the probe
// succeeded; `listed` then gets the listing's result.
bool ListDirectoryShortHere(ProgramState& state, Ui& ui, int* listed = nullptr);

// Receive..., after a successful probe: the path becomes the Amiga file to
// receive (the selected entry appended, its " [FILE]" cut off). False, with a
// message and the path unchanged, when the texts would get too long.
bool TakeEntryForReceive(ProgramState& state, Ui& ui);
// Receive..., at its end whatever happened: back to the directory.
void CutBackAfterReceive(ProgramState& state);

// Starts the receive job for the Amiga file in remotePath into `localPath`.
using StartReceiveJob = std::function<void(ProgramState& state, const std::string& localPath)>;
// The path steps of Receive... around the chooser and the job: probe, take the
// entry, choose the local file, start the job when one was chosen, cut back.
void ReceiveSelectedEntry(ProgramState& state, Ui& ui, const StartReceiveJob& startJob);

// Send "File...": sendDestination for the chosen file's name (RAM: without a
// path). False, with a message and sendDestination unchanged, when too long.
bool SetSendDestination(ProgramState& state, Ui& ui, const std::string& fileTitle);

}  // namespace mivo
