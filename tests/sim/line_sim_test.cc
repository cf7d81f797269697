// The simulated Amiga's line on a real pseudo-terminal, driven in process: the
// rates of the two ends, and the shell's TYPE streaming into a raw receive.
#include <gtest/gtest.h>

#include "app/status_rows.h"
#include "link/command_words.h"
#include "link/negotiation.h"
#include "link/raw_jobs.h"
#include "serial/posix/posix_serial_port.h"
#include "serial/serial_ops.h"
#include "sim/pty_amiga.h"
#include "tests/support/file_bytes.h"
#include "tests/support/process.h"
#include "tests/support/sim_on_pty.h"

namespace mivo {
namespace {

using Strings = std::vector<std::string>;

// A port whose driver keeps the rate it has, whatever it is asked for.
class StuckRatePort final : public SerialPort {
 public:
  explicit StuckRatePort(SerialPort& port) : port_(port) {}
  LineStatus QueryStatus() override { return port_.QueryStatus(); }
  uint32_t QueuedBytes() override { return port_.QueuedBytes(); }
  void PurgeInput() override { port_.PurgeInput(); }
  void PurgeOutput() override { port_.PurgeOutput(); }
  void DrainOutput() override { port_.DrainOutput(); }
  uint32_t Read(uint8_t* dst, uint32_t count) override { return port_.Read(dst, count); }
  uint32_t Write(const uint8_t* src, uint32_t count) override { return port_.Write(src, count); }
  bool SetBaudRate(uint32_t) override { return false; }
  uint32_t GetBaudRate() override { return port_.GetBaudRate(); }
  void SetReadTimeouts(const ReadTimeouts& t) override { port_.SetReadTimeouts(t); }
  ReadTimeouts GetReadTimeouts() override { return port_.GetReadTimeouts(); }
  void WaitForInput(uint32_t queued, uint32_t ms) override { port_.WaitForInput(queued, ms); }
  Clock& clock() override { return port_.clock(); }

 private:
  SerialPort& port_;
};

class SimLineTest : public ::testing::Test {
 protected:
  void Start(sim::SimConfig config) {
    ASSERT_NO_FATAL_FAILURE(pty.Start(std::move(config)));
    context.port = pty.port.get();
    context.buffer = buffer.data();
    context.statusList = &rows;
  }

  testing::TempDir dir;
  testing::SimOnPty pty;
  std::array<uint8_t, kTransferBufferSize> buffer{};
  StatusRows rows;
  TransferContext context;
};

// A PC port that stays at its rate whatever it is told (read back, it has
// not changed): the Amiga is never asked to switch, so both stay in step.
TEST_F(SimLineTest, APcPortStuckAtItsRateNeverSendsTheAmigaAway) {
  Start({});
  StuckRatePort stuck(*pty.port);
  context.port = &stuck;
  context.blockLength = 1024;
  context.newBaudRate = 19200;
  context.waitTimeMs = 0;
  EXPECT_EQ(NegotiateParameters(context), Outcome::kRefused);
  EXPECT_EQ(rows.Rows(),
            (Strings{"Bad Parameters",
                     "This PC's serial port cannot run at 19200 baud: nothing was asked of the "
                     "Amiga, both ends stay at 9600 baud"}));
  context.port = pty.port.get();
  EXPECT_TRUE(ProbeConnection(context)) << "the Amiga is still at 9600";
}

TEST_F(SimLineTest, TheShellsTypeStreamsAFileIntoARawReceive) {
  const auto data = testing::Pattern(20 * 1024 + 333, 12);
  testing::WriteFile(dir.File("source"), data);
  sim::SimConfig config;
  config.type = {sim::TypeMode::kFromFile, dir.File("source"), 300, 0};
  Start(config);
  const std::string target = dir.File("got");
  context.localName = target.c_str();
  rows.Insert(0, "title");
  JobReport report;
  RunRawReceiveJob(context, report, 1500);
  EXPECT_EQ(context.result, Outcome::kComplete);
  // Every block read came whole: the stream kept ahead of the reader.
  EXPECT_TRUE(rows.Diagnostics().empty());
  EXPECT_EQ(testing::ReadFile(target), data);
}

}  // namespace
}  // namespace mivo
