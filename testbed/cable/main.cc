// mivo-line: an emulated null-modem cable between two pseudo-terminals, for
// trying mivo at a real line's speed and with a noisy line.
#include <signal.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "testbed/cable/emulated_cable.h"

namespace {

// An empty `file` means the option was not given: nothing is written.
void WritePathFile(const std::string& file, const std::string& path) {
  if (file.empty()) return;
  // Written whole under another name first, so a reader never sees half a path.
  const std::string partial = file + ".partial";
  // The unnamed stream closes at the end of this statement, so the path is flushed before the
  // rename.
  std::ofstream(partial) << path << "\n";
  std::rename(partial.c_str(), file.c_str());
}

void PrintCounts(const char* way, const mivo::bench::FaultCounts& c) {
  std::cerr << way << ": " << c.bytes << " bytes, " << c.flipped << " flipped, " << c.lost
            << " lost, " << c.inserted << " inserted, " << c.bursts << " bursts\n";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace mivo::bench;
  CLI::App app{
      "mivo-line: an emulated null-modem cable between two pseudo-terminals.\n"
      "Prints the device of end A (the PC's: mivo --port A) and of end B (the Amiga's),\n"
      "then carries bytes both ways until interrupted, at the byte rate of a baud rate\n"
      "(10 bits a byte), with an optional latency and faults. The same seed puts the\n"
      "faults on the same bytes. On exit it prints what it did to the bytes."};
  CableConfig config;
  FaultRates rates;
  std::string toward = "both";
  std::string pathFileA, pathFileB;
  // At 115200 a byte takes 10,000,000,000 / 115200 = 86805 ns; with --follow this value no longer
  // sets the pace.
  app.add_option("--baud", config.baud,
                 "pace at this rate whatever the ends are set to (default 115200; 0: as fast as "
                 "the bytes come)")
      ->type_name("RATE");
  app.add_flag("--follow", config.followRate, "pace at the rate end A is set to instead");
  app.add_option("--latency-ms", config.latencyMs, "delay every byte this long, each way")
      ->type_name("MS");
  // Each direction has its own generator, seeded from this number, so traffic one way does not
  // shift the faults of the other.
  app.add_option("--seed", config.seed, "seed of the faults (default 1)");
  // The six chances share one draw, bursts first, so their sum should stay within 1: flip 0.6 with
  // lose 0.6 would lose only 0.4 of the bytes and never reach noise.
  app.add_option("--flip", rates.flip, "chance per byte that one of its bits flips")
      ->type_name("P");
  app.add_option("--lose", rates.lose, "chance per byte that it is lost")->type_name("P");
  app.add_option("--noise", rates.noise, "chance per byte that a noise byte comes before it")
      ->type_name("P");
  app.add_option("--flip-burst", rates.flipBurst, "chance per byte that a burst of flips starts")
      ->type_name("P");
  app.add_option("--lose-burst", rates.loseBurst, "chance per byte that a burst of losses starts")
      ->type_name("P");
  app.add_option("--noise-burst", rates.noiseBurst,
                 "chance per byte that a burst of noise bytes comes before it")
      ->type_name("P");
  app.add_option("--burst-length", rates.burstLength, "a burst is 2 to N bytes (default 8)")
      ->type_name("N")
      ->check(CLI::Range(2u, 4096u));
  app.add_option("--faults-toward", toward, "which way the faults fall: pc, amiga or both")
      ->check(CLI::IsMember({"pc", "amiga", "both"}));
  app.add_option("--peer", config.peerDevice,
                 "end B is this device (mivo-amiga-sim's) instead of a new pseudo-terminal")
      ->type_name("DEVICE");
  app.add_option("--path-file-a", pathFileA, "also write end A's device into this file");
  app.add_option("--path-file-b", pathFileB, "also write end B's device into this file");
  CLI11_PARSE(app, argc, argv);
  // "pc" fills only `towardA` and "amiga" only `towardB`; the direction left out keeps its zero
  // rates and carries bytes unharmed.
  if (toward != "amiga") config.towardA = rates;
  if (toward != "pc") config.towardB = rates;

  // Blocked before the cable starts, because its worker thread inherits this mask; otherwise a
  // signal could land there and end the process before the counts are printed.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  std::string error;
  auto cable = EmulatedCable::Start(config, &error);
  if (!cable) {
    std::cerr << "mivo-line: cannot start: " << error << "\n";
    return 1;
  }
  // With a peer device the cable makes no pseudo-terminal for end B, so DeviceB() would be empty.
  const std::string deviceB = config.peerDevice.empty() ? cable->DeviceB() : config.peerDevice;
  WritePathFile(pathFileA, cable->DeviceA());
  WritePathFile(pathFileB, deviceB);
  // The flush matters: a script reading this through a pipe needs the devices now, while main
  // sleeps in sigwait.
  std::cout << "A " << cable->DeviceA() << "\nB " << deviceB << std::endl;
  std::cerr << "faults toward A: " << DescribeRates(config.towardA)
            << "\nfaults toward B: " << DescribeRates(config.towardB) << "\n";
  int signal = 0;
  // A signal that arrived during start-up is still pending and is taken here at once.
  sigwait(&stopSignals, &signal);
  // Joins the worker first, so the counts are final; they include bytes taken in but still
  // undelivered.
  cable->Stop();
  PrintCounts("toward A", cable->Counts(Toward::kA));
  PrintCounts("toward B", cable->Counts(Toward::kB));
  return 0;
}
