#include <cstdio>
#include <vector>

#include "app/app_texts.h"
#include "app/navigation.h"
#include "app/status_rows.h"
#include "cli/cli_texts.h"
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "cli/terminal_ui.h"
#include "dialogs/baud_rate_choices.h"
#include "link/negotiation.h"

namespace mivo::cli {
namespace {

// What OK in the Properties dialog does with a new baud rate: the "SPAR"
// negotiation, and after a failure the PC's line back at the old rate.
class BaudCommand final : public Command {
 public:
  const char* Name() const override { return "baud"; }
  const char* Description() const override {
    return "change the baud rate on both ends (\"SPAR\"); later runs then need --baud RATE";
  }
  void Configure(CLI::App& command) override {
    command
        .add_option("RATE", rate_, "the new rate: 9600, 19200, 21600, 24000, 26400, 28800 or 31200")
        ->required()
        ->check(
            CLI::IsMember(std::vector<uint32_t>(kBaudRateChoices.begin(), kBaudRateChoices.end())));
  }
  int Run(Session* session, Io& io) override {
    ProgramState& state = session->state();
    TerminalUi ui = ShellUi(io.err);
    PrepareContext(state);
    if (!ProbeLink(state)) {
      ui.ShowMessage(mivo::texts::kNotConnectedProperties, mivo::texts::kConnectionErrorCaption,
                     MessageIcon::kError);
      return kExitNotConnected;
    }
    StatusRows rows;
    TransferContext& c = state.context;
    c.statusList = &rows;
    c.blockLength = state.settings.bufferLength;
    c.newBaudRate = rate_;
    c.waitTimeMs = state.settings.waitTimeMs;
    c.maxErrors = state.settings.maxCrcErrors;
    c.port = state.portHandle.get();
    state.listingState = 0;
    c.cancelRequested = 0;
    c.diskMode = 0;
    const int result = NegotiateParameters(c);
    c.statusList = nullptr;
    for (const std::string& row : rows.Rows()) io.out << row << "\n";
    io.out.flush();
    if (result != 1) {
      SetBaudRate(state.portHandle.get(), state.settings.baudRate);
      return kExitFailed;
    }
    state.settings.baudRate = c.newBaudRate;
    state.settings.maxCrcErrors = c.maxErrors;
    state.settings.waitTimeMs = c.waitTimeMs;
    // Each run starts at 9,600 again; say how to reach the Amiga at its new rate.
    if (rate_ != Settings{}.baudRate) {
      char hint[160];
      std::snprintf(hint, sizeof hint, texts::kNowAtRate, static_cast<int>(rate_),
                    static_cast<int>(rate_));
      io.err << "mivo: " << hint << "\n";
    }
    return kExitOk;
  }

 private:
  uint32_t rate_ = 0;
};

}  // namespace

std::unique_ptr<Command> MakeBaudCommand() { return std::make_unique<BaudCommand>(); }

}  // namespace mivo::cli
