// Pulling the device: a pseudo-terminal whose far end goes away (as a USB
// adapter pulled out) and a TCP connection that closes mid-transfer end the
// command at once with "the serial line went away", not at the stall; the old
// local file stays as it was and the bytes received are kept in FILE.part.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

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

// Far below the 10 s stall, far above what the end takes on a loaded machine.
constexpr double kEndsWithinSeconds = 5.0;

TEST(MivoLineGone, ADeviceThatGoesAwayMidTransferEndsTheCommandAtOnce) {
  struct Case {
    const char* name;
    bool tcp;
    bool receive;
    const char* lastRow;
  };
  // The simulated Amiga goes away right after its "OKOK" to the third block.
  // A pseudo-terminal that hangs up drops what it still held, that answer
  // too, as a pulled adapter drops what it had; a socket delivers it first.
  const Case cases[] = {
      {"pty_get", false, true, "FAILED: the serial line went away; 3072 of 8000 bytes received"},
      {"pty_put", false, false, "FAILED: the serial line went away; 2048 of 8000 bytes sent"},
      {"tcp_get", true, true, "FAILED: the serial line went away; 3072 of 8000 bytes received"},
      {"tcp_put", true, false, "FAILED: the serial line went away; 3072 of 8000 bytes sent"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::create_directories(dir.File("dh0"));
    fs::create_directories(dir.File("ram"));
    const auto data = Pattern(8000, 8);
    WriteFile(dir.File("dh0/big.bin"), data);
    WriteFile(dir.File("send.bin"), Pattern(8000, 10));
    WriteFile(dir.File("old"), Pattern(3, 9));
    std::vector<std::string> args = {"--volume",        "DH0=" + dir.File("dh0"),
                                     "--volume",        "RAM=" + dir.File("ram"),
                                     "--hang-up-after", "3"};
    if (c.tcp) args.insert(args.end(), {"--listen", "127.0.0.1:0"});
    SimProcess sim(dir, args);

    const auto run = c.receive ? sim.Mivo({"get", "DH0:big.bin", dir.File("old")})
                               : sim.Mivo({"put", dir.File("send.bin"), "RAM:"});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_EQ(run.err, "mivo: the serial line went away\n") << run.out;
    EXPECT_LT(run.seconds, kEndsWithinSeconds) << "ended at the stall, not when the line went";
    RecordProperty(std::string("seconds_") + c.name, std::to_string(run.seconds));
    EXPECT_NE(run.out.find(std::string(c.lastRow) + "\n"), std::string::npos) << run.out;
    if (c.receive) {
      EXPECT_EQ(ReadFile(dir.File("old")), Pattern(3, 9));  // the old file stays as it was
      EXPECT_EQ(ReadFile(dir.File("old.part")),
                std::vector<uint8_t>(data.begin(), data.begin() + 3072));
      EXPECT_NE(run.out.find("The bytes received so far are in " + dir.File("old.part")),
                std::string::npos)
          << run.out;
    }
    // The simulated Amiga takes the next connection as an emulator would; a
    // pulled-out adapter is gone for good.
    if (c.tcp) {
      EXPECT_EQ(sim.Mivo({"probe"}).exitCode, 0);
    }
  }
}

// The Amiga's side goes away during a raw receive (the emulator quits with the
// shell's TYPE still running): the receive ends at once with everything that
// came, the tail that never filled a block too, instead of waiting for a
// Ctrl-C that a live line would need.
TEST(MivoLineGone, ARawReceiveEndsWithWhatCameWhenTheLineGoes) {
  TempDir dir;
  const auto data = Pattern(4 * 1024 + 300, 9);
  WriteFile(dir.File("source"), data);
  SimProcess sim(dir, {"--type-from", dir.File("source"), "--start-delay-ms", "1000"});
  const std::string target = dir.File("got");
  std::chrono::steady_clock::time_point blocksIn{}, stopped{};
  const auto run = sim.Mivo({"raw-receive", target}, [&](pid_t) {
    std::error_code ec;
    if (stopped != std::chrono::steady_clock::time_point{} || fs::file_size(target, ec) < 4096 ||
        ec) {
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (blocksIn == std::chrono::steady_clock::time_point{}) blocksIn = now;
    if (now - blocksIn >= std::chrono::milliseconds(500)) {
      sim.Stop();
      stopped = std::chrono::steady_clock::now();
    }
  });
  ASSERT_NE(stopped, std::chrono::steady_clock::time_point{}) << run.out << run.err;
  const double afterStop =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
  EXPECT_LT(afterStop, kEndsWithinSeconds);
  RecordProperty("seconds_after_the_line_went", std::to_string(afterStop));
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("mivo: the serial line went away\n"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("ERROR: the serial line went away: 4396 octets recu(s)"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(ReadFile(target), data);
}

}  // namespace
}  // namespace mivo
