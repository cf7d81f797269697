#include <fmt/format.h>

#include "app/app_texts.h"
#include "cli/cli_texts.h"
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "cli/transfer_run.h"
#include "link/raw_stream.h"

namespace mivo::cli {
namespace {

// "Receive from SER:": what the Amiga shell's TYPE <FILENAME> TO SER: sends.
// The stream has no end of its own: the quiet time of --idle-ms after its last
// byte, Ctrl-C or the cap ends it, and what came by then is the file.
class RawReceiveCommand final : public Command {
 public:
  const char* Name() const override { return "raw-receive"; }
  std::string StoppedText(Session&) const override { return texts::kStoppedTransfer; }
  const char* Description() const override {
    return "store into FILE what the Amiga shell's TYPE <FILENAME> TO SER: sends; ends on "
           "Ctrl-C, after --idle-ms without a byte, or at 1802240 bytes";
  }
  void Configure(CLI::App& command) override {
    command.add_option("FILE", file_, "the local file to write (replaced once bytes arrive)")
        ->required()
        ->check(LocalFileName());
    command
        .add_option("--idle-ms", idleMs_,
                    "end N ms after the last byte, once bytes have come (default " +
                        std::to_string(kRawIdleMs) + "; 0: only on Ctrl-C)")
        ->type_name("N");
  }
  // With --idle-ms 0 the stream has no end of its own: a cancel after bytes
  // came is how it ends, and what came is the result.
  bool StopEndsNormally(Session& session) const override {
    const ProgramState& s = session.state();
    return idleMs_ == 0 && EndedCleanly(s.context.result) && s.jobReport.outcome.bytes > 0;
  }
  int Run(Session* session, Io& io) override {
    ProgramState& state = session->state();
    io.err << mivo::texts::kWarningCaption << ": "
           << fmt::format(mivo::texts::kReceiveFromSerWarning, GetBaudRate(state.portHandle.get()))
           << "\n";
    if (idleMs_ > 0) {
      io.err << fmt::format(mivo::texts::kReceiveFromSerStartNow, (idleMs_ + 999) / 1000) << "\n";
    }
    const uint32_t idleMs = idleMs_;
    TransferRequest request{[idleMs](ProgramState& s) { RawReceiveJobEndingWhenIdle(s, idleMs); },
                            [this](ProgramState& s) {
                              s.localFileName = file_;
                              s.context.localName = s.localFileName.c_str();
                              s.context.diskMode = 0;
                            }};
    request.probe = false;
    request.exitCode = [](const ProgramState& s, Io& out) {
      // The cancel is this stream's normal end: what came is the result.
      if (!EndedCleanly(s.context.result)) return TransferExitCode(s, out);
      if (s.jobReport.outcome.bytes > 0) return kExitOk;
      if (s.jobReport.outcome.end == Outcome::kCancelled) return TransferExitCode(s, out);
      out.err << "mivo: " << texts::kNothingReceived << "\n";
      return kExitFailed;
    };
    return RunTransfer(*session, io, request);
  }

 private:
  std::string file_;
  uint32_t idleMs_ = kRawIdleMs;
};

}  // namespace

std::unique_ptr<Command> MakeRawReceiveCommand() { return std::make_unique<RawReceiveCommand>(); }

}  // namespace mivo::cli
