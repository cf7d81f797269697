/*
 * Writes an ADF image onto a floppy through RunTransfer, once a row of checks has let it through.
 * Configure binds the command line to the fields, and Run reads them afterwards. Run first settles
 * whether it may go ahead without a question, then checks the image, and leaves the question
 * itself to RunTransfer, which asks it after the probe. The callbacks capture this command, so it
 * must live until RunTransfer returns.
 */
#include <iostream>
#include <string>

#include "cli/checks.h"
#include "cli/cli_texts.h"
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "cli/platform.h"
#include "cli/terminal_ui.h"
#include "cli/transfer_run.h"

namespace mivo::cli {
namespace {

class WriteDiskCommand final : public Command {
 public:
  const char* Name() const override { return "write-disk"; }
  std::string StoppedText(Session&) const override { return texts::kStoppedTransfer; }
  const char* Description() const override {
    return "write the ADF image FILE onto the floppy in the Amiga's DF0:; --verify reads the "
           "floppy "
           "back and compares";
  }
  void Configure(CLI::App& command) override {
    command.add_option("FILE", file_, "the ADF image to write (901,120 bytes)")
        ->required()
        ->check(LocalFileName());
    command.add_flag("--yes,-y", yes_, "do not ask before writing over the floppy");
    command.add_flag("--force", force_,
                     "write an image that fails its own check (a wrong size, a broken root "
                     "block); --yes alone never does");
    AddVerifyFlag(command, verify_, noVerify_);
  }
  int Run(Session* session, Io& io) override {
    // Refused before anything goes out: a floppy is never written unasked.
    const bool canAsk = StdinIsTerminal();
    if (!yes_ && !canAsk) {
      io.err << "mivo: " << texts::kNoTerminalForQuestion << "\n";
      return kExitUsage;
    }
    // What the image is, before the question and before anything goes out.
    // --yes answers the insert-disk question only: a damaged image would
    // leave a floppy that does not read, so it takes a word of its own.
    const media::ImageReport report = PrintImageCheck(file_, media::ImageKind::kAdf, io.out);
    // The report is printed in either case; --force only lets a damaged image past this point.
    if (report.damaged && !force_) {
      io.err << "mivo: " << texts::kDamagedImageRefused << "\n";
      return kExitFailed;
    }
    // The members go in declaration order: job, fill, confirm. The probe and the exit code keep
    // their defaults, so an Amiga that does not answer ends the run before the question is asked.
    return RunTransfer(*session, io,
                       {DiskSendJob,
                        [this](ProgramState& state) {
                          state.localFileName = file_;
                          state.verifyAfterTransfer = verify_;
                          state.neverVerify = noVerify_;
                          // This points into the string of the state, so localFileName must be set
                          // first and stay unchanged while the job uses the pointer.
                          state.context.localName = state.localFileName.c_str();
                        },
                        [this, &io] { return yes_ || Ask(io); }});
  }

 private:
  static bool Ask(Io& io) {
    // Asking is possible here: without --yes, Run has already returned when standard input is no
    // terminal.
    TerminalUi ui(std::cin, io.err, true);
    if (!ui.AskYesNo(texts::kInsertEmptyDisk, texts::kSendAdfCaption)) {
      io.err << "mivo: " << texts::kNothingWritten << "\n";
      // RunTransfer turns this into kExitCancelled without starting the job.
      return false;
    }
    return true;
  }

  std::string file_;
  bool verify_ = false;
  bool noVerify_ = false;
  bool yes_ = false;
  bool force_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeWriteDiskCommand() { return std::make_unique<WriteDiskCommand>(); }

}  // namespace mivo::cli
