/*
 * Turns the outcome of the checks on a copy into one message and an exit code, and offers the
 * image check as a command of its own. CheckExitCode works on the report that a transfer leaves in
 * the ProgramState, while InfoCommand reads a local file and needs no session. Both report by exit
 * code, where -1 is no code but leaves the decision to the caller.
 */
#include "cli/checks.h"

#include "cli/cli_texts.h"
#include "cli/exit_codes.h"

namespace mivo::cli {

void AddVerifyFlag(CLI::App& command, bool& verify, bool& noVerify) {
  // The parse writes through these references, so both bools must outlive it. Giving the two flags
  // together is a usage error.
  CLI::Option* always = command.add_flag("--verify", verify, texts::kVerifyHelp);
  command.add_flag("--no-verify", noVerify, texts::kNoVerifyHelp)->excludes(always);
}

int CheckExitCode(const ProgramState& state, Io& io) {
  // The second reading counts whenever it ran: asked for, or after resent blocks.
  const CheckReport& report = state.checkReport;
  switch (report.verify.end) {
    case VerifyEnd::kNotRun:
      return -1;  // the transfer did not complete: its own code says why
    case VerifyEnd::kCancelled:
      io.err << "mivo: " << texts::kCancelled << "\n";
      return kExitCancelled;
    case VerifyEnd::kDiffers:
      io.err << "mivo: " << texts::kVerifyDiffers << "\n";
      return kExitFailed;
    case VerifyEnd::kIncomplete:
      io.err << "mivo: " << texts::kVerifyIncomplete << "\n";
      return kExitFailed;
    case VerifyEnd::kSame:
      break;
  }
  // Reached only when the second reading matched: a faithful copy can still hold a damaged image.
  // If that reading ran only because blocks were resent, verifyAfterTransfer is off and the result
  // stays -1.
  if (state.verifyAfterTransfer && report.imageChecked && report.image.damaged) {
    io.err << "mivo: " << texts::kImageDamaged << "\n";
    return kExitFailed;
  }
  return -1;
}

media::ImageReport PrintImageCheck(const std::string& path, media::ImageKind kind,
                                   std::ostream& out) {
  media::ImageReport report = CheckImageFile(path, kind);
  for (const auto& row : report.rows) out << row << "\n";
  return report;
}

namespace {

class InfoCommand final : public Command {
 public:
  const char* Name() const override { return "info"; }
  const char* Description() const override {
    return "check a Kickstart ROM image or an ADF image on this PC and show its CRC-32 and "
           "SHA-1; exits 0 for a good image, 1 otherwise";
  }
  bool NeedsPort() const override { return false; }
  void Configure(CLI::App& command) override {
    command.add_option("FILE", file_, "the ROM or ADF image to check")
        ->required()
        ->check(LocalFileName());
  }
  int Run(Session*, Io& io) override {
    std::string error;
    // Tried before the check, so that an unreadable file exits with 4 and not with the 1 of a bad
    // image.
    if (!CanRead(error)) {
      io.err << "mivo: " << texts::kCannotOpenLocal << error << "\n";
      return kExitLocalFile;
    }
    const media::ImageReport report = PrintImageCheck(file_, media::ImageKind::kUnknown, io.out);
    return report.good ? kExitOk : kExitFailed;
  }

 private:
  bool CanRead(std::string& error) const {
    return LocalFile::OpenForReading(file_, &error) != nullptr;
  }
  std::string file_;
};

}  // namespace

std::unique_ptr<Command> MakeInfoCommand() { return std::make_unique<InfoCommand>(); }

}  // namespace mivo::cli
