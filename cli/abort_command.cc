#include "cli/command.h"
#include "cli/exit_codes.h"
#include "shell/commands.h"

namespace mivo::cli {
namespace {

// "Send Abort" and "Send 1024 Abort": "ABRT" once, or 256 times (1,024 bytes),
// to stop a companion that still waits for the blocks of a transfer.
class AbortCommand final : public Command {
 public:
  const char* Name() const override { return "abort"; }
  const char* Description() const override {
    return "send \"ABRT\" once (with --1024: 256 times, 1,024 bytes) without asking the Amiga "
           "first";
  }
  void Configure(CLI::App& command) override {
    command.add_flag("--1024", many_, "send it 256 times");
  }
  int Run(Session* session, Io&) override {
    // The menu's "Send Abort" and "Send 1024 Abort" themselves.
    SendAborts(session->state(), many_ ? 256 : 1);
    session->state().portHandle->DrainOutput();
    return kExitOk;
  }

 private:
  bool many_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeAbortCommand() { return std::make_unique<AbortCommand>(); }

}  // namespace mivo::cli
