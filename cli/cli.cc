#include "cli/cli.h"

#include <CLI/CLI.hpp>

#include "cli/command.h"
#include "cli/exit_codes.h"
#include "cli/session.h"

namespace mivo::cli {

int RunMivo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLI::App app{"mivo: moves files between this PC and an Amiga over a null-modem serial cable."};
  app.name("mivo");
  app.require_subcommand(1, 1);
  app.fallthrough();  // global options may also follow the command
  GlobalOptions options;
  app.add_option("--port", options.port,
                 "serial device to use as COM1 (default: the first serial device that opens)")
      ->type_name("DEVICE");
  app.add_flag("--demo", options.demo, "run against the built-in simulated Amiga");

  auto commands = MakeCommands();
  std::vector<CLI::App*> subcommands;
  for (auto& command : commands) {
    CLI::App* sub = app.add_subcommand(command->Name(), command->Description());
    command->Configure(*sub);
    subcommands.push_back(sub);
  }

  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them backwards
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    err << "mivo: " << e.what() << "\n"
        << "Run 'mivo --help' for the commands.\n";
    return kExitUsage;
  }

  Io io{out, err};
  for (size_t i = 0; i < commands.size(); ++i) {
    if (!subcommands[i]->parsed()) continue;
    if (!commands[i]->NeedsPort()) return commands[i]->Run(nullptr, io);
    Session session(options, err);
    if (!session.Open()) return kExitNotConnected;
    return commands[i]->Run(&session, io);
  }
  return kExitUsage;
}

}  // namespace mivo::cli
