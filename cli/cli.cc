/*
 * Parses one command line and runs the single command it names. RunMivo lets each command register
 * its options on a CLI11 subcommand, parses, and finds the chosen command by its index. A command
 * that needs no port runs at once with a null session; the others pass through BeforeSession, the
 * stop requests, the opening of the session and Run, in that order. Help, version and usage errors
 * return before a command runs.
 */
#include "cli/cli.h"

#include <CLI/CLI.hpp>
#include <optional>

#include "cli/cli_texts.h"
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "cli/session.h"
#include "dialogs/properties_dialog.h"
#include "link/baud_rate_choices.h"
#include "shell/shell_texts.h"
#include "shell/startup.h"

namespace mivo::cli {
namespace {

#ifdef _WIN32
constexpr char kPortTypeName[] = "COMn";
#else
constexpr char kPortTypeName[] = "DEVICE";
#endif

// "{9600,19200,...}": what the help shows after RATE, and what the bash
// completion offers.
std::string BaudRateChoicesText() {
  std::string text = "{";
  for (const uint32_t rate : kBaudRateChoices) {
    // A size above 1 means that a rate already follows the brace: "{" takes 9600 without a comma,
    // "{9600" gets one before the next rate.
    if (text.size() > 1) text += ",";
    text += std::to_string(rate);
  }
  return text + "}";
}

}  // namespace

int RunMivo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLI::App app{"mivo: moves files between this PC and an Amiga over a null-modem serial cable."};
  app.name("mivo");
  // Options are --name everywhere: a "/" starts a path, also on Windows.
  app.allow_windows_style_options(false);
  app.require_subcommand(1, 1);
  app.fallthrough();  // global options may also follow the command
  app.set_version_flag("--version", "mivo " MIVO_VERSION, "print the version of mivo and exit");
  app.footer(
      "mivo COMMAND --help describes one command; man mivo is the whole reference (on Windows: "
      "README.md and the pages in docs\\ beside it).");
  GlobalOptions options;
  app.add_option("--port", options.port, texts::kPortHelp)->type_name(kPortTypeName);
  app.add_flag("--demo", options.demo, "run against the built-in simulated Amiga");
  app.add_flag("--raw-names", options.rawNames,
               "the listings print the names as the Amiga sends them (Latin-1 bytes, control "
               "characters too) instead of as UTF-8 with control characters shown as '?'");
  uint32_t waitMs = 0;
  CLI::Option* waitOption =
      app.add_option("--wait-ms", waitMs,
                     "how long the listings and baud wait for the Amiga's line to go quiet "
                     "(default 800; " +
                         std::to_string(kMinWaitTimeMs) + " to " + std::to_string(kMaxWaitTimeMs) +
                         ")")
          ->type_name("N")
          ->check(CLI::Range(kMinWaitTimeMs, kMaxWaitTimeMs));
  app.add_option("--baud", options.baud, mivo::texts::kBaudHelp)
      ->type_name("RATE")
      ->check(CLI::Validator([](std::string& typed) { return CheckBaudRate(typed, nullptr); },
                             BaudRateChoicesText(), "rate"));

  // The options write into members of these objects, so the vector has to live through both the
  // parse and Run.
  auto commands = MakeCommands();
  // Entry i belongs to commands[i]; the loop after the parse relies on that.
  std::vector<CLI::App*> subcommands;
  for (auto& command : commands) {
    CLI::App* sub = app.add_subcommand(command->Name(), command->Description());
    command->Configure(*sub);
    subcommands.push_back(sub);
  }

  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them backwards
  try {
    // CLI11 derives the help and version calls from ParseError, so their handlers must stand
    // first, or --help would exit with 2.
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return kExitOk;
  } catch (const CLI::CallForVersion& version) {
    out << version.what() << "\n";
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    err << "mivo: " << e.what() << "\n"
        << "Run 'mivo --help' for the commands.\n";
    return kExitUsage;
  }

  // Without the option, options.waitMs keeps its own default instead of taking the 0 above.
  if (waitOption->count() > 0) options.waitMs = waitMs;

  Io io{out, err};
  for (size_t i = 0; i < commands.size(); ++i) {
    if (!subcommands[i]->parsed()) continue;
    Command& command = *commands[i];
    if (!command.NeedsPort()) return command.Run(nullptr, io);
    // 0 ends the run too, as kExitOk; only a negative value goes on.
    if (const int early = command.BeforeSession(io); early >= 0) return early;
    // Before the session: the port's threads inherit that the signals are taken.
    std::optional<StopRequests> stops;
    if (command.TakesStopRequests()) stops.emplace();
    // Stays null for a command that takes no stop requests. Stopped() is then false, which keeps
    // stops->Reason() below from reading an empty optional.
    io.stops = stops ? &*stops : nullptr;
    Session session(options, err);
    // Set before Open, so that a stop request also reaches a session that is still opening.
    if (stops) stops->Watch([&session] { session.Stop(); });
    int code = session.Open() ? command.Run(&session, io) : kExitNotConnected;
    // A stop request replaces the code that Run gave, unless the command counts it as its ordinary
    // end.
    if (io.Stopped() && !command.StopEndsNormally(session)) {
      err << "mivo: " << StopReasonText(stops->Reason()) << ": " << command.StoppedText(session)
          << "\n";
      code = kExitCancelled;
    }
    if (stops) stops->Watch(nullptr);  // the session goes before the requests do
    return code;
  }
  return kExitUsage;
}

}  // namespace mivo::cli
