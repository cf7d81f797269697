// mivo baud, abort, raw-send and raw-receive on a pseudo-terminal: against
// mivo-amiga-sim as the companion or as the Amiga shell's TYPE, and against a
// bare line where every byte mivo writes is seen.
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "app/app_texts.h"
#include "serial/posix/termios2_shim.h"
#include "tests/cli/sim_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/pty_pair.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;
using testing::Pattern;
using testing::ReadFile;
using testing::SimProcess;
using testing::TempDir;
using testing::WriteFile;

// The rate the PC's end of the pseudo-terminal was left at by the last run.
uint32_t PcRate(const std::string& device) {
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  uint32_t rate = 0;
  if (fd >= 0) {
    posix::ReadBaudRate(fd, &rate);
    ::close(fd);
  }
  return rate;
}

std::string Warning(fmt::format_string<int> text, int rate) {
  return "WARNING: " + fmt::vformat(text, fmt::make_format_args(rate)) + "\n";
}
// The raw receive's warning, and below it when to start TYPE and how it ends.
std::string ReceiveWarning(int rate, int idleSeconds) {
  return Warning(texts::kReceiveFromSerWarning, rate) +
         fmt::format(fmt::runtime(texts::kReceiveFromSerStartNow), idleSeconds) + "\n";
}

TEST(MivoBaud, ANewRateHoldsForTheRunsThatGiveIt) {
  TempDir dir;
  fs::create_directories(dir.File("dh0"));
  const auto data = Pattern(5000, 3);
  WriteFile(dir.File("dh0/data"), data);
  SimProcess sim(dir, {"--volume", "DH0=" + dir.File("dh0")});

  auto run = sim.Mivo({"--wait-ms", "20", "baud", "19200"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "New Parameters:\nBuffer=1024 - BaudRate=19200\n");
  EXPECT_NE(run.err.find("--baud 19200"), std::string::npos) << run.err;
  // The port goes back as it was found: the new rate lives in the runs that give it.
  EXPECT_EQ(PcRate(sim.device()), 9600u);

  run = sim.Mivo({"--baud", "19200", "get", "DH0:data", dir.File("got")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dir.File("got")), data);
  // A run at the old rate hears garbage: the probe before the negotiation fails.
  run = sim.Mivo({"--wait-ms", "20", "baud", "9600"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err,
            "mivo: Amiga is not connected. The Properties must be: RTS/CTS, 9600 baud, 8bits, "
            "1stop, non parity\nmivo: No answer from the Amiga on COM1 " +
                sim.device() +
                " at 9600 baud. Is the companion running on the Amiga? Is the cable in? 'mivo "
                "probe --find-rate' looks for it at the other rates.\n");
  EXPECT_EQ(run.out, "");

  run = sim.Mivo({"--baud", "19200", "--wait-ms", "20", "baud", "9600"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "New Parameters:\nBuffer=1024 - BaudRate=9600\n");
  EXPECT_EQ(sim.Mivo({"probe"}).exitCode, 0);
}

TEST(MivoBaud, AnAmigaLeftAtTheOldRateGivesBadParametersAndThePortGoesBack) {
  TempDir dir;
  SimProcess sim(dir, {"--keep-rate"});
  const auto run = sim.Mivo({"--wait-ms", "20", "baud", "19200"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.out,
            "Bad Parameters\n"
            "If the connection is lost, you must restart Mivo Transfer Amiga. Sorry\n");
  EXPECT_EQ(PcRate(sim.device()), 9600u);
  EXPECT_EQ(sim.Mivo({"probe"}).exitCode, 0);
}

// The baud command takes the Properties' rates; --baud takes those and the
// standard rates of a serial line (the raw streams), nothing else.
TEST(MivoBaud, OnlyTheRatesOfThePropertiesAreTaken) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{MIVO_BINARY, "--port", "/dev/mivo-missing", "baud", "9601"},
        {MIVO_BINARY, "--port", "/dev/mivo-missing", "baud", "115200"},
        {MIVO_BINARY, "--port", "/dev/mivo-missing", "baud"},
        {MIVO_BINARY, "--port", "/dev/mivo-missing", "--baud", "14401", "probe"},
        {MIVO_BINARY, "--port", "/dev/mivo-missing", "--baud", "fast", "probe"}}) {
    const auto run = testing::RunProcess(args);
    EXPECT_EQ(run.exitCode, 2) << args.back() << run.err;
  }
}

TEST(MivoAbort, WritesOneAbrtOrExactly1024Bytes) {
  for (const bool many : {false, true}) {
    SCOPED_TRACE(many ? "--1024" : "once");
    testing::PtyPair line;
    std::vector<std::string> args = {MIVO_BINARY, "--port", line.slavePath(), "abort"};
    if (many) args.push_back("--1024");
    const auto run = testing::RunProcess(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::string expected;
    for (int i = 0; i < (many ? 256 : 1); ++i) expected += "ABRT";
    const auto got = line.Receive(expected.size());
    EXPECT_EQ(std::string(got.begin(), got.end()), expected);
    EXPECT_TRUE(line.Receive(1, 200).empty());  // and not a byte more
  }
}

TEST(MivoRawSend, TheFileArrivesWholeAtTheShellsType) {
  TempDir dir;
  // Two full blocks and 452 bytes: three passes.
  const auto data = Pattern(2 * 1024 + 452, 5);
  WriteFile(dir.File("send.bin"), data);
  SimProcess sim(dir, {"--type-to", dir.File("stored"), "--quiet-ms", "5000"});
  const auto run = sim.Mivo({"raw-send", dir.File("send.bin")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, Warning(texts::kSendToSerWarning, 9600));
  EXPECT_EQ(run.out.rfind("Envoie de donnees par type to SER:\n", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("\nDONE: 2500 octets envoyes sur 2500"), std::string::npos) << run.out;
  EXPECT_EQ(ReadFile(dir.File("stored")), data);

  const auto missing = sim.Mivo({"raw-send", dir.File("missing")});
  EXPECT_EQ(missing.exitCode, 4);
}

// The shell's TYPE sends once, a while after the simulator starts: mivo is
// waiting by then.
std::vector<std::string> TypeFrom(const std::string& file, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"--type-from", file, "--start-delay-ms", "1000"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(MivoRawReceive, WhatTheShellsTypeSendsArrivesByteForByte) {
  TempDir dir;
  for (const size_t size : {1, 3072, 5000}) {
    SCOPED_TRACE(size);
    const auto data = Pattern(size, static_cast<uint32_t>(size));
    WriteFile(dir.File("source"), data);
    const std::string target = dir.File("got" + std::to_string(size));
    SimProcess sim(dir, TypeFrom(dir.File("source")));
    const auto run = sim.Mivo({"raw-receive", target, "--idle-ms", "2000"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(target), data);
    EXPECT_FALSE(fs::exists(target + ".part"));
    const std::string n = std::to_string(size);
    EXPECT_NE(run.out.find("DONE: " + n + " octets recu(s)"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, ReceiveWarning(9600, 2));
  }
}

TEST(MivoRawReceive, WorksAtTheRateGivenWithBaud) {
  TempDir dir;
  const auto data = Pattern(4000, 8);
  WriteFile(dir.File("source"), data);
  SimProcess sim(dir, TypeFrom(dir.File("source"), {"--baud", "19200"}));
  const auto run =
      sim.Mivo({"--baud", "19200", "raw-receive", dir.File("got"), "--idle-ms", "2000"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, ReceiveWarning(19200, 2));
  EXPECT_EQ(ReadFile(dir.File("got")), data);
}

// The stream ends by itself after its quiet time; a Ctrl-C before that stops
// the receive as it stops any command (exit 5), with everything that came kept.
TEST(MivoRawReceive, CtrlCEndsTheReceiveWithEverythingThatCame) {
  TempDir dir;
  // Four blocks and a tail too short to make a block: the tail waits in the
  // queue until the end takes it.
  const auto data = Pattern(4 * 1024 + 300, 9);
  WriteFile(dir.File("source"), data);
  SimProcess sim(dir, TypeFrom(dir.File("source")));
  const std::string target = dir.File("got");
  bool sent = false;
  // The simulator sends in small paced pieces: once the four blocks are in,
  // the tail follows within milliseconds, so Ctrl-C comes well after it.
  std::chrono::steady_clock::time_point blocksIn{};
  const auto run = sim.Mivo({"raw-receive", target}, [&](pid_t pid) {
    std::error_code ec;
    if (sent || fs::file_size(target, ec) < 4096 || ec) return;
    const auto now = std::chrono::steady_clock::now();
    if (blocksIn == std::chrono::steady_clock::time_point{}) blocksIn = now;
    if (now - blocksIn >= std::chrono::milliseconds(500)) {
      kill(pid, SIGINT);
      sent = true;
    }
  });
  ASSERT_TRUE(sent);
  EXPECT_EQ(run.exitCode, 5) << run.err;
  EXPECT_EQ(ReadFile(target), data);
  EXPECT_NE(run.out.find("CANCEL: 4396 octets recu(s)"), std::string::npos) << run.out;
}

TEST(MivoRawReceive, AnExistingFileSurvivesAStreamThatNeverComes) {
  TempDir dir;
  const auto old = Pattern(3000, 4);
  WriteFile(dir.File("precious"), old);
  SimProcess sim(dir, {});  // the companion: it sends nothing unasked
  // The quiet time counts only once bytes have come: the user gives up.
  const auto start = std::chrono::steady_clock::now();
  bool sent = false;
  auto run = sim.Mivo({"raw-receive", dir.File("precious"), "--idle-ms", "300"}, [&](pid_t pid) {
    if (!sent && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(1500)) {
      kill(pid, SIGTERM);
      sent = true;
    }
  });
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_NE(run.err.find("mivo: SIGTERM: the transfer was cancelled"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.out, "Reception de donnees par type to SER:\nCANCEL: 0 octets recu(s)\n");
  EXPECT_EQ(ReadFile(dir.File("precious")), old);

  // A destination that cannot be created is refused before anything is received.
  run = sim.Mivo({"raw-receive", dir.File("no/such/folder/x"), "--idle-ms", "60000"});
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_NE(run.err.find(dir.File("no/such/folder")), std::string::npos) << run.err;
  run = sim.Mivo({"raw-receive", dir.path(), "--idle-ms", "60000"});
  EXPECT_EQ(run.exitCode, 4);
}

}  // namespace
}  // namespace mivo
