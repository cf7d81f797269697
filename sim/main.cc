// mivo-amiga-sim: a simulated Amiga companion on a pseudo-terminal, for trying
// mivo and for its integration tests without an Amiga.
#include <signal.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "sim/pty_amiga.h"

int main(int argc, char** argv) {
  using namespace mivo::sim;
  CLI::App app{"mivo-amiga-sim: a simulated Amiga companion on a pseudo-terminal.\n"
               "Prints the device that mivo opens (mivo --port DEVICE ...), then serves\n"
               "until interrupted."};
  SimConfig config;
  std::string pathFile;
  std::vector<std::string> volumes;
  app.add_option("--path-file", pathFile, "also write the device path into this file");
  app.add_option("--volume", volumes, "serve a host folder as an Amiga volume: NAME=FOLDER")
      ->type_name("NAME=FOLDER");
  app.add_option("--rom", config.romImage, "ROM image to send (default: a generated one)");
  app.add_option("--adf", config.adfImage, "ADF image that plays the floppy in DF0:");
  app.add_flag("--silent", config.faults.silent, "answer nothing (a companion that is not running)");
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
  app.add_flag("--stall-once", faults.stallOnce,
               "with --stall-after: only the first transfer that reaches block N stalls");
  app.add_flag("--hostile-names", faults.hostileNames,
               "every DCMD listing also holds the entries '..', '.', 'a/b' and an empty name");
  app.add_flag("--refuse-paths", faults.refusePaths, "refuse every Amiga path with NONO");
  app.add_flag("--refuse-listings", faults.refuseListings, "refuse DINF, DDIR and DCMD with NONO");
  app.add_flag("--keep-rate", faults.keepRate,
               "SPAR takes the block length but leaves the line at its rate");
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
  to->excludes(from);
  app.add_option("--start-delay-ms", config.type.startDelayMs,
                 "with --type-from: wait this long after the start before sending (default 0)")
      ->type_name("MS");
  app.add_option("--quiet-ms", config.type.quietMs,
                 "with --type-to: the TYPE ends once the stream has been quiet this long "
                 "(default 10000)")
      ->type_name("MS");
  CLI11_PARSE(app, argc, argv);
  if (!typeTo.empty())
    config.type = {TypeMode::kToFile, typeTo, config.type.startDelayMs, config.type.quietMs};
  if (!typeFrom.empty())
    config.type = {TypeMode::kFromFile, typeFrom, config.type.startDelayMs, config.type.quietMs};
  for (const auto& spec : volumes) {
    const auto equals = spec.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == spec.size()) {
      std::cerr << "mivo-amiga-sim: --volume wants NAME=FOLDER, not '" << spec << "'\n";
      return 2;
    }
    std::string name = spec.substr(0, equals);
    if (name.back() == ':') name.pop_back();
    config.volumes.push_back({name, spec.substr(equals + 1)});
  }

  // Block the stop signals before any thread starts, then wait for one.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  std::string error;
  auto amiga = PtyAmiga::Start(config, &error);
  if (!amiga) {
    std::cerr << "mivo-amiga-sim: cannot start: " << error << "\n";
    return 1;
  }
  if (!pathFile.empty()) {
    // Written whole under another name first, so a reader never sees half a path.
    const std::string partial = pathFile + ".partial";
    std::ofstream(partial) << amiga->DevicePath() << "\n";
    std::rename(partial.c_str(), pathFile.c_str());
  }
  std::cout << amiga->DevicePath() << std::endl;
  int signal = 0;
  sigwait(&stopSignals, &signal);
  amiga->Stop();
  return 0;
}
