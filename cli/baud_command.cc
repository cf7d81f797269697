#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "app/app_texts.h"
#include "app/connection.h"
#include "app/navigation.h"
#include "app/status_rows.h"
#include "cli/cli_texts.h"
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "cli/terminal_ui.h"
#include "dialogs/properties_dialog.h"
#include "link/baud_rate_choices.h"

namespace mivo::cli {
namespace {

// OK in the Properties dialog with a new baud rate: the "SPAR" negotiation,
// and after a failure the PC's line back at the old rate.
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
  // The negotiation runs to its end or is undone before the command ends; the
  // line says where both ends are.
  std::string StoppedText(Session& session) const override {
    const int now = static_cast<int>(GetBaudRate(session.state().portHandle.get()));
    if (result_ == Outcome::kComplete) {
      return fmt::format(texts::kStoppedAfterRateChange, now);
    }
    if (result_ == Outcome::kNotRun) return fmt::format(texts::kStoppedBeforeRateChange, now);
    return fmt::format(texts::kStoppedRateChangeUndone, now, rate_);
  }
  int Run(Session* session, Io& io) override {
    ProgramState& state = session->state();
    TerminalUi ui = ShellUi(io.err);
    PrepareContext(state);
    if (!ProbeLink(state) || io.Stopped()) {
      if (io.Stopped()) return kExitCancelled;
      ui.ShowMessage(NotConnectedText(state, mivo::texts::kNotConnectedProperties),
                     mivo::texts::kConnectionErrorCaption, MessageIcon::kError);
      return kExitNotConnected;
    }
    StatusRows rows;
    state.context.statusList = &rows;
    // OK in the Properties dialog with the new rate and the fields as they open.
    PropertiesDialogModel model = OpenPropertiesDialog(state, ui);
    const auto at = std::find(kBaudRateChoices.begin(), kBaudRateChoices.end(), rate_);
    const Outcome result = result_ =
        PropertiesDialogOk(model, static_cast<int>(at - kBaudRateChoices.begin()),
                           model.waitTimeText, model.maxErrorsText);
    state.context.statusList = nullptr;
    for (const std::string& row : rows.Rows()) io.out << row << "\n";
    io.out.flush();
    if (result != Outcome::kComplete) return ExitCodeOf(result);
    // Each run starts at 9,600 again; say how to reach the Amiga at its new rate.
    if (rate_ != Settings{}.baudRate) {
      io.err << "mivo: " << fmt::format(texts::kNowAtRate, rate_, rate_) << "\n";
    }
    return kExitOk;
  }

 private:
  uint32_t rate_ = 0;
  Outcome result_ = Outcome::kNotRun;  // the negotiation's
};

}  // namespace

std::unique_ptr<Command> MakeBaudCommand() { return std::make_unique<BaudCommand>(); }

}  // namespace mivo::cli
