// mivo-listing-bench: how long the listings take through the emulated cable
// against the simulated Amiga, for the mivo built beside it and, when given,
// another mivo (an earlier build) on the same folders and the same line.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "sim/pty_amiga.h"
#include "sim/transfer_handlers.h"
#include "testbed/cable/emulated_cable.h"
#include "testbed/support/bench_files.h"
#include "testbed/support/child_process.h"

namespace mivo::bench {
namespace {

namespace fs = std::filesystem;

struct Options {
  std::vector<uint32_t> bauds{9600, 115200};
  int repeat = 3;
  std::string mivo = MIVO_BINARY;
  std::string before;  // empty: the mivo above alone
  std::string waitMs;  // empty: mivo's default
};

// `name` labels the table row; `command` is what follows the port and wait options on mivo's
// command line.
struct Case {
  std::string name;
  std::vector<std::string> command;
};

// What a listing took: the medians of the runs, and the rows it printed.
struct Measure {
  // Set only after every run has succeeded. Until then `why` tells what went wrong, and `rows` may
  // still hold the output of an earlier run.
  bool ok = false;
  double wall = 0;
  double cpu = 0;
  std::string rows;
  std::string why;
};

// The folders listed: a short one and one of 63 entries (60 files, 3 folders).
void MakeTree(const ScratchFolder& dir) {
  fs::create_directories(dir.File("dh0/S"));
  WriteBytes(dir.File("dh0/S/Startup-Sequence"), Pattern(300, 1));
  WriteBytes(dir.File("dh0/S/User-Startup"), Pattern(120, 2));
  for (int i = 1; i <= 60; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "dh0/Many/file-%02d.txt", i);
    if (i == 1) fs::create_directories(dir.File("dh0/Many"));
    WriteBytes(dir.File(name), Pattern(10, static_cast<uint32_t>(i)));
  }
  for (const char* folder : {"Alpha", "Beta", "Gamma"}) {
    fs::create_directories(dir.File(std::string("dh0/Many/") + folder));
  }
  fs::create_directories(dir.File("ram"));
  WriteBytes(dir.File("df0.adf"), std::vector<uint8_t>(sim::kSimAdfBytes));
}

// Takes a copy because it sorts. An even count gives the upper of the two middle values, so {1, 2,
// 3, 4} yields 3. The list must not be empty, which the positive --repeat ensures.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs one listing `repeat` times as a child process and gives up at the first run that fails or
// prints something else. The wall and processor medians are taken separately, so they may come
// from different runs.
Measure RunListing(const Options& o, const std::string& mivo, const std::string& device,
                   const Case& c) {
  Measure m;
  std::vector<double> walls;
  std::vector<double> cpus;
  for (int i = 0; i < o.repeat; ++i) {
    ChildSpec spec;
    spec.argv = {mivo, "--port", device};
    // The option is left out when unset, so that mivo applies its own default.
    if (!o.waitMs.empty()) spec.argv.insert(spec.argv.end(), {"--wait-ms", o.waitMs});
    spec.argv.insert(spec.argv.end(), c.command.begin(), c.command.end());
    spec.captureOut = true;
    spec.timeoutMs = 120000;
    const ChildRun run = RunChild(spec);
    if (run.exitCode != 0) {
      m.why = "exit " + std::to_string(run.exitCode);
      return m;
    }
    // The first run has nothing to be compared with. Each later one must match the run before it,
    // so all runs behind a median printed the same rows.
    if (i > 0 && run.out != m.rows) {
      m.why = "the rows changed between runs";
      return m;
    }
    m.rows = run.out;
    walls.push_back(run.wallSeconds);
    cpus.push_back(run.cpuSeconds);
  }
  m.ok = true;
  m.wall = Median(walls);
  m.cpu = Median(cpus);
  return m;
}

std::string Fixed(double value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

// Counts line ends, so a last line without a newline is not counted.
size_t Rows(const std::string& out) {
  return static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
}

}  // namespace
}  // namespace mivo::bench

// Builds the folders once, then starts a new simulated Amiga and cable for each rate and prints
// one table row per listing. A simulator or cable that does not start ends the program with 1 at
// once; a failed listing is shown in its cell, the others still run, and the exit code becomes 1
// at the end.
int main(int argc, char** argv) {
  using namespace mivo::bench;
  CLI::App app{
      "mivo-listing-bench: mivo volumes and mivo ls of a short folder and of one of 63\n"
      "entries, through the emulated cable against the simulated Amiga. Prints a table of\n"
      "the median wall time and the PC side's processor time of each, for the mivo built\n"
      "beside it and, with --before, for another mivo on the same line."};
  Options o;
  app.add_option("--baud", o.bauds, "the cable's rates (default 9600,115200)")->delimiter(',');
  app.add_option("--repeat", o.repeat, "runs of each listing; the median is shown (default 3)")
      ->check(CLI::PositiveNumber);
  app.add_option("--mivo", o.mivo, "the mivo to measure (default: the one built beside)");
  app.add_option("--before", o.before, "a second mivo to measure beside it, e.g. an earlier build");
  app.add_option("--wait-ms", o.waitMs, "the listings' wait time (default: mivo's own, 800 ms)");
  CLI11_PARSE(app, argc, argv);

  const std::vector<Case> cases = {{"volumes", {"volumes"}},
                                   {"ls, short folder", {"ls", "DH0:S"}},
                                   {"ls, 63 entries", {"ls", "DH0:Many"}}};
  // Declared ahead of the loop so that the folders outlive each simulated Amiga that serves them.
  ScratchFolder dir;
  MakeTree(dir);
  mivo::sim::SimConfig config;
  config.volumes = {{"DH0", dir.File("dh0")}, {"RAM", dir.File("ram")}};
  config.adfImage = dir.File("df0.adf");

  const bool pair = !o.before.empty();
  std::cout << "Machine: " << MachineLine() << "\n"
            << "Wait time: " << (o.waitMs.empty() ? std::string("800") : o.waitMs) << " ms, "
            << "median of " << o.repeat << " runs\n\n";
  if (pair) {
    std::cout
        << "| listing | rows | baud | before s | after s | before PC CPU s | after PC CPU s |\n"
        << "|---|---|---|---|---|---|---|\n";
  } else {
    std::cout << "| listing | rows | baud | s | PC CPU s |\n|---|---|---|---|---|\n";
  }
  bool allOk = true;
  for (const uint32_t baud : o.bauds) {
    std::string error;
    auto amiga = mivo::sim::PtyAmiga::Start(config, &error);
    if (!amiga) {
      std::cerr << "mivo-listing-bench: " << error << "\n";
      return 1;
    }
    CableConfig cableConfig;
    cableConfig.baud = baud;
    cableConfig.peerDevice = amiga->DevicePath();
    // The cable is attached to the Amiga's device. Being declared later it is destroyed first,
    // while that device's owner still exists.
    auto cable = EmulatedCable::Start(cableConfig, &error);
    if (!cable) {
      std::cerr << "mivo-listing-bench: " << error << "\n";
      return 1;
    }
    for (const Case& c : cases) {
      // Both programs run the same case over the same cable, so only the program differs. This one
      // runs first, although the table shows its figures second.
      const Measure after = RunListing(o, o.mivo, cable->DeviceA(), c);
      Measure before;
      if (pair) {
        before = RunListing(o, o.before, cable->DeviceA(), c);
        // Times are comparable only if both did the same work, so different rows fail the whole
        // run. A listing that failed has no full result to compare and is counted below.
        if (before.ok && after.ok && before.rows != after.rows) {
          std::cerr << "mivo-listing-bench: " << c.name << " at " << baud
                    << ": the two give different rows\n";
          allOk = false;
        }
      }
      // Without --before, `before` stays at its default with ok false, so it counts only when a
      // pair is measured.
      allOk = allOk && after.ok && (!pair || before.ok);
      const auto cell = [](const Measure& m, bool cpu) {
        if (!m.ok) return "failed: " + m.why;
        return cpu ? Fixed(m.cpu, 3) : Fixed(m.wall, 2);
      };
      // When the newer program failed, the row count comes from the other one; with no output from
      // that either, it is 0.
      std::cout << "| " << c.name << " | " << Rows(after.ok ? after.rows : before.rows) << " | "
                << baud << " | ";
      if (pair) {
        // endl flushes, so each row appears as soon as its measurement is done, which matters at
        // slow rates.
        std::cout << cell(before, false) << " | " << cell(after, false) << " | "
                  << cell(before, true) << " | " << cell(after, true) << " |" << std::endl;
      } else {
        std::cout << cell(after, false) << " | " << cell(after, true) << " |" << std::endl;
      }
    }
  }
  return allOk ? 0 : 1;
}
