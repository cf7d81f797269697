// mivo-amiga-sim: a simulated Amiga companion on a pseudo-terminal or a
// loopback TCP port, for trying mivo and for its integration tests without an Amiga.
#include <signal.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "sim/pty_amiga.h"
#include "sim/tcp_amiga.h"

// Parses the options into one SimConfig, starts either the pseudo-terminal or the TCP Amiga with
// it, announces where to connect, and then sleeps until SIGINT or SIGTERM while the server thread
// does the work. Exit code 2 means a malformed volume, 1 a failed start and 0 a stop by signal.
int main(int argc, char** argv) {
  using namespace mivo::sim;
  CLI::App app{
      "mivo-amiga-sim: a simulated Amiga companion on a pseudo-terminal.\n"
      "Prints the device that mivo opens (mivo --port DEVICE ...), then serves\n"
      "until interrupted."};
  app.set_version_flag("--version", "mivo-amiga-sim " MIVO_VERSION);
  // The options below keep references into this object and the strings beside it, and parsing
  // writes through them, so they must live at least until the parse is done.
  SimConfig config;
  std::string pathFile;
  std::vector<std::string> volumes;
  app.add_option("--path-file", pathFile, "also write the device path into this file");
  std::string listen;
  app.add_option("--listen", listen,
                 "serve on a TCP port of this machine instead, as an emulator's serial port: "
                 "127.0.0.1:PORT (loopback only; port 0 takes a free one); mivo connects "
                 "with --port tcp:127.0.0.1:PORT")
      ->type_name("HOST:PORT");
  // Collected as plain text here and split into name and folder after parsing.
  app.add_option("--volume", volumes, "serve a host folder as an Amiga volume: NAME=FOLDER")
      ->type_name("NAME=FOLDER");
  app.add_option("--rom", config.romImage, "ROM image to send (default: a generated one)");
  app.add_option("--adf", config.adfImage, "ADF image that plays the floppy in DF0:");
  app.add_option("--log", config.logFile, "append every command word served to FILE, a line each")
      ->type_name("FILE");
  app.add_flag("--silent", config.faults.silent,
               "answer nothing (a companion that is not running)");
  // An alias, so the options write straight into the configuration that is handed to the Amiga.
  Faults& faults = config.faults;
  app.add_option("--bad-checksum-once", faults.badChecksumOnce,
                 "send block N with a wrong checksum the first time")
      ->type_name("N");
  app.add_option("--bad-checksum-always", faults.badChecksumAlways,
                 "send block N with a wrong checksum every time")
      ->type_name("N");
  app.add_option("--nono-after-data", faults.nonoAfterData,
                 "receiving, answer block N's bytes once with NONO")
      ->type_name("N");
  app.add_option("--nono-after-checksum", faults.nonoAfterChecksum,
                 "receiving, answer block N's checksum once with NONO")
      ->type_name("N");
  app.add_option("--garble-answer", faults.garbleAnswer,
                 "receiving, answer block N with four wrong bytes")
      ->type_name("N");
  app.add_option("--stall-after", faults.stallAfterBlocks,
                 "fall silent once N blocks of a transfer have gone through")
      ->type_name("N");
  app.add_option("--stall-ms", faults.stallMs, "how long that silence lasts (default: for good)")
      ->type_name("MS");
  app.add_option("--pause-listing-ms", faults.pauseListingMs,
                 "every DCMD answer pauses this long after its first lines, as a floppy's seek "
                 "may")
      ->type_name("MS");
  app.add_option("--pause-listing-after", faults.pauseListingAfter,
                 "the lines of a DCMD answer before its pause (default 1)")
      ->type_name("N");
  // On the pseudo-terminal this closes both of its ends, which ends the serving; the process
  // itself still waits for a stop signal.
  app.add_option("--hang-up-after", faults.hangUpAfterBlocks,
                 "close the connection (with --listen), or the pseudo-terminal as a pulled-out "
                 "adapter, once N blocks of a transfer have gone through")
      ->type_name("N");
  app.add_flag("--stall-once", faults.stallOnce,
               "with --stall-after: only the first transfer that reaches block N stalls");
  app.add_flag("--hostile-names", faults.hostileNames,
               "every DCMD listing also holds the entries '..', '.', 'a/b' and an empty name");
  app.add_flag("--refuse-paths", faults.refusePaths, "refuse every Amiga path with NONO");
  app.add_flag("--refuse-listings", faults.refuseListings, "refuse DINF, DDIR and DCMD with NONO");
  app.add_flag("--keep-rate", faults.keepRate,
               "SPAR takes the block length but leaves the line at its rate");
  app.add_option("--change-stored-byte", faults.changeStoredByte,
                 "SFIL and SDIS store what came with the byte at OFFSET changed, which the "
                 "block checksums cannot see")
      ->type_name("OFFSET")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--change-served-byte", faults.changeServedByte,
                 "the --changed-pass'th RFIL, RROM or RDIS sends its data with the byte at "
                 "OFFSET changed, checksums to match")
      ->type_name("OFFSET")
      ->check(CLI::NonNegativeNumber);
  // Zero is refused because NextServedPass gives the first transfer number 1, so a pass 0 would
  // never come.
  app.add_option("--changed-pass", faults.changedPass,
                 "which transfer served to the PC --change-served-byte changes, counted from 1 "
                 "(default 1)")
      ->type_name("N")
      ->check(CLI::PositiveNumber);
  // The range keeps out 0, which the line model takes as a rate it cannot compare. On a
  // pseudo-terminal, a rate other than 9600 is also set on the device.
  app.add_option("--baud", config.baudRate,
                 "the rate of the Amiga's line at the start (default 9600); a PC at another "
                 "rate hears garbage")
      ->type_name("RATE")
      ->check(CLI::Range(1u, 4000000u));
  std::string typeTo, typeFrom;
  auto* to = app.add_option("--type-to", typeTo,
                            "play the shell's TYPE SER: TO FILE instead of the companion: store "
                            "what arrives into FILE")
                 ->type_name("FILE");
  auto* from = app.add_option("--type-from", typeFrom,
                              "play the shell's TYPE FILE TO SER: instead of the companion: send "
                              "FILE raw, once")
                   ->type_name("FILE");
  // Only one TYPE mode can be chosen, so at most one of the two assignments after parsing takes
  // effect.
  to->excludes(from);
  app.add_option("--start-delay-ms", config.type.startDelayMs,
                 "with --type-from: wait this long after the start before sending (default 0)")
      ->type_name("MS");
  app.add_option("--quiet-ms", config.type.quietMs,
                 "with --type-to: the TYPE ends once the stream has been quiet this long "
                 "(default 10000)")
      ->type_name("MS");
  // Returns from main on a bad option, and also after --help or --version, so nothing below runs
  // then.
  CLI11_PARSE(app, argc, argv);
  // The whole struct is replaced, so the two times already parsed into it are carried over:
  // --type-to out.bin --quiet-ms 500 keeps its 500.
  if (!typeTo.empty())
    config.type = {TypeMode::kToFile, typeTo, config.type.startDelayMs, config.type.quietMs};
  if (!typeFrom.empty())
    config.type = {TypeMode::kFromFile, typeFrom, config.type.startDelayMs, config.type.quietMs};
  for (const auto& spec : volumes) {
    // Splits at the first '=', so a folder may contain more of them: Work:=/tmp/a=b gives the name
    // Work and the folder /tmp/a=b.
    const auto equals = spec.find('=');
    // Refuses a missing '=', an empty name and an empty folder; back() below relies on the name
    // not being empty.
    if (equals == std::string::npos || equals == 0 || equals + 1 == spec.size()) {
      std::cerr << "mivo-amiga-sim: --volume wants NAME=FOLDER, not '" << spec << "'\n";
      return 2;
    }
    std::string name = spec.substr(0, equals);
    // The name is kept without its colon, so Work: and Work mean the same volume.
    if (name.back() == ':') name.pop_back();
    config.volumes.push_back({name, spec.substr(equals + 1)});
  }

  // Block the stop signals before any thread starts, then wait for one.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // New threads inherit this mask, so no server thread can take the signal by its default action,
  // which would end the process without running destructors. A signal that comes during the start
  // stays pending until sigwait collects it.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  std::string error;
  std::unique_ptr<PtyAmiga> pty;
  std::unique_ptr<TcpAmiga> tcp;
  if (listen.empty()) {
    pty = PtyAmiga::Start(config, &error);
  } else {
    tcp = TcpAmiga::Start(config, listen, &error);
  }
  // Only one of the two was tried, so both being null means that this one failed and left its
  // reason in `error`.
  if (!pty && !tcp) {
    std::cerr << "mivo-amiga-sim: cannot start: " << error << "\n";
    return 1;
  }
  // For the pseudo-terminal this refers to a string inside the Amiga object, which lives until
  // main returns.
  const std::string& where = pty ? pty->DevicePath() : tcp->PortName();
  if (!pathFile.empty()) {
    // Written whole under another name first, so a reader never sees half a path.
    const std::string partial = pathFile + ".partial";
    // The temporary stream closes at the end of this statement, so the text is on file before the
    // rename puts it in place.
    std::ofstream(partial) << where << "\n";
    std::rename(partial.c_str(), pathFile.c_str());
  }
  // Comes after the path file, so whoever sees this line can already read that file. The flush
  // matters because main blocks next and a piped reader would otherwise get nothing.
  std::cout << where << std::endl;
  int signal = 0;
  // Takes one of the blocked signals as a plain return value, with no handler involved. Returning
  // from main then destroys the Amiga; for the pseudo-terminal that sets the stop flag and joins
  // the server thread.
  sigwait(&stopSignals, &signal);
  return 0;
}
