/*
 * Reads the floppy in DF0: into an image file. The command only gathers the file name and the
 * verify choice; RunTransfer calls the lambda to put them into the program state and runs
 * DiskReceiveJob, which does the work.
 */
#include "cli/checks.h"
#include "cli/cli_texts.h"
#include "cli/command.h"
#include "cli/transfer_run.h"

namespace mivo::cli {
namespace {

class ReadDiskCommand final : public Command {
 public:
  const char* Name() const override { return "read-disk"; }
  std::string StoppedText(Session&) const override { return texts::kStoppedTransfer; }
  const char* Description() const override {
    return "read the floppy in the Amiga's DF0: into the ADF image FILE and check its boot and "
           "root "
           "blocks; --verify reads it again and compares";
  }
  void Configure(CLI::App& command) override {
    command.add_option("FILE", file_, "the ADF image to write")->required()->check(LocalFileName());
    AddVerifyFlag(command, verify_, noVerify_);
  }
  int Run(Session* session, Io& io) override {
    return RunTransfer(*session, io, {DiskReceiveJob, [this](ProgramState& state) {
                                        state.localFileName = file_;
                                        // Two separate flags, because giving neither option is a
                                        // third case: both are then false.
                                        state.verifyAfterTransfer = verify_;
                                        state.neverVerify = noVerify_;
                                        // Points into the state's copy of the name, so that copy
                                        // must be set first and stay unchanged during the job.
                                        state.context.localName = state.localFileName.c_str();
                                      }});
  }

 private:
  std::string file_;
  bool verify_ = false;
  bool noVerify_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeReadDiskCommand() { return std::make_unique<ReadDiskCommand>(); }

}  // namespace mivo::cli
