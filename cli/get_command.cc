/*
 * Receives one Amiga file into a local file. The parse fills the members, and Run hands them to
 * RunTransfer as a setup step that copies them into the ProgramState for FileReceiveJob.
 */
#include "cli/checks.h"
#include "cli/cli_texts.h"
#include "cli/command.h"
#include "cli/transfer_run.h"

namespace mivo::cli {
namespace {

class GetCommand final : public Command {
 public:
  const char* Name() const override { return "get"; }
  std::string StoppedText(Session&) const override { return texts::kStoppedTransfer; }
  const char* Description() const override {
    return "receive the Amiga file AMIGA_FILE (such as DH0:S/Startup-Sequence) into FILE; --verify "
           "receives it again and compares";
  }
  void Configure(CLI::App& command) override {
    // Needs transform: CLI11 lets a check work on a copy only, so the Latin-1 form would be lost.
    command.add_option("AMIGA_FILE", amigaFile_, "the Amiga file to receive")
        ->required()
        ->transform(AmigaName());
    command.add_option("FILE", file_, "the local file to write")
        ->required()
        ->check(LocalFileName());
    AddVerifyFlag(command, verify_, noVerify_);
  }
  int Run(Session* session, Io& io) override {
    return RunTransfer(*session, io, {FileReceiveJob, [this](ProgramState& state) {
                                        state.remotePath = amigaFile_;
                                        state.localFileName = file_;
                                        state.verifyAfterTransfer = verify_;
                                        state.neverVerify = noVerify_;
                                        // These pointers go into the state's own strings, so they
                                        // are taken after both assignments; a later change to
                                        // either string would leave its pointer stale.
                                        state.context.remoteName = state.remotePath.c_str();
                                        state.context.localName = state.localFileName.c_str();
                                      }});
  }

 private:
  std::string amigaFile_;
  std::string file_;
  bool verify_ = false;
  bool noVerify_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeGetCommand() { return std::make_unique<GetCommand>(); }

}  // namespace mivo::cli
