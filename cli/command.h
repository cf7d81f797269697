// A mivo command: its name, its own options and what it runs.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <memory>
#include <vector>

#include "cli/platform.h"
#include "cli/session.h"

namespace mivo::cli {

struct Io {
  std::ostream& out;
  std::ostream& err;
  // The stop requests of the run (Ctrl-C and the like), when it takes them.
  StopRequests* stops = nullptr;
  // Whether a stop request came during the command.
  bool Stopped() const { return stops && stops->Reason() != StopReason::kNone; }
};

class Command {
 public:
  virtual ~Command() = default;
  virtual const char* Name() const = 0;
  virtual const char* Description() const = 0;
  // Commands that need no serial port (the aligner) run without a session.
  virtual bool NeedsPort() const { return true; }
  // Adds the command's own options and arguments to its subcommand.
  virtual void Configure(CLI::App& command) = 0;
  // Runs before the session opens; a command that goes to the background
  // forks here, before any thread starts. -1 goes on; any other value ends
  // the run with that exit code.
  virtual int BeforeSession(Io&) { return -1; }
  // Runs after the session is open (when NeedsPort), gives the exit code.
  virtual int Run(Session* session, Io& io) = 0;
  // Whether Ctrl-C, SIGTERM, SIGHUP and a closed output are taken as a
  // request to stop the command (the mount leaves them to FUSE).
  virtual bool TakesStopRequests() const { return true; }
  // What the last line says was stopped when a stop request ended the command.
  virtual std::string StoppedText(Session&) const;
  // Whether a stop request was the command's ordinary end this time (its own
  // exit code and messages stand).
  virtual bool StopEndsNormally(Session&) const { return false; }
};

// The check of a name given on the command line, made while it is parsed: an
// empty one names nothing and is a usage error before anything opens.
CLI::Validator LocalFileName();
// An Amiga name or path typed in UTF-8 becomes the Latin-1 that goes on the
// line (a transform: add it with ->transform()); one that Latin-1 cannot hold
// or longer than the link sends is a usage error, before the port opens.
CLI::Validator AmigaName();
// The same conversion in place: empty when done, else why not.
std::string ToAmigaPath(std::string& typed);

// Every command of mivo, in the order --help lists them.
std::vector<std::unique_ptr<Command>> MakeCommands();

std::unique_ptr<Command> MakeProbeCommand();
std::unique_ptr<Command> MakeRomCommand();
std::unique_ptr<Command> MakeReadDiskCommand();
std::unique_ptr<Command> MakeWriteDiskCommand();
std::unique_ptr<Command> MakeGetCommand();
std::unique_ptr<Command> MakePutCommand();
std::unique_ptr<Command> MakeAlignCommand();
std::unique_ptr<Command> MakeVolumesCommand();
std::unique_ptr<Command> MakeLsCommand();
std::unique_ptr<Command> MakeDirCommand();
std::unique_ptr<Command> MakeBaudCommand();
std::unique_ptr<Command> MakeRawSendCommand();
std::unique_ptr<Command> MakeRawReceiveCommand();
std::unique_ptr<Command> MakeAbortCommand();
std::unique_ptr<Command> MakeInfoCommand();
std::unique_ptr<Command> MakePortsCommand();
std::unique_ptr<Command> MakeCompanionCommand();
std::unique_ptr<Command> MakeMountCommand();  // only where FUSE is at hand

}  // namespace mivo::cli
