// The checks of a copy from the command line: --verify on the transfer
// commands, what their verdict does to the exit code, and the image check.
#pragma once

#include <CLI/CLI.hpp>
#include <ostream>
#include <string>

#include "app/program_state.h"
#include "cli/command.h"

namespace mivo::cli {

// The --verify and --no-verify flags of a transfer command: the copy read
// back always, or never (without either: after blocks were sent again).
void AddVerifyFlag(CLI::App& command, bool& verify, bool& noVerify);

// The exit code that the checks of the last transfer call for, with its
// message on `err`, or -1 when they leave it to the transfer: with
// verifyAfterTransfer on, 1 when the second reading differs, did not complete
// or the image failed its own check, 5 when the second reading was cancelled.
int CheckExitCode(const ProgramState& state, Io& io);

// The rows of the image check of `path`, one a line.
media::ImageReport PrintImageCheck(const std::string& path, media::ImageKind kind,
                                   std::ostream& out);

}  // namespace mivo::cli
