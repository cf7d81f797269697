#include "app/app_texts.h"
#include "cli/cli_texts.h"
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "link/command_words.h"

namespace mivo::cli {
namespace {

class ProbeCommand final : public Command {
 public:
  const char* Name() const override { return "probe"; }
  const char* Description() const override {
    return "check that the Amiga companion answers (\"?CON\")";
  }
  void Configure(CLI::App&) override {}
  int Run(Session* session, Io& io) override {
    ProgramState& state = session->state();
    PrepareContext(state);
    if (ProbeConnection(state.context)) {
      io.out << texts::kContReceived << "\n";
      return kExitOk;
    }
    io.out << mivo::texts::kNotConnected << "\n";
    return kExitNotConnected;
  }
};

}  // namespace

std::unique_ptr<Command> MakeProbeCommand() { return std::make_unique<ProbeCommand>(); }

}  // namespace mivo::cli
