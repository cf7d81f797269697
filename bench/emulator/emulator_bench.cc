// mivo-emulator-bench: mivo against the real companion on AROS in FS-UAE,
// through the emulated cable at a real line's pace. The emulator's own serial
// port is faster than the rate its Amiga sets (and unpaced on its host side),
// so the cable, which follows the rate mivo sets, is the line here; the
// figure is the payload's share of the line's byte rate (baud / 10).
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <thread>

#include "testbed/cable/emulated_cable.h"
#include "testbed/support/aros_machine.h"
#include "testbed/support/bench_files.h"
#include "testbed/support/child_process.h"

namespace mivo::bench {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRomBytes = 524288;
constexpr uint32_t kAdfBytes = 901120;

struct Options {
  std::vector<uint32_t> bauds{9600, 31200};
  std::vector<std::string> only{"get", "put", "rom"};
  // The ROM dump is 524,288 bytes: 9 minutes at 9,600, under 3 at 31,200.
  std::vector<uint32_t> romBauds{31200};
  double lineSeconds = 20;
  std::string mivo = MIVO_BINARY;
  std::string companion = MIVO_COMPANION_FILE;
};

struct Measure {
  bool ok = false;
  double wall = 0;
  double cpu = 0;
  uint32_t cableBaud = 0;
  std::string why;
};

bool Wanted(const Options& o, const std::string& name) {
  return std::find(o.only.begin(), o.only.end(), name) != o.only.end();
}

// The get and put files: about `lineSeconds` on the line, in whole KiB.
uint32_t FileBytes(const Options& o, uint32_t baud) {
  const double bytes = baud / 10.0 * o.lineSeconds;
  return std::max<uint32_t>(1, static_cast<uint32_t>((bytes + 1023) / 1024)) * 1024;
}

// One Amiga for every transfer at one rate: the companion starts at that
// rate, and mivo uses it on end A of a cable that follows it.
class Bench {
 public:
  Bench(const Options& o, uint32_t baud) : o_(o), baud_(baud), machine_{dir_.path()} {}
  ~Bench() {
    if (emulator_) emulator_->Terminate();
  }

  // Gives what failed, or "".
  std::string Boot() {
    std::string error = PrepareAros(machine_, o_.companion, baud_);
    if (!error.empty()) return error;
    WriteBytes(machine_.Adf(), std::vector<uint8_t>(kAdfBytes));
    CableConfig config;
    config.baud = 0;
    config.followRate = true;
    cable_ = EmulatedCable::Start(config, &error);
    if (!cable_) return "the cable: " + error;
    WriteArosConfig(machine_, cable_->DeviceB());
    ChildSpec emulator;
    emulator.argv = ArosCommand(machine_);
    emulator.errFile = dir_.File("fs-uae.err");
    emulator.timeoutMs = 6 * 3600 * 1000;
    emulator_ = std::make_unique<Child>(emulator);
    if (!emulator_->started()) return "fs-uae did not start";
    // AROS writes its boot log to the line first: the probe finds the
    // companion once that has crossed the cable.
    const double deadline = MonotonicSeconds() + 120;
    std::string why = "no answer";
    while (MonotonicSeconds() < deadline) {
      const ChildRun probe = RunMivo({"probe"}, 15000);
      if (probe.exitCode == 0) return "";
      why = probe.err;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return "the companion did not answer the probe within 120 s: " + why;
  }

  Measure Get(uint32_t bytes) {
    const auto payload = Pattern(bytes, baud_ + 1);
    WriteBytes(machine_.Dh0() + "/Work/file", payload);
    const std::string local = dir_.File("got");
    return Check(RunMivo({"get", "DH0:Work/file", local}), local, payload);
  }

  Measure Put(uint32_t bytes) {
    const auto payload = Pattern(bytes, baud_ + 2);
    const std::string local = dir_.File("sent");
    WriteBytes(local, payload);
    return Check(RunMivo({"put", local, "DH0:Work/sent"}), machine_.Dh0() + "/Work/sent", payload);
  }

  Measure Rom() {
    const std::string local = dir_.File("dump.rom");
    return Check(RunMivo({"rom", local}), local, ReadBytes(machine_.Rom()));
  }

 private:
  // Also notes the rate the cable paced at for most of the run (mivo puts
  // the port's old rate back when it closes it).
  ChildRun RunMivo(std::vector<std::string> args, int timeoutMs = 3600 * 1000) {
    std::vector<std::string> argv = {o_.mivo, "--port", cable_->DeviceA(), "--baud",
                                     std::to_string(baud_)};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildSpec spec;
    spec.argv = argv;
    spec.errFile = dir_.File("mivo.err");
    spec.timeoutMs = timeoutMs;
    std::map<uint32_t, int> seen;
    std::atomic<bool> done{false};
    std::thread sampler([&] {
      while (!done) {
        ++seen[cable_->PacingRate()];
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    const ChildRun run = RunChild(spec);
    done = true;
    sampler.join();
    pacedAt_ = std::max_element(seen.begin(), seen.end(), [](const auto& a, const auto& b) {
                 return a.second < b.second;
               })->first;
    return run;
  }

  Measure Check(const ChildRun& run, const std::string& result,
                const std::vector<uint8_t>& payload) {
    Measure m{run.exitCode == 0, run.wallSeconds, run.cpuSeconds, pacedAt_, ""};
    if (!m.ok) m.why = fmt::format("mivo exit {}: {}", run.exitCode, run.err);
    if (m.ok && ReadBytes(result) != payload) {
      m.ok = false;
      m.why = "bytes differ";
    }
    return m;
  }

  const Options& o_;
  uint32_t baud_;
  ScratchFolder dir_;
  ArosMachine machine_;
  std::unique_ptr<EmulatedCable> cable_;
  std::unique_ptr<Child> emulator_;
  uint32_t pacedAt_ = 0;
};

std::string Row(const std::string& name, uint32_t baud, uint32_t bytes, const Measure& m) {
  if (!m.ok) return fmt::format("| {} | {} | {} | failed: {} | | | | |", name, baud, bytes, m.why);
  const double rate = bytes / m.wall;
  return fmt::format("| {} | {} | {} | {:.2f} | {:.3f} ({:.2f}%) | {:.0f} B/s | {:.3f} | {} |",
                     name, baud, bytes, m.wall, m.cpu, 100 * m.cpu / m.wall, rate,
                     rate / (baud / 10.0), m.cableBaud);
}

std::string EmulatorVersion() {
  ChildSpec spec;
  spec.argv = {FindInPath("fs-uae"), "--version"};
  spec.captureOut = true;
  spec.timeoutMs = 10000;
  std::string out = RunChild(spec).out;
  out.erase(std::remove(out.begin(), out.end(), '\n'), out.end());
  return out.empty() ? "of unknown version" : out;
}

}  // namespace
}  // namespace mivo::bench

int main(int argc, char** argv) {
  using namespace mivo::bench;
  CLI::App app{
      "mivo-emulator-bench: mivo against the real companion on AROS in FS-UAE, through the\n"
      "emulated cable paced at the rate mivo sets. Prints a table: wall time, mivo's processor\n"
      "time, the payload rate and its share of the line's byte rate (baud / 10)."};
  Options o;
  app.add_option("--baud", o.bauds, "rates to measure at (default 9600,31200)")->delimiter(',');
  app.add_option("--only", o.only, "transfers: get, put, rom (default all)")->delimiter(',');
  app.add_option("--rom-baud", o.romBauds,
                 "rates at which the ROM dump runs, of those measured (default 31200)")
      ->delimiter(',');
  app.add_option("--line-seconds", o.lineSeconds,
                 "size of the get and put files: this long on the line (default 20)")
      ->check(CLI::Range(0.1, 3600.0));
  app.add_option("--mivo", o.mivo, "the mivo program to measure (default: the one built beside)");
  CLI11_PARSE(app, argc, argv);

  const std::string missing = ArosMissing(o.companion);
  if (!missing.empty()) {
    std::cout << "mivo-emulator-bench: skipped: " << missing << "\n";
    return 0;
  }
  std::error_code error;
  std::cout << "Machine: " << MachineLine() << "\n"
            << "Amiga: FS-UAE " << EmulatorVersion() << " on its AROS ROM, the companion ("
            << std::filesystem::file_size(o.companion, error) << " bytes) from "
            << "S/Startup-Sequence at the rate measured\n"
            << "Cable: mivo-line's, following the rate mivo sets\n\n"
            << "| transfer | baud | bytes | mivo s | mivo PC CPU s | rate | line fraction |"
            << " cable baud |\n"
            << "|---|---|---|---|---|---|---|---|\n";
  bool allOk = true;
  for (const uint32_t baud : o.bauds) {
    Bench bench(o, baud);
    const std::string why = bench.Boot();
    if (!why.empty()) {
      std::cout << fmt::format("| boot | {} | | failed: {} | | | | |", baud, why) << std::endl;
      allOk = false;
      continue;
    }
    const uint32_t fileBytes = FileBytes(o, baud);
    if (Wanted(o, "get")) {
      const Measure m = bench.Get(fileBytes);
      allOk = allOk && m.ok;
      std::cout << Row("get", baud, fileBytes, m) << std::endl;
    }
    if (Wanted(o, "put")) {
      const Measure m = bench.Put(fileBytes);
      allOk = allOk && m.ok;
      std::cout << Row("put", baud, fileBytes, m) << std::endl;
    }
    if (Wanted(o, "rom") &&
        std::find(o.romBauds.begin(), o.romBauds.end(), baud) != o.romBauds.end()) {
      const Measure m = bench.Rom();
      allOk = allOk && m.ok;
      std::cout << Row("rom", baud, kRomBytes, m) << std::endl;
    }
  }
  return allOk ? 0 : 1;
}
