/*
 * Asks the companion for a sign of life and prints the verdict to standard output. A failed probe
 * is sorted by cause, in this order: the user stopped it, the Amiga is still sending, or nothing
 * answered. Only the last goes on to the rate search, and only with --find-rate.
 */
#include <fmt/format.h>

#include "app/app_texts.h"
#include "app/connection.h"
#include "app/navigation.h"
#include "cli/cli_texts.h"
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "link/command_words.h"
#include "link/rate_search.h"

namespace mivo::cli {
namespace {

class ProbeCommand final : public Command {
 public:
  const char* Name() const override { return "probe"; }
  std::string StoppedText(Session&) const override { return texts::kStoppedProbe; }
  const char* Description() const override {
    return "check that the Amiga companion answers (\"?CON\")";
  }
  void Configure(CLI::App& command) override {
    command.add_flag("--find-rate", findRate_, texts::kFindRateHelp);
  }
  int Run(Session* session, Io& io) override {
    ProgramState& state = session->state();
    PrepareContext(state);
    if (ProbeLink(state)) {
      io.out << texts::kContReceived << "\n";
      return kExitOk;
    }
    // Tested before the verdicts below, since a probe cut short says nothing about the connection.
    if (io.Stopped()) return kExitCancelled;  // the run's last line says it
    if (state.linkAnswer == LinkAnswer::kStillSending) {
      io.out << NotConnectedText(state, mivo::texts::kNotConnected) << "\n";
      return kExitNotConnected;
    }
    io.out << mivo::texts::kNotConnected << "\n";
    // The search and its message both use the port, so without an open one the run ends here.
    if (!findRate_ || !state.portHandle) return kExitNotConnected;
    const uint32_t rate = FindAmigaRate(state);
    // Zero stands for no rate found; the message then lists the rates to search, worked out from
    // the port's current one.
    if (rate == 0) {
      io.out << fmt::format(texts::kNoRateAnswers,
                            RateListText(RatesToSearch(state.portHandle->GetBaudRate())))
             << "\n";
      return kExitNotConnected;
    }
    // Each run of mivo opens its port afresh: the rate is for the runs that follow.
    io.out << fmt::format(texts::kRateAnswers, rate, rate) << "\n";
    return kExitOk;
  }

 private:
  bool findRate_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeProbeCommand() { return std::make_unique<ProbeCommand>(); }

}  // namespace mivo::cli
