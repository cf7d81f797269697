// mivo over --port tcp:HOST:PORT against mivo-amiga-sim --listen, the way it
// reaches an emulated Amiga: every transfer kind and the listings arrive
// byte for byte (a connection that ends mid-transfer: cli_line_gone_test).
#include <gtest/gtest.h>

#include <filesystem>

#include "sim/transfer_handlers.h"
#include "tests/cli/sim_process.h"
#include "tests/support/file_bytes.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;
using testing::Pattern;
using testing::ReadFile;
using testing::SimProcess;
using testing::TempDir;
using testing::WriteFile;

// Port 0 lets the system choose a free port, so tests that run at the same time do not collide.
// The port that was chosen comes back through device().
constexpr char kLoopback[] = "127.0.0.1:0";

class MivoOverTcp : public ::testing::Test {
 protected:
  MivoOverTcp() {
    fs::create_directories(dh0);
    fs::create_directories(dh0 + "/Work");
    fs::create_directories(ram);
  }
  // The caller owns the simulator and ends it by letting the pointer go. More options go after the
  // common ones. The floppy path is passed even when a test has written no image there, as in the
  // listings test.
  std::unique_ptr<SimProcess> Sim(const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"--listen", kLoopback,    "--volume", "DH0=" + dh0,
                                     "--volume", "RAM=" + ram, "--adf",    adf};
    args.insert(args.end(), more.begin(), more.end());
    auto sim = std::make_unique<SimProcess>(dir, args);
    // An EXPECT is used because the function returns a value, and the ASSERT macros compile only
    // in functions that return void.
    EXPECT_EQ(sim->device().rfind("tcp:127.0.0.1:", 0), 0u) << sim->device();
    return sim;
  }

  // dir must stay above the three paths. Members are initialised in the order of their
  // declaration, and each path is made from dir.
  TempDir dir;
  const std::string dh0 = dir.File("dh0");
  const std::string ram = dir.File("ram");
  const std::string adf = dir.File("df0.adf");
};

// Each file has its own pattern number, so bytes that end up in the wrong file do not match. The
// sizes 5000 and 3001 are no multiples of 1024: they end in partial blocks of 904 and 953 bytes.
TEST_F(MivoOverTcp, EveryTransferKindArrivesByteForByte) {
  const auto floppy = Pattern(sim::kSimAdfBytes, 3);
  WriteFile(adf, floppy);
  const auto file = Pattern(5000, 4);
  WriteFile(dh0 + "/Work/data.bin", file);
  const auto sent = Pattern(3001, 5);
  WriteFile(dir.File("send.bin"), sent);
  const auto image = Pattern(sim::kSimAdfBytes, 6);
  WriteFile(dir.File("image.adf"), image);
  auto sim = Sim();

  auto run = sim->Mivo({"probe"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  run = sim->Mivo({"rom", dir.File("k.rom")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dir.File("k.rom")), sim::GeneratedRomImage());
  run = sim->Mivo({"read-disk", dir.File("read.adf")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dir.File("read.adf")), floppy);
  run = sim->Mivo({"get", "DH0:Work/data.bin", dir.File("got.bin")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dir.File("got.bin")), file);
  // The target names just the volume, so the file must arrive under its local name, send.bin.
  run = sim->Mivo({"put", dir.File("send.bin"), "RAM:"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(ram + "/send.bin"), sent);
  // Writing the floppy comes last because it replaces the contents of adf, which the read-disk
  // step above compares with the original image.
  run = sim->Mivo({"write-disk", "--yes", dir.File("image.adf")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(adf), image);
}

TEST_F(MivoOverTcp, TheListingsAreTheOnesOfACable) {
  WriteFile(dh0 + "/ReadMe", Pattern(10));
  auto sim = Sim();
  auto run = sim->Mivo({"volumes"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("DH0:\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("RAM:\n"), std::string::npos) << run.out;
  run = sim->Mivo({"ls", "DH0:"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // A file is listed with the mark [FILE] and a folder by its name alone. Work is the folder made
  // by the fixture.
  EXPECT_NE(run.out.find("ReadMe [FILE]\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Work\n"), std::string::npos) << run.out;
}

TEST_F(MivoOverTcp, RawStreamsReachTheShellsType) {
  const auto data = Pattern(1500, 7);
  WriteFile(dir.File("send.bin"), data);
  {
    // The inner block ends this simulator before the next one starts in the same temporary folder.
    // The stored file is read while the simulator is still running, so it must be complete by the
    // time raw-send returns.
    auto sim = Sim({"--type-to", dir.File("stored"), "--quiet-ms", "5000"});
    const auto run = sim->Mivo({"raw-send", dir.File("send.bin")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(dir.File("stored")), data);
  }
  // The data starts 500 ms late, so the receiver is already waiting for it, and this delay is well
  // below the 2000 ms of idle time that raw-receive is given.
  auto sim = Sim({"--type-from", dir.File("send.bin"), "--start-delay-ms", "500"});
  const auto run = sim->Mivo({"raw-receive", dir.File("got.bin"), "--idle-ms", "2000"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dir.File("got.bin")), data);
}

TEST(MivoTcpPort, RefusedAndUnknownAreNotConnected) {
  struct Case {
    const char* port;
    const char* says;
  };
  // The first case relies on nothing listening on port 1 of the local machine. The name in the
  // second ends in .invalid, a top-level domain reserved so that it does not resolve. The third
  // has no host, and yet it gives exit 3 like the others, not the 2 of a usage error.
  for (const Case& c : {Case{"tcp:127.0.0.1:1", "connection refused"},
                        Case{"tcp:no-such-amiga.invalid:1234", "unknown host"},
                        Case{"tcp:1234", "tcp:HOST:PORT"}}) {
    const auto run = testing::RunProcess({MIVO_BINARY, "--port", c.port, "probe"});
    EXPECT_EQ(run.exitCode, 3) << c.port;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

TEST(SimListen, ServesTheLoopbackOnly) {
  // The list holds the IPv4 wildcard, an address from a range reserved for documentation and the
  // IPv6 wildcard. A simulator that accepted one of them would go on serving, so the run has a
  // limit of 10000 ms.
  for (const char* address : {"0.0.0.0:0", "192.0.2.1:1234", "[::]:0"}) {
    const auto run = testing::RunProcess({MIVO_SIM_BINARY, "--listen", address}, 10000);
    EXPECT_EQ(run.exitCode, 1) << address;
    EXPECT_NE(run.err.find("is not the loopback"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace mivo
