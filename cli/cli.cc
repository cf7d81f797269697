#include "cli/cli.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>

#include "app/app_texts.h"
#include "app/program_state.h"
#include "cli/cli_texts.h"
#include "cli/exit_codes.h"
#include "link/command_words.h"
#include "sim/pty_amiga.h"

namespace mivo::cli {
namespace {

struct GlobalOptions {
  std::string port;
  bool demo = false;
};

// The port of this run: the built-in simulated Amiga, the device named with
// --port, or the first of COM1 to COM5 that opens.
class Session {
 public:
  Session(const GlobalOptions& options, std::ostream& err) : options_(options), err_(err) {}

  bool Open() {
    if (options_.demo) {
      std::string why;
      demo_ = sim::PtyAmiga::Start(sim::SimConfig{}, &why);
      if (!demo_) {
        err_ << "mivo: " << texts::kNoDemo << why << "\n";
        return false;
      }
      state_.portTable = {demo_->DevicePath()};
    } else if (!options_.port.empty()) {
      state_.portTable = PortTableWith(options_.port, DefaultPortTable());
    } else {
      state_.portTable = DefaultPortTable();
    }
    OpenError error;
    if (options_.demo || !options_.port.empty()) {
      state_.currentPortIndex = 0;
      state_.portHandle = OpenSerialPort(0, state_.portTable, &error);
    } else if (OpenFirstPort(state_, &error)) {
      char notice[64];
      std::snprintf(notice, sizeof notice, mivo::texts::kPortNotice,
                    static_cast<int>(state_.currentPortIndex + 1));
      err_ << notice << " (" << state_.portTable[state_.currentPortIndex] << ")\n";
    }
    if (!state_.portHandle) {
      if (options_.demo || !options_.port.empty()) {
        err_ << "mivo: " << texts::kCannotOpen << error.message << "\n";
      } else {
        err_ << "mivo: " << mivo::texts::kNoSerialPort;
        if (!error.message.empty()) err_ << " (" << error.message << ")";
        err_ << "\n";
      }
      return false;
    }
    LoadContext(state_);
    return true;
  }

  ProgramState& state() { return state_; }

 private:
  GlobalOptions options_;
  std::ostream& err_;
  std::unique_ptr<sim::PtyAmiga> demo_;  // declared first so it outlives the port
  ProgramState state_;
};

int Probe(Session& session, std::ostream& out) {
  ProgramState& state = session.state();
  PrepareContext(state);
  if (ProbeConnection(state.context)) {
    out << texts::kContReceived << "\n";
    return kExitOk;
  }
  out << mivo::texts::kNotConnected << "\n";
  return kExitNotConnected;
}

}  // namespace

int RunMivo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLI::App app{"mivo: moves files between this PC and an Amiga over a null-modem serial cable."};
  app.name("mivo");
  app.require_subcommand(1, 1);
  app.fallthrough();
  GlobalOptions options;
  app.add_option("--port", options.port,
                 "serial device to use as COM1 (default: the first serial device that opens)")
      ->type_name("DEVICE");
  app.add_flag("--demo", options.demo, "run against the built-in simulated Amiga");

  auto* probe = app.add_subcommand("probe", "check that the Amiga companion answers (\"?CON\")");

  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    err << "mivo: " << e.what() << "\n" << "Run 'mivo --help' for the commands.\n";
    return kExitUsage;
  }

  Session session(options, err);
  if (!session.Open()) return kExitNotConnected;
  if (probe->parsed()) return Probe(session, out);
  return kExitUsage;
}

}  // namespace mivo::cli
