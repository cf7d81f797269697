#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "serial/port_table.h"
#include "serial/posix/posix_serial_port.h"
#include "serial/serial_ops.h"
#include "tests/support/pty_pair.h"

namespace mivo {
namespace {

using testing::PtyPair;

TEST(PosixSerialPort, ASecondOpenerIsRefusedAsBusyEvenAsRoot) {
  PtyPair pair;
  OpenError error;
  auto first = OpenPosixSerialPort(pair.slavePath(), &error);
  ASSERT_NE(first, nullptr) << error.message;

  OpenError second;
  EXPECT_EQ(OpenPosixSerialPort(pair.slavePath(), &second), nullptr);
  EXPECT_EQ(second.failure, OpenFailure::kBusy);
  EXPECT_NE(second.message.find("busy"), std::string::npos) << second.message;

  first.reset();
  auto again = OpenPosixSerialPort(pair.slavePath(), &error);
  EXPECT_NE(again, nullptr) << "closing must give the device back: " << error.message;
}

TEST(PosixSerialPort, SaysWhyADeviceCannotBeOpened) {
  struct Case {
    std::string path;
    OpenFailure failure;
    const char* says;
  };
  const Case cases[] = {
      {"/dev/mivo-no-such-device", OpenFailure::kNoSuchDevice, "no such device"},
      {"/dev/null", OpenFailure::kNotSerial, "not a serial device"},
  };
  for (const auto& c : cases) {
    OpenError error;
    EXPECT_EQ(OpenPosixSerialPort(c.path, &error), nullptr) << c.path;
    EXPECT_EQ(error.failure, c.failure) << c.path;
    EXPECT_NE(error.message.find(c.path), std::string::npos) << error.message;
    EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
  }
}

TEST(PosixSerialPort, PermissionDeniedNamesTheDialoutGroup) {
  if (geteuid() == 0) GTEST_SKIP() << "root opens any device";
  PtyPair pair;
  ASSERT_EQ(chmod(pair.slavePath().c_str(), 0), 0);
  OpenError error;
  EXPECT_EQ(OpenPosixSerialPort(pair.slavePath(), &error), nullptr);
  EXPECT_EQ(error.failure, OpenFailure::kPermissionDenied);
  EXPECT_NE(error.message.find("dialout"), std::string::npos) << error.message;
}

TEST(PosixSerialPort, PseudoTerminalReadsCleanAndTakesModemLineFailures) {
  PtyPair pair;
  OpenError error;
  auto port = OpenPosixSerialPort(pair.slavePath(), &error);
  ASSERT_NE(port, nullptr) << error.message;
  EXPECT_EQ(port->QueryStatus().errors, 0u);
  EXPECT_TRUE(WaitLineClear(port.get()));
}

// The rest of a block is awaited as one count: the port sleeps through the
// time the missing bytes need and does not wake for each piece of it.
TEST(PosixSerialPort, WaitingForACountWakesOnceItIsThere) {
  PtyPair pair;
  OpenError error;
  auto port = OpenPosixSerialPort(pair.slavePath(), &error);
  ASSERT_NE(port, nullptr) << error.message;
  constexpr int kPieces = 100;
  constexpr uint32_t kBytes = 4 * kPieces;
  std::vector<uint8_t> sent(kBytes);
  for (uint32_t i = 0; i < kBytes; ++i) sent[i] = static_cast<uint8_t>(i * 7);
  pair.Send({sent.begin(), sent.begin() + 4});
  std::thread peer([&] {
    for (int piece = 1; piece < kPieces; ++piece) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      pair.Send({sent.begin() + 4 * piece, sent.begin() + 4 * piece + 4});
    }
  });
  int calls = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (port->QueuedBytes() < kBytes && std::chrono::steady_clock::now() < deadline) {
    port->WaitForQueued(kBytes, 5000);
    ++calls;
  }
  peer.join();
  EXPECT_EQ(port->QueuedBytes(), kBytes);
  EXPECT_LE(calls, kPieces / 4) << "pieces awaited as one count";
  std::vector<uint8_t> got(kBytes);
  ASSERT_EQ(port->Read(got.data(), kBytes), kBytes);
  EXPECT_EQ(got, sent);
}

// A device that hung up is readable for ever with nothing to read: the waits
// idle through their time on it instead of spinning.
TEST(PosixSerialPort, WaitsOnAHungUpDeviceDoNotSpin) {
  PtyPair pair;
  OpenError error;
  auto port = OpenPosixSerialPort(pair.slavePath(), &error);
  ASSERT_NE(port, nullptr) << error.message;
  pair.HangUp();
  const auto cpuNow = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
  };
  const double cpuBefore = cpuNow();
  const auto start = std::chrono::steady_clock::now();
  const auto until = start + std::chrono::milliseconds(500);
  int waits = 0;
  while (std::chrono::steady_clock::now() < until) {
    port->WaitForQueued(1024, 100);
    port->WaitForInput(0, 100);
    waits += 2;
  }
  const double elapsedMs = std::chrono::duration<double, std::milli>(
                               std::chrono::steady_clock::now() - start)
                               .count();
  EXPECT_EQ(port->QueuedBytes(), 0u);
  EXPECT_LT(waits, 100) << "each wait should idle, not return at once";
  EXPECT_LT(cpuNow() - cpuBefore, elapsedMs / 4) << "the waits spun on the hung-up device";
}

TEST(PosixSerialPort, BytesTakenInWhileWaitingAreReadAndPurgedLikeTheRest) {
  PtyPair pair;
  OpenError error;
  auto port = OpenPosixSerialPort(pair.slavePath(), &error);
  ASSERT_NE(port, nullptr) << error.message;
  pair.Send({1, 2, 3, 4, 5, 6});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (port->QueuedBytes() < 6 && std::chrono::steady_clock::now() < deadline) {
    port->WaitForInput(0, 50);
  }
  port->WaitForInput(6, 30);  // nothing more comes: it holds the six and times out
  EXPECT_EQ(port->QueuedBytes(), 6u);
  pair.Send({7, 8});
  uint8_t got[8] = {};
  ASSERT_EQ(port->Read(got, 8), 8u);
  EXPECT_EQ(std::vector<uint8_t>(got, got + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));

  pair.Send({9, 10, 11});
  while (port->QueuedBytes() < 3 && std::chrono::steady_clock::now() < deadline) {
    port->WaitForInput(0, 50);
  }
  port->WaitForInput(3, 30);
  port->PurgeInput();
  EXPECT_EQ(port->QueuedBytes(), 0u);
}

TEST(OpenSerialPort, IndicesAboveFiveOpenNothing) {
  PtyPair pair;
  const PortTable table(7, pair.slavePath());
  for (unsigned index : {6u, 7u, 100u}) {
    OpenError error;
    EXPECT_EQ(OpenSerialPort(index, table, &error), nullptr);
    EXPECT_EQ(error.failure, OpenFailure::kNone) << "nothing is even tried at " << index;
  }
  EXPECT_NE(OpenSerialPort(5, PortTable(6, pair.slavePath())), nullptr);
}

TEST(OpenSerialPort, IndexWithoutADeviceIsRefused) {
  OpenError error;
  EXPECT_EQ(OpenSerialPort(2, PortTable{"/dev/a", "/dev/b"}, &error), nullptr);
  EXPECT_EQ(error.failure, OpenFailure::kNoSuchDevice);
  EXPECT_NE(error.message.find("COM3"), std::string::npos) << error.message;
}

TEST(PortTable, ANamedDeviceBecomesCom1) {
  const PortTable table = PortTableWith("/dev/pts/9", {"/dev/ttyUSB0", "/dev/pts/9", "/dev/ttyS0"});
  EXPECT_EQ(table, (PortTable{"/dev/pts/9", "/dev/ttyUSB0", "/dev/ttyS0"}));
}

}  // namespace
}  // namespace mivo
