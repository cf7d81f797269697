/*
 * Dumps the Kickstart ROM into a file. Like the other transfer commands it only fills the program
 * state, here through the lambda given to RunTransfer, and leaves the work to RomDumpJob. The name
 * and the verify choice come from the command line, the size from a constant.
 */
#include "cli/checks.h"
#include "cli/cli_texts.h"
#include "cli/command.h"
#include "cli/transfer_run.h"

namespace mivo::cli {
namespace {

class RomCommand final : public Command {
 public:
  const char* Name() const override { return "rom"; }
  std::string StoppedText(Session&) const override { return texts::kStoppedTransfer; }
  const char* Description() const override {
    return "dump the Amiga's Kickstart ROM (524,288 bytes) into FILE and check it as a Kickstart; "
           "--verify reads it again and compares";
  }
  void Configure(CLI::App& command) override {
    command.add_option("FILE", file_, "the ROM image to write")->required()->check(LocalFileName());
    AddVerifyFlag(command, verify_, noVerify_);
  }
  int Run(Session* session, Io& io) override {
    return RunTransfer(*session, io, {RomDumpJob, [this](ProgramState& state) {
                                        state.localFileName = file_;
                                        state.verifyAfterTransfer = verify_;
                                        state.neverVerify = noVerify_;
                                        // Taken from the state's string, not from file_, so it
                                        // holds as long as that string is left alone.
                                        state.context.localName = state.localFileName.c_str();
                                        // The length is fixed, so the total is set before the
                                        // first byte arrives.
                                        state.context.totalBytes = kRomBytes;
                                      }});
  }

 private:
  std::string file_;
  bool verify_ = false;
  bool noVerify_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeRomCommand() { return std::make_unique<RomCommand>(); }

}  // namespace mivo::cli
