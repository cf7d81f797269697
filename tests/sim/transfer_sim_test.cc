// The link's jobs against the simulated Amiga on a real pseudo-terminal,
// where a silence must end a transfer and a pause must not.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/status_rows.h"
#include "link/block_engine.h"
#include "link/command_words.h"
#include "link/transfer_jobs.h"
#include "serial/posix/posix_serial_port.h"
#include "serial/serial_ops.h"
#include "sim/pty_amiga.h"
#include "tests/support/eventually.h"
#include "tests/support/file_bytes.h"
#include "tests/support/process.h"
#include "tests/support/sim_on_pty.h"

namespace mivo {
namespace {

using Strings = std::vector<std::string>;
using testing::Pattern;
using testing::ReadFile;
using testing::WriteFile;
namespace fs = std::filesystem;

// The program's side: an open port on the simulator's device and a context as
// the dispatch fills it.
class SimTransferTest : public ::testing::Test {
 protected:
  void Start(sim::Faults faults) {
    fs::create_directories(dir.File("dh0"));
    sim::SimConfig config;
    config.volumes = {{"DH0", dir.File("dh0")}};
    config.faults = faults;
    ASSERT_NO_FATAL_FAILURE(pty.Start(config));
    context.port = pty.port.get();
    context.buffer = buffer.data();
    context.statusList = &rows;
    context.waitTimeMs = 50;
    rows.Insert(0, "title");
  }
  void Run(TransferJob job, const std::string& local, const std::string& remote,
           uint32_t stallMs = kStallTimeoutMs) {
    context.localName = local.c_str();
    context.remoteName = remote.c_str();
    RunTransferJob(job, context, report, stallMs);
  }

  testing::TempDir dir;
  testing::SimOnPty pty;
  std::array<uint8_t, kTransferBufferSize> buffer{};
  StatusRows rows;
  TransferContext context;
  JobReport report;
};

// A short stall time-out for the test: the product's own is ten seconds.
constexpr uint32_t kTestStallMs = 300;

TEST_F(SimTransferTest, AnAmigaThatFallsSilentMidReceiveEndsItAndKeepsThePart) {
  Start({.stallAfterBlocks = 2});
  const auto data = Pattern(5000);
  WriteFile(dir.File("dh0/data"), data);
  const std::string target = dir.File("got");
  WriteFile(target, {'o', 'l', 'd'});
  Run(TransferJob::kFileReceive, target, "DH0:data", kTestStallMs);
  EXPECT_EQ(context.result, Outcome::kFailed);
  EXPECT_EQ(rows.Text(1), "FAILED: the Amiga stopped answering; 2048 of 5000 bytes received");
  EXPECT_EQ(ReadFile(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(ReadFile(target + ".part"), std::vector<uint8_t>(data.begin(), data.begin() + 2048));
  // The Amiga took the "TITI" and listens for commands again.
  EXPECT_TRUE(ProbeConnection(context));
}

TEST_F(SimTransferTest, AnAmigaThatFallsSilentMidSendEndsIt) {
  Start({.stallAfterBlocks = 1});
  const std::string local = dir.File("send");
  WriteFile(local, Pattern(5000));
  Run(TransferJob::kFileSend, local, "DH0:sent", kTestStallMs);
  EXPECT_EQ(context.result, Outcome::kFailed);
  EXPECT_EQ(rows.Text(1), "FAILED: the Amiga stopped answering; 1024 of 5000 bytes sent");
  EXPECT_FALSE(fs::exists(dir.File("dh0/sent")));
  EXPECT_TRUE(ProbeConnection(context));
}

TEST_F(SimTransferTest, AStallOnceFaultStallsOnlyTheFirstTransfer) {
  Start({.stallAfterBlocks = 2, .stallOnce = true});
  const auto data = Pattern(5000);
  WriteFile(dir.File("dh0/data"), data);
  const std::string target = dir.File("got");
  Run(TransferJob::kFileReceive, target, "DH0:data", kTestStallMs);
  EXPECT_EQ(context.result, Outcome::kFailed);
  ASSERT_TRUE(ProbeConnection(context));
  rows.Reset();
  Run(TransferJob::kFileReceive, target, "DH0:data", kTestStallMs);
  EXPECT_EQ(context.result, Outcome::kComplete);
  EXPECT_EQ(ReadFile(target), data);
}

TEST_F(SimTransferTest, APauseShorterThanTheStallTimeOutIsWaitedFor) {
  Start({.stallAfterBlocks = 2, .stallMs = 1000});
  const auto data = Pattern(5000);
  WriteFile(dir.File("dh0/data"), data);
  const std::string target = dir.File("got");
  Run(TransferJob::kFileReceive, target, "DH0:data");
  EXPECT_EQ(context.result, Outcome::kComplete);
  EXPECT_EQ(ReadFile(target), data);

  const std::string local = dir.File("send");
  WriteFile(local, data);
  Run(TransferJob::kFileSend, local, "DH0:sent");
  EXPECT_EQ(context.result, Outcome::kComplete);
  EXPECT_EQ(ReadFile(dir.File("dh0/sent")), data);
}

// A noise byte before a block sent to the Amiga shifts it: the Amiga takes
// the pushed-out byte for the start of the checksum and refuses it, and must
// drop what is left of the shifted block, or the block sent again comes
// shifted too and is refused for ever.
TEST_F(SimTransferTest, AShiftedBlockToTheAmigaIsRefusedOnceAndThenTaken) {
  Start({});
  SerialPort* port = pty.port.get();
  const auto block = Pattern(1024, 21);
  uint8_t sum[4];
  PutBigEndian32(ByteSum(block.data(), block.size()), sum);
  auto answer = [&] {
    uint8_t word[4] = {};
    ReadBounded(port, word, 4, {3000, nullptr});
    return std::string(word, word + 4);
  };
  auto send = [&](const std::vector<uint8_t>& bytes) {
    PortWrite(port, bytes.data(), static_cast<uint32_t>(bytes.size()));
  };
  send({'S', 'F', 'I', 'L', 'D', 'H', '0', ':', 'f', 0});
  ASSERT_EQ(answer(), "OKOK");
  send({0, 0, 4, 0});
  ASSERT_EQ(answer(), "OKOK");
  std::vector<uint8_t> shifted = {0x5A};
  shifted.insert(shifted.end(), block.begin(), block.end());  // 1,025 bytes on the wire
  send(shifted);
  EXPECT_EQ(answer(), "OKOK");  // the first 1,024 bytes
  send({sum, sum + 4});
  EXPECT_EQ(answer(), "NONO");  // the block's last byte read as the checksum's first
  send(block);
  EXPECT_EQ(answer(), "OKOK");
  send({sum, sum + 4});
  EXPECT_EQ(answer(), "OKOK");
  // The simulated Amiga stores the file once it has sent its last answer.
  EXPECT_TRUE(testing::Eventually([&] { return ReadFile(dir.File("dh0/f")) == block; }));
}

}  // namespace
}  // namespace mivo
