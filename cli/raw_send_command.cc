/*
 * Streams a local file over the serial line to a shell command on the Amiga, with no companion at
 * the other end. It first prints a warning that names the port's rate, then lets RunTransfer run
 * RawSendJob without the usual probe.
 */
#include <fmt/format.h>

#include "app/app_texts.h"
#include "cli/cli_texts.h"
#include "cli/command.h"
#include "cli/transfer_run.h"

namespace mivo::cli {
namespace {

// "Send to SER:": the file raw into the Amiga shell's TYPE SER: TO <FILENAME>.
class RawSendCommand final : public Command {
 public:
  const char* Name() const override { return "raw-send"; }
  std::string StoppedText(Session&) const override { return texts::kStoppedTransfer; }
  const char* Description() const override {
    return "stream FILE raw to the Amiga shell's TYPE SER: TO <FILENAME> (companion not running)";
  }
  void Configure(CLI::App& command) override {
    command.add_option("FILE", file_, "the local file to send")->required()->check(LocalFileName());
  }
  int Run(Session* session, Io& io) override {
    ProgramState& state = session->state();
    // Goes to the error stream before the transfer starts, while the user can still set up the
    // Amiga's side.
    io.err << mivo::texts::kWarningCaption << ": "
           << fmt::format(mivo::texts::kSendToSerWarning, GetBaudRate(state.portHandle.get()))
           << "\n";
    TransferRequest request{RawSendJob, [this](ProgramState& s) {
                              s.localFileName = file_;
                              s.context.localName = s.localFileName.c_str();
                            }};
    // The companion is not running, so a probe would get no answer and the transfer would never
    // start.
    request.probe = false;
    return RunTransfer(*session, io, request);
  }

 private:
  std::string file_;
};

}  // namespace

std::unique_ptr<Command> MakeRawSendCommand() { return std::make_unique<RawSendCommand>(); }

}  // namespace mivo::cli
