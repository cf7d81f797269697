// How fast the link moves bytes, and how much processor time the PC side
// spends doing it: waiting for the Amiga must cost next to nothing.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "app/status_rows.h"
#include "browser/listing_parsers.h"
#include "link/block_engine.h"
#include "link/command_words.h"
#include "link/transfer_jobs.h"
#include "serial/posix/posix_serial_port.h"
#include "sim/pty_amiga.h"

namespace mivo {
namespace {

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// The PC side on a pseudo-terminal with the simulated Amiga behind it.
struct PtyLink {
  std::unique_ptr<sim::PtyAmiga> amiga;
  ProgramState state;
  StatusRows rows;
  std::string folder;

  explicit PtyLink(sim::SimConfig config = {}) {
    folder = std::filesystem::temp_directory_path() / "mivo-bench";
    std::filesystem::create_directories(folder);
    config.adfImage = folder + "/df0.adf";
    std::ofstream(config.adfImage).flush();  // an unformatted floppy
    amiga = sim::PtyAmiga::Start(config);
    state.portHandle = OpenPosixSerialPort(amiga->DevicePath(), nullptr);
    LoadContext(state);
    state.context.statusList = &rows;
  }
  ~PtyLink() {
    state.portHandle.reset();
    amiga.reset();
    std::filesystem::remove_all(folder);
  }
};

// Runs `job` into `target` once per iteration and reports the PC side's
// processor time over the wall time ("cpu_share": 1.0 would be a core kept busy).
void TimeTransfers(benchmark::State& bench, PtyLink& link, TransferJob job,
                   const std::string& target) {
  double cpu = 0;
  double wall = 0;
  for (auto _ : bench) {
    PrepareContext(link.state);
    link.state.context.localName = target.c_str();
    JobReport report;
    const double cpu0 = ThreadCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    RunTransferJob(job, link.state.context, report);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    cpu += ThreadCpuSeconds() - cpu0;
    if (report.outcome.end != Outcome::kComplete) bench.SkipWithError("transfer failed");
  }
  bench.counters["cpu_share"] = wall > 0 ? cpu / wall : 0;
}

// One whole floppy read per iteration.
void BM_DiskReceiveOverPty(benchmark::State& bench) {
  PtyLink link;
  TimeTransfers(bench, link, TransferJob::kDiskReceive, link.folder + "/read.adf");
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations()) * kAdfBytes);
}
BENCHMARK(BM_DiskReceiveOverPty)->Unit(benchmark::kMillisecond)->UseRealTime();

// A ROM dump from an Amiga that pauses half a second after its first block:
// the PC side must sleep through the pause, not spin ("cpu_share" near 0).
void BM_WaitingForASlowAmiga(benchmark::State& bench) {
  sim::SimConfig config;
  config.faults.stallAfterBlocks = 1;
  config.faults.stallMs = 500;
  PtyLink link(config);
  TimeTransfers(bench, link, TransferJob::kRomDump, link.folder + "/kick.rom");
}
BENCHMARK(BM_WaitingForASlowAmiga)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ProbeOverPty(benchmark::State& bench) {
  PtyLink link;
  for (auto _ : bench) {
    PrepareContext(link.state);
    if (!ProbeConnection(link.state.context)) bench.SkipWithError("no CONT");
  }
}
BENCHMARK(BM_ProbeOverPty)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ByteSum(benchmark::State& bench) {
  std::vector<uint8_t> block(static_cast<size_t>(bench.range(0)));
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 31);
  for (auto _ : bench) benchmark::DoNotOptimize(ByteSum(block.data(), block.size()));
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations()) * bench.range(0));
}
BENCHMARK(BM_ByteSum)->Arg(1024)->Arg(4096);

// A directory listing of 10,000 entries through the "DCMD" parser.
void BM_DirectoryListParser(benchmark::State& bench) {
  std::vector<uint8_t> answer;
  for (int i = 0; i < 10000; ++i) {
    const std::string name = "Entry_" + std::to_string(i) + "    \n";
    answer.insert(answer.end(), {static_cast<uint8_t>(i % 2), 0, 0, 0});
    answer.insert(answer.end(), name.begin(), name.end());
  }
  for (auto _ : bench) {
    int rows = 0;
    DirectoryListParser parser([&rows](int, const ListEntry&) { ++rows; });
    for (size_t at = 0; at < answer.size(); at += 1024) {
      parser.Feed(answer.data() + at, std::min<size_t>(1024, answer.size() - at));
    }
    benchmark::DoNotOptimize(rows);
  }
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * answer.size()));
}
BENCHMARK(BM_DirectoryListParser);

}  // namespace
}  // namespace mivo

BENCHMARK_MAIN();
