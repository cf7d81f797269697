// mivo-soak: many transfers of every kind through the emulated cable with
// faults, each judged as a user would: complete and byte-identical, or a
// failure with a non-zero exit and the user's old file untouched; never a
// hang, never a crash. What the byte sum cannot see is counted by kind.
#include <CLI/CLI.hpp>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "link/block_engine.h"
#include "sim/pty_amiga.h"
#include "sim/transfer_handlers.h"
#include "testbed/cable/emulated_cable.h"
#include "testbed/support/bench_files.h"
#include "testbed/support/child_process.h"

namespace mivo::bench {
namespace {

namespace fs = std::filesystem;

enum class Kind { kGet, kPut, kListing, kRom, kReadDisk, kWriteDisk };
const char* Name(Kind kind) {
  switch (kind) {
    case Kind::kGet:
      return "get";
    case Kind::kPut:
      return "put";
    case Kind::kListing:
      return "ls";
    case Kind::kRom:
      return "rom";
    case Kind::kReadDisk:
      return "read-disk";
    case Kind::kWriteDisk:
      return "write-disk";
  }
  return "?";
}
bool ToPc(Kind kind) { return kind != Kind::kPut && kind != Kind::kWriteDisk; }
bool Big(Kind kind) {
  return kind == Kind::kRom || kind == Kind::kReadDisk || kind == Kind::kWriteDisk;
}

// Ten transfers in a round: files both ways most, each of the others once.
constexpr Kind kRound[] = {Kind::kGet,     Kind::kPut, Kind::kGet,      Kind::kPut,
                           Kind::kListing, Kind::kRom, Kind::kReadDisk, Kind::kWriteDisk,
                           Kind::kGet,     Kind::kPut};

struct Options {
  uint32_t transfers = 1000;
  uint32_t workers = 6;
  uint64_t seed = 1;
  uint32_t fileBytes = 20000;
  uint32_t smallBaud = 115200;
  uint32_t bigBaud = 921600;
  uint32_t waitMs = 100;
  std::vector<double> smallRates{1e-4, 2e-4, 5e-4};
  std::vector<double> bigRates{1e-5, 3e-5};
  std::string mivo = MIVO_BINARY;
  int timeoutMs = 240000;
};

// Faults per byte at a total rate `r`, both ways: a third each of flips,
// losses and noise bytes, and bursts of each at a tenth of that.
FaultRates Rates(double r) {
  FaultRates rates;
  rates.flip = rates.lose = rates.noise = r / 3;
  rates.flipBurst = rates.loseBurst = rates.noiseBurst = r / 30;
  rates.burstLength = 8;
  return rates;
}

// How a transfer ended, as the user sees it.
enum class Verdict {
  kComplete,          // exit 0, the bytes identical
  kFailedCleanly,     // non-zero exit, a failure shown, the old file as it was
  kHang,              // still running at the time limit
  kCrash,             // ended by a signal
  kOldFileDamaged,    // non-zero exit, but the user's old file changed
  kSilentFailure,     // non-zero exit without a failure row or message
  kCorruptCancelled,  // exit 0, bytes differ, every differing block keeps its byte sum
  kCorruptLastBlock,  // exit 0, only the last, padded block differs
  kCorruptTraced,     // exit 0, bytes differ in a way the checks should have seen
  kWrongLength,       // exit 0, the file is longer or shorter
  kListingDamaged,    // exit 0, the listing text differs (listings carry no checksum)
};
const char* Describe(Verdict v) {
  switch (v) {
    case Verdict::kComplete:
      return "complete, byte-identical";
    case Verdict::kFailedCleanly:
      return "failed with a non-zero exit and a message, old file untouched";
    case Verdict::kHang:
      return "hang (killed at the time limit)";
    case Verdict::kCrash:
      return "crash (ended by a signal)";
    case Verdict::kOldFileDamaged:
      return "failed, but the old file was changed";
    case Verdict::kSilentFailure:
      return "failed without saying so";
    case Verdict::kCorruptCancelled:
      return "accepted wrongly: damaged blocks keep their byte sum (flips that cancel)";
    case Verdict::kCorruptLastBlock:
      return "accepted wrongly: only the padded last block differs";
    case Verdict::kCorruptTraced:
      return "accepted wrongly: a fault the checks should see";
    case Verdict::kWrongLength:
      return "accepted wrongly: wrong length";
    case Verdict::kListingDamaged:
      return "listing shown with damaged text (no checksum)";
  }
  return "?";
}
// Outcomes that are faults of mivo and fail the soak.
bool Fails(Verdict v, Kind kind) {
  switch (v) {
    case Verdict::kHang:
    case Verdict::kCrash:
    case Verdict::kOldFileDamaged:
    case Verdict::kSilentFailure:
    case Verdict::kWrongLength:
      return true;
    case Verdict::kCorruptTraced:
      // A send is judged by the Amiga's check, which the PC cannot make for it.
      return ToPc(kind);
    default:
      return false;
  }
}

// Compares what arrived with what was sent, block by block.
Verdict JudgeBytes(const std::vector<uint8_t>& sent, const std::vector<uint8_t>& got) {
  if (got == sent) return Verdict::kComplete;
  if (got.size() != sent.size()) return Verdict::kWrongLength;
  constexpr size_t kBlock = 1024;
  bool onlyLast = true;
  bool allSumsKept = true;
  for (size_t at = 0; at < sent.size(); at += kBlock) {
    const size_t n = std::min(kBlock, sent.size() - at);
    if (std::equal(sent.begin() + at, sent.begin() + at + n, got.begin() + at)) continue;
    const bool last = at + n == sent.size() && n < kBlock;
    if (!last) onlyLast = false;
    if (ByteSum(sent.data() + at, n) != ByteSum(got.data() + at, n)) allSumsKept = false;
  }
  if (allSumsKept) return Verdict::kCorruptCancelled;
  if (onlyLast) return Verdict::kCorruptLastBlock;
  return Verdict::kCorruptTraced;
}

struct Result {
  Kind kind;
  Verdict verdict;
  int exitCode;
  FaultCounts towardPc, towardAmiga;
  double seconds;
};

struct Totals {
  std::mutex mutex;
  std::map<Kind, std::map<Verdict, uint32_t>> verdicts;
  std::map<int, uint32_t> exitCodes;
  FaultCounts towardPc, towardAmiga;
  uint32_t withFaults = 0;
  uint32_t done = 0;
  std::vector<std::string> notes;  // transfers that fail the soak

  void Add(const Result& r, uint32_t index, uint64_t seed) {
    std::lock_guard lock(mutex);
    ++verdicts[r.kind][r.verdict];
    ++exitCodes[r.exitCode];
    auto add = [](FaultCounts& to, const FaultCounts& c) {
      to.bytes += c.bytes, to.flipped += c.flipped, to.lost += c.lost;
      to.inserted += c.inserted, to.bursts += c.bursts;
    };
    add(towardPc, r.towardPc);
    add(towardAmiga, r.towardAmiga);
    if (r.towardPc.Faults() + r.towardAmiga.Faults() > 0) ++withFaults;
    ++done;
    if (Fails(r.verdict, r.kind)) {
      notes.push_back("transfer " + std::to_string(index) + " (" + Name(r.kind) + ", seed " +
                      std::to_string(seed) + "): " + Describe(r.verdict));
    }
  }
};

// The listing of DH0: as mivo shows it, with nothing in the way.
std::string ExpectedListing(const Options& o, const sim::SimConfig& config) {
  auto amiga = sim::PtyAmiga::Start(config);
  if (!amiga) return {};
  ChildSpec spec;
  spec.argv = {o.mivo, "--port", amiga->DevicePath(), "ls", "DH0:"};
  spec.captureOut = true;
  return RunChild(spec).out;
}

Result RunOne(const Options& o, uint32_t index, uint64_t seed) {
  const Kind kind = kRound[index % std::size(kRound)];
  ScratchFolder dir;
  fs::create_directories(dir.File("dh0/Work"));
  const auto data = Pattern(
      Big(kind) ? (kind == Kind::kRom ? sim::kSimRomBytes : sim::kSimAdfBytes) : o.fileBytes,
      static_cast<uint32_t>(seed));
  const auto old = Pattern(1000, static_cast<uint32_t>(seed) + 7);
  sim::SimConfig config;
  config.volumes.push_back({"DH0", dir.File("dh0")});
  config.adfImage = dir.File("df0.adf");
  WriteBytes(config.adfImage, kind == Kind::kReadDisk ? data : Pattern(sim::kSimAdfBytes, 3));
  const auto adfBefore = ReadBytes(config.adfImage);
  WriteBytes(dir.File("dh0/source"), kind == Kind::kGet ? data : old);
  WriteBytes(dir.File("local"), data);
  const std::string target = dir.File("target");
  WriteBytes(target, old);  // the user's old file, which a failed receive must leave alone
  std::vector<uint8_t> expected = kind == Kind::kRom ? sim::GeneratedRomImage() : data;

  Result result{kind, Verdict::kFailedCleanly, -1, {}, {}, 0};
  std::string listing;
  if (kind == Kind::kListing) listing = ExpectedListing(o, config);

  std::string error;
  auto amiga = sim::PtyAmiga::Start(config, &error);
  if (!amiga) {
    result.verdict = Verdict::kCrash;
    return result;
  }
  const std::vector<double>& rates = Big(kind) ? o.bigRates : o.smallRates;
  CableConfig cableConfig;
  cableConfig.baud = Big(kind) ? o.bigBaud : o.smallBaud;
  cableConfig.towardA = cableConfig.towardB =
      Rates(rates[(index / std::size(kRound)) % rates.size()]);
  cableConfig.seed = seed;
  cableConfig.peerDevice = amiga->DevicePath();
  auto cable = EmulatedCable::Start(cableConfig, &error);
  if (!cable) {
    result.verdict = Verdict::kCrash;
    return result;
  }

  ChildSpec spec;
  spec.argv = {o.mivo, "--port", cable->DeviceA(), "--wait-ms", std::to_string(o.waitMs)};
  switch (kind) {
    case Kind::kGet:
      spec.argv.insert(spec.argv.end(), {"get", "DH0:source", target});
      break;
    case Kind::kPut:
      spec.argv.insert(spec.argv.end(), {"put", dir.File("local"), "DH0:Work/dest"});
      break;
    case Kind::kListing:
      spec.argv.insert(spec.argv.end(), {"ls", "DH0:"});
      break;
    case Kind::kRom:
      spec.argv.insert(spec.argv.end(), {"rom", target});
      break;
    case Kind::kReadDisk:
      spec.argv.insert(spec.argv.end(), {"read-disk", target});
      break;
    case Kind::kWriteDisk:
      spec.argv.insert(spec.argv.end(), {"write-disk", "--yes", dir.File("local")});
      break;
  }
  spec.captureOut = true;
  spec.errFile = dir.File("stderr");
  spec.timeoutMs = o.timeoutMs;
  const ChildRun run = RunChild(spec);
  cable->Stop();
  amiga->Stop();
  result.exitCode = run.exitCode;
  result.seconds = run.wallSeconds;
  result.towardPc = cable->Counts(Toward::kA);
  result.towardAmiga = cable->Counts(Toward::kB);

  if (run.timedOut) {
    result.verdict = Verdict::kHang;
  } else if (run.signal != 0) {
    result.verdict = Verdict::kCrash;
  } else if (run.exitCode != 0) {
    // A failure shows a FAILED or ABORT row, or says why (not connected, refused).
    const bool said = run.out.find("FAILED") != std::string::npos ||
                      run.out.find("ABORT") != std::string::npos ||
                      run.err.find("mivo: ") != std::string::npos;
    if (ToPc(kind) && kind != Kind::kListing && ReadBytes(target) != old) {
      result.verdict = Verdict::kOldFileDamaged;
    } else if (kind == Kind::kWriteDisk && ReadBytes(config.adfImage) != adfBefore &&
               ReadBytes(config.adfImage) != data) {
      result.verdict = Verdict::kOldFileDamaged;
    } else {
      result.verdict = said ? Verdict::kFailedCleanly : Verdict::kSilentFailure;
    }
  } else {
    switch (kind) {
      case Kind::kListing:
        result.verdict = run.out == listing ? Verdict::kComplete : Verdict::kListingDamaged;
        break;
      case Kind::kPut:
        result.verdict = JudgeBytes(expected, ReadBytes(dir.File("dh0/Work/dest")));
        break;
      case Kind::kWriteDisk:
        result.verdict = JudgeBytes(expected, ReadBytes(config.adfImage));
        break;
      default:
        result.verdict = JudgeBytes(expected, ReadBytes(target));
        break;
    }
  }
  return result;
}

std::string Rate(double r) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0e", r);
  return text;
}

void Report(const Options& o, Totals& t, double seconds, std::ostream& out) {
  out << "Machine: " << MachineLine() << "\n"
      << t.done << " transfers in " << static_cast<long>(seconds) << " s, " << o.workers
      << " at a time, seeds from " << o.seed << "; " << t.withFaults
      << " of them met at least one fault.\n"
      << "Files " << o.fileBytes << " bytes at " << o.smallBaud << " baud, faults per byte ";
  for (double r : o.smallRates) out << Rate(r) << " ";
  out << "; ROM and floppies at " << o.bigBaud << " baud, faults per byte ";
  for (double r : o.bigRates) out << Rate(r) << " ";
  out << "(both ways; a third each flips, losses, noise bytes, and bursts of 2 to 8 of each "
         "at a tenth of that); mivo --wait-ms "
      << o.waitMs << ".\n\n| outcome |";
  for (Kind k :
       {Kind::kGet, Kind::kPut, Kind::kListing, Kind::kRom, Kind::kReadDisk, Kind::kWriteDisk})
    out << " " << Name(k) << " |";
  out << "\n|---|---|---|---|---|---|---|\n";
  for (int v = 0; v <= static_cast<int>(Verdict::kListingDamaged); ++v) {
    out << "| " << Describe(static_cast<Verdict>(v)) << " |";
    for (Kind k :
         {Kind::kGet, Kind::kPut, Kind::kListing, Kind::kRom, Kind::kReadDisk, Kind::kWriteDisk})
      out << " " << t.verdicts[k][static_cast<Verdict>(v)] << " |";
    out << "\n";
  }
  auto faults = [&](const char* way, const FaultCounts& c) {
    out << "| " << way << " | " << c.bytes << " | " << c.flipped << " | " << c.lost << " | "
        << c.inserted << " | " << c.bursts << " |\n";
  };
  out << "\n| faults | bytes carried | bits flipped | bytes lost | noise bytes | bursts |\n"
      << "|---|---|---|---|---|---|\n";
  faults("toward the PC", t.towardPc);
  faults("toward the Amiga", t.towardAmiga);
  out << "\nExit codes:";
  for (const auto& [code, n] : t.exitCodes) out << " " << code << ": " << n << ";";
  out << "\n";
  for (const auto& note : t.notes) out << "FAULT: " << note << "\n";
}

}  // namespace
}  // namespace mivo::bench

int main(int argc, char** argv) {
  using namespace mivo::bench;
  CLI::App app{
      "mivo-soak: transfers of every kind (get, put, ls, rom, read-disk, write-disk) through\n"
      "an emulated cable with faults. Each must end complete and byte-identical, or with a\n"
      "non-zero exit and the user's old file untouched; none may hang or crash. Exits 1 if\n"
      "one does not, or if a received file with a fault the checks can see was accepted."};
  Options o;
  bool shortForm = false;
  app.add_flag("--short", shortForm, "the short form run in CI: 20 transfers, 2 at a time");
  app.add_option("--transfers", o.transfers, "how many (default 1000)");
  app.add_option("--workers", o.workers, "how many at a time (default 6)");
  app.add_option("--seed", o.seed, "seed of the first transfer (default 1)");
  app.add_option("--mivo", o.mivo, "the mivo program (default: the one built beside)");
  CLI11_PARSE(app, argc, argv);
  if (shortForm) {
    o.transfers = 20;
    o.workers = 2;
  }
  Totals totals;
  std::atomic<uint32_t> next{0};
  const double start = MonotonicSeconds();
  std::vector<std::thread> workers;
  for (uint32_t w = 0; w < std::max(1u, o.workers); ++w) {
    workers.emplace_back([&] {
      for (uint32_t i; (i = next++) < o.transfers;) {
        const uint64_t seed = o.seed + i;
        totals.Add(RunOne(o, i, seed), i, seed);
      }
    });
  }
  for (auto& w : workers) w.join();
  Report(o, totals, MonotonicSeconds() - start, std::cout);
  return totals.notes.empty() ? 0 : 1;
}
