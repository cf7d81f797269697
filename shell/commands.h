// The procedures of the main window's commands, by group: browsing (the four
// buttons and the listings of the menu), transfers (the seven jobs and the
// two abort commands) and the dialogs. Each runs on the user-interface
// thread after the routing (shell.h) has refreshed the title and held back
// while a cancelled worker finishes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/jobs.h"
#include "app/navigation.h"
#include "app/program_state.h"
#include "app/ui.h"
#include "shell/job_runner.h"

namespace mivo {

// What every command works with.
struct CommandContext {
  ProgramState& state;
  Ui& ui;
  JobRunner& runner;
  // Tells the view that the status bar may have changed (before a job starts).
  std::function<void()> showStatus;
  // The files of the last Amiga folder that a send looked into, for the next
  // sends of the same command (several files dropped): emptied as each
  // command starts.
  FolderFiles sentInto;
};

// Browsing: Drive, Parent, Receive... and Update (the button identifiers),
// "CMD DRIVE" and the short listing (40014, 40015), and Open (kCommandOpen,
// the double-click on an entry): a file row is received, any other opened.
void RunBrowseCommand(CommandContext& c, int identifier);

// How a transfer job ended, as the command that started it sees it.
enum class JobEnd {
  kComplete,
  kCancelled,  // the user's Cancel (the worker may still be finishing its pass)
  kFailed,     // refused, failed, or the local file could not be opened
  kNotRun,     // the program was shutting down
};

// One transfer job and what its failure is told with.
struct TransferSpec {
  JobProcedure job;
  std::string local;   // the local file (the job's own copy is made)
  std::string amiga;   // the Amiga file of a file transfer, or empty
  bool sends = false;  // bytes go to the Amiga
};

// Starts the job behind the progress dialog and waits for it. A failure
// shows why: a refusal, which the link's rows leave unsaid, gets a row; and
// unless `quiet` a box says why and what to do. `why` (when given) gets the
// reason in one line, for a summary.
JobEnd RunTransfer(CommandContext& c, const TransferSpec& spec, bool quiet = false,
                   std::string* why = nullptr);

// Send "File...": the probe, the RAM: question for an empty path, the chooser
// (or `droppedPath`), the question before replacing a name that the listing
// shown holds, the job. Into the Amiga folder `intoFolder` when given (a drop
// onto a folder row), else into the directory shown. False when the user or
// the link refused it or the user cancelled the transfer (the caller stops
// there); true otherwise, also when the user declined to replace a file or
// the transfer failed. `intoShown` is set when the file went into the
// directory shown and the job completed.
bool SendFileCommand(CommandContext& c, const std::optional<std::string>& droppedPath,
                     const std::optional<std::string>& intoFolder = std::nullopt,
                     bool* intoShown = nullptr);
// The same, its probe started (StartPortWork): `then` gets what the bool
// and `intoShown` above would say, on the user-interface thread.
void SendFileCommandThen(CommandContext& c, const std::optional<std::string>& droppedPath,
                         const std::optional<std::string>& intoFolder,
                         std::function<void(bool goOn, bool intoShown)> then);
// The disk, ROM and raw streaming commands: probe, question, chooser, job.
void RunFileJobCommand(CommandContext& c, int identifier);
// "Send Companion...": the question that says what to type on the Amiga, then
// the companion aligned for TYPE SER: through the raw send job.
void SendCompanionCommand(CommandContext& c);
// "Send Abort" and "Send 1024 Abort": "ABRT" `times` times, without a probe.
void SendAborts(ProgramState& state, int times);

// The rows of a selection as Receive... takes them: the Amiga names of its
// files, and those of its folders, which are left out (and said so).
struct RowsToReceive {
  std::vector<std::string> files;
  std::vector<std::string> folders;
};
RowsToReceive SplitRowsToReceive(const ProgramState& state, const std::vector<int>& rows);

// Receives the Amiga files `rows.files` (rows of the listing shown, without
// " [FILE]") of the directory shown into `folder`, or the folder the user
// chooses; see Shell::ReceiveRows. The summary names the folders of
// `rows.folders` as skipped; its icon is the error's only when a file failed
// to come (not when the user chose not to replace one, or cancelled).
std::vector<std::string> ReceiveFiles(CommandContext& c, const RowsToReceive& rows,
                                      const std::optional<std::string>& folder);
// The same, its probe started: `then` (may be empty) gets the local paths.
void ReceiveFilesThen(CommandContext& c, const RowsToReceive& rows,
                      const std::optional<std::string>& folder,
                      std::function<void(const std::vector<std::string>&)> then);

// Whether a drop onto `row` goes into its folder, and that folder's Amiga path.
bool IsDropTargetRow(const ProgramState& state, int row);
std::string FolderOfRow(const ProgramState& state, int row);

// The dialogs: About, Properties, Serial port, Align and Free test.
void RunDialogCommand(CommandContext& c, int identifier);

}  // namespace mivo
