// The procedures of the main window's commands, by group: browsing (the four
// buttons and the listings of the menu), transfers (the seven jobs and the
// two abort commands) and the dialogs. Each runs on the user-interface
// thread after the routing (shell.h) has refreshed the title and held back
// while a cancelled worker finishes.
#pragma once

#include <optional>
#include <string>

#include "app/jobs.h"
#include "app/program_state.h"
#include "app/ui.h"
#include "shell/job_runner.h"

namespace mivo {

// What every command works with.
struct CommandContext {
  ProgramState& state;
  Ui& ui;
  JobRunner& runner;
};

// Browsing: Drive, Parent, Receive... and Update (the button identifiers),
// "CMD DRIVE" and the short listing (40014, 40015).
void RunBrowseCommand(CommandContext& c, int identifier);

// Send "File...": the probe, the RAM: question for an empty path, the chooser
// (or `droppedPath`), the job. False when the user or the link refused it.
bool SendFileCommand(CommandContext& c, const std::optional<std::string>& droppedPath);
// The disk, ROM and raw streaming commands: probe, question, chooser, job.
void RunFileJobCommand(CommandContext& c, int identifier);
// "Send Abort" and "Send 1024 Abort": "ABRT" `times` times, without a probe.
void SendAborts(ProgramState& state, int times);

// Starts `job` on the local file `local` (and the Amiga file `amiga` of a
// file transfer) behind the progress dialog; the names are the job's own copy.
void StartTransferJob(CommandContext& c, JobProcedure job, const std::string& local,
                      const std::string& amiga = {});

// The dialogs: About, Properties, Serial port, Align and Free test.
void RunDialogCommand(CommandContext& c, int identifier);

}  // namespace mivo
