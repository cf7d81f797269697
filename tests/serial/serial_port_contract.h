// One suite that every SerialPort backend must pass. Each platform's test
// program includes it once and instantiates it with its own rigs (the
// in-memory line the protocol tests use, a pseudo-terminal, a COM port).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#endif

#include "serial/input_buffer.h"
#include "serial/serial_ops.h"
#include "tests/support/flood_pattern.h"
#include "tests/support/memory_line.h"

namespace mivo {
namespace {

// The port under test and the far end of its line.
class PortRig {
 public:
  virtual ~PortRig() = default;
  virtual SerialPort& port() = 0;
  virtual void PeerSend(const std::vector<uint8_t>& bytes) = 0;
  virtual void PeerSendAfter(uint32_t ms, const std::vector<uint8_t>& bytes) = 0;
  virtual std::vector<uint8_t> PeerReceive(size_t count) = 0;
  // Waits until the port has `count` bytes queued (a pty hands bytes over
  // asynchronously); gives the count it saw.
  virtual uint32_t AwaitQueued(uint32_t count) = 0;
  // False where the device holds only the standard rates and reads an odd
  // one back as another (Wine's serial driver: 38,400).
  virtual bool KeepsOddRates() const { return true; }
  // The far end goes away: an adapter pulled out, a connection closed; false
  // where the rig cannot do that (a cable relayed between two COM ports).
  virtual bool PeerHangUp() { return false; }
  // A far end that sends FloodByte(0), FloodByte(1), ... until told to stop;
  // false where the rig has none (a line in memory holds what it is given).
  virtual bool PeerStartFlood() { return false; }
  virtual void PeerStopFlood() {}
  // Whether a write can fill the line and wait for the far end (a device, a
  // socket); a line in memory takes every byte at once.
  virtual bool WritesCanBlock() const { return true; }
  // Reads away what the far end still receives until the line is quiet,
  // where the cable outlives the test (a relay between two COM ports).
  virtual void PeerDiscardUntilQuiet() {}
};

// The processor time the calling thread has used, in ms.
inline double ThreadCpuMs() {
#ifdef _WIN32
  FILETIME created, ended, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) return 0;
  const auto ms = [](const FILETIME& t) {
    return ((uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime) / 1e4;
  };
  return ms(kernel) + ms(user);
#else
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
#endif
}

class MemoryRig final : public PortRig {
 public:
  SerialPort& port() override { return line_; }
  void PeerSend(const std::vector<uint8_t>& bytes) override { line_.Deliver(bytes); }
  void PeerSendAfter(uint32_t ms, const std::vector<uint8_t>& bytes) override {
    line_.DeliverAfter(ms, bytes);
  }
  std::vector<uint8_t> PeerReceive(size_t count) override {
    std::vector<uint8_t> got(line_.written().begin(),
                             line_.written().begin() + std::min(count, line_.written().size()));
    return got;
  }
  uint32_t AwaitQueued(uint32_t) override { return line_.QueuedBytes(); }
  bool WritesCanBlock() const override { return false; }
  bool PeerHangUp() override {
    line_.HangUp();
    return true;
  }

 private:
  testing::MemoryLine line_;
};

struct Backend {
  const char* name;
  std::function<std::unique_ptr<PortRig>()> make;
};

void PrintTo(const Backend& backend, std::ostream* out) { *out << backend.name; }

class SerialPortContract : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    rig_ = GetParam().make();
    ASSERT_NE(rig_, nullptr);
  }
  SerialPort& port() { return rig_->port(); }
  std::unique_ptr<PortRig> rig_;
};

std::vector<uint8_t> AllByteValues() {
  std::vector<uint8_t> bytes(256);
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

TEST_P(SerialPortContract, EveryByteValuePassesUnchangedBothWays) {
  const auto bytes = AllByteValues();
  ASSERT_EQ(port().Write(bytes.data(), 256), 256u);
  EXPECT_EQ(rig_->PeerReceive(256), bytes);

  rig_->PeerSend(bytes);
  std::vector<uint8_t> got(256);
  ASSERT_EQ(port().Read(got.data(), 256), 256u);
  EXPECT_EQ(got, bytes);
}

TEST_P(SerialPortContract, QueuedCountAndPurge) {
  rig_->PeerSend({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  ASSERT_EQ(rig_->AwaitQueued(10), 10u);
  const LineStatus status = port().QueryStatus();
  EXPECT_EQ(status.queued, 10u);
  EXPECT_EQ(status.errors, 0u);

  port().PurgeInput();
  EXPECT_EQ(port().QueuedBytes(), 0u);

  rig_->PeerSend({42, 43});
  uint8_t got[2] = {};
  ASSERT_EQ(port().Read(got, 2), 2u);
  EXPECT_EQ(got[0], 42);
  EXPECT_EQ(got[1], 43);
}

TEST_P(SerialPortContract, ZeroTimeoutsWaitForTheFullCount) {
  port().SetReadTimeouts({});
  rig_->PeerSend({'C', 'O'});
  rig_->PeerSendAfter(150, {'N', 'T'});
  uint8_t got[4] = {};
  ASSERT_EQ(port().Read(got, 4), 4u);
  EXPECT_EQ(std::string(got, got + 4), "CONT");
}

TEST_P(SerialPortContract, IntervalTimeoutEndsAReadAtAPause) {
  port().SetReadTimeouts({100, 1024, 1024});
  rig_->PeerSend({'C', 'O'});
  rig_->PeerSendAfter(400, {'N', 'T'});
  uint8_t got[4] = {};
  EXPECT_EQ(port().Read(got, 4), 2u);
}

TEST_P(SerialPortContract, TotalTimeoutEndsAReadOnASilentLine) {
  port().SetReadTimeouts({100, 10, 50});
  Clock& clock = port().clock();
  const uint32_t start = clock.NowMs();
  uint8_t got[4] = {};
  EXPECT_EQ(port().Read(got, 4), 0u);
  EXPECT_GE(ElapsedMs(start, clock.NowMs()), 90u);
}

TEST_P(SerialPortContract, ReturnAtOnceTakesWhatIsQueued) {
  rig_->PeerSend({7, 8, 9});
  ASSERT_EQ(rig_->AwaitQueued(3), 3u);
  port().SetReadTimeouts({ReadTimeouts::kNoWait, 0, 0});
  uint8_t got[8] = {};
  EXPECT_EQ(port().Read(got, 8), 3u);
  EXPECT_EQ(port().Read(got, 8), 0u);
}

TEST_P(SerialPortContract, OpensAt9600AndTakesAnyRate) {
  EXPECT_EQ(port().GetBaudRate(), 9600u);
  for (uint32_t rate : {19200u, 115200u, 9600u}) {
    EXPECT_TRUE(port().SetBaudRate(rate));
    EXPECT_EQ(port().GetBaudRate(), rate);
  }
  // A device that would make another rate than the one asked for refuses
  // it, and the line stays at the rate it had.
  for (uint32_t rate : {31200u, 21600u, 14400u}) {
    SCOPED_TRACE(rate);
    if (!rig_->KeepsOddRates()) {
      EXPECT_FALSE(port().SetBaudRate(rate));
      EXPECT_EQ(port().GetBaudRate(), 9600u);
      continue;
    }
    EXPECT_TRUE(port().SetBaudRate(rate));
    EXPECT_EQ(port().GetBaudRate(), rate);
  }
}

TEST_P(SerialPortContract, WaitForInputWakesForArrivingBytes) {
  rig_->PeerSendAfter(50, {1});
  port().WaitForInput(0, 2000);
  EXPECT_EQ(rig_->AwaitQueued(1), 1u);
  // With bytes waiting already, the wait is for one more.
  rig_->PeerSendAfter(50, {2});
  port().WaitForInput(1, 2000);
  EXPECT_EQ(rig_->AwaitQueued(2), 2u);
}

// Waiting for more than is queued, on a line where nothing more comes, idles:
// bytes that wait already do not wake it over and over.
TEST_P(SerialPortContract, AWaitForMoreThanIsQueuedDoesNotSpin) {
  if (!rig_->WritesCanBlock()) GTEST_SKIP() << "a line in memory does not wait";
  rig_->PeerSend({1, 2, 3});
  ASSERT_EQ(rig_->AwaitQueued(3), 3u);
  const double cpuBefore = ThreadCpuMs();
  const auto start = std::chrono::steady_clock::now();
  int waits = 0;
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500)) {
    port().WaitForInput(3, 100);
    ++waits;
  }
  const double elapsedMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(port().QueuedBytes(), 3u);
  EXPECT_LT(waits, 50) << "the wait returned at once, again and again";
  EXPECT_LT(ThreadCpuMs() - cpuBefore, elapsedMs / 4) << "the wait spun";
}

// A far end that takes no bytes holds a write until the stall; the program's
// cancel ends it, and a drain after it, within a look instead.
TEST_P(SerialPortContract, AWriteThatNobodyTakesEndsOnTheCancel) {
  if (!rig_->WritesCanBlock()) GTEST_SKIP() << "a line in memory takes every byte";
  std::atomic<uint8_t> cancel{0};
  port().WatchCancel(&cancel);
  // More than a pseudo-terminal, a relay or a socket's buffers hold.
  const std::vector<uint8_t> bytes(32u << 20, 0x5A);
  std::thread canceller([&cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel = 1;
  });
  const auto start = std::chrono::steady_clock::now();
  const uint32_t written = port().Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  canceller.join();
  port().DrainOutput();
  const auto took = std::chrono::steady_clock::now() - start;
  port().WatchCancel(nullptr);
  EXPECT_LT(written, bytes.size());
  // Far from the 10 s stall: the cancel, not the stall, ended both.
  EXPECT_LT(took, std::chrono::seconds(5));
  port().PurgeOutput();
  rig_->PeerDiscardUntilQuiet();
}

// Once the far end has gone, a wait says so at once and the port says the
// line is gone; a read that would wait for ever on a live line returns.
TEST_P(SerialPortContract, AFarEndThatGoesAwayIsALineGone) {
  EXPECT_FALSE(port().LineGone());
  if (!rig_->PeerHangUp()) GTEST_SKIP() << "this rig cannot take its far end away";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int waits = 0;
  while (!port().LineGone() && std::chrono::steady_clock::now() < deadline) {
    port().WaitForInput(port().QueuedBytes(), 100);
    ++waits;
  }
  EXPECT_TRUE(port().LineGone());
  EXPECT_LE(waits, 3) << "the wait that meets the hang-up notes it";
  port().SetReadTimeouts({});
  uint8_t got[4] = {};
  EXPECT_EQ(port().Read(got, 4), 0u);
  EXPECT_TRUE(port().LineGone()) << "a gone line stays gone";
}

// A peer that never stops sending: the port holds a bounded number of bytes,
// its waits keep returning, and once the link reads, the rest flows again in
// order, none lost: what the port did not take waited at the far end.
TEST_P(SerialPortContract, APeerThatNeverStopsSendingIsHeldBack) {
  if (!rig_->PeerStartFlood()) GTEST_SKIP() << "this rig has no far end that floods";
  // Beyond the port's own buffer, a driver's queue (a pseudo-terminal's 4 KiB).
  constexpr uint32_t kMostQueued = kInputBufferBytes + 8192;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  uint32_t most = 0;
  while (std::chrono::steady_clock::now() < until) {
    port().WaitForInput(port().QueuedBytes(), 20);
    port().WaitForQueued(kTransferBufferSize, 20);
    most = std::max(most, port().QueuedBytes());
  }
  EXPECT_GT(most, 0u);
  EXPECT_LE(most, kMostQueued);
  uint64_t taken = 0;
  bool inOrder = true;
  std::vector<uint8_t> buffer(kTransferBufferSize);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (taken < 4 * kMostQueued && inOrder && std::chrono::steady_clock::now() < deadline) {
    const uint32_t queued = std::min<uint32_t>(port().QueuedBytes(), kTransferBufferSize);
    if (queued == 0) {
      port().WaitForInput(0, 20);
      continue;
    }
    const uint32_t got = port().Read(buffer.data(), queued);
    for (uint32_t i = 0; i < got && inOrder; ++i)
      inOrder = buffer[i] == testing::FloodByte(taken + i);
    taken += got;
    EXPECT_LE(port().QueuedBytes(), kMostQueued);
  }
  rig_->PeerStopFlood();
  EXPECT_TRUE(inOrder) << "a byte was lost or changed near byte " << taken;
  EXPECT_GE(taken, 4 * kMostQueued);
}

TEST_P(SerialPortContract, ReadTimeoutsReadBackAsSet) {
  const ReadTimeouts probe{100, 1024, 1024};
  port().SetReadTimeouts(probe);
  EXPECT_EQ(port().GetReadTimeouts(), probe);
  port().SetReadTimeouts({});
  EXPECT_TRUE(port().GetReadTimeouts().AllZero());
}

}  // namespace
}  // namespace mivo
