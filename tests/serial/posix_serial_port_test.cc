/*
 * Opens the slave end of a pseudo-terminal as the port and plays the device from the master end,
 * by sending bytes, hanging up or reading the settings. While it waits, the port takes bytes from
 * the driver into a store of its own, so QueuedBytes, Read and PurgeInput have to treat both as
 * one queue. Waits for bytes to arrive run in loops with a deadline, so a port that misses them
 * fails the test instead of hanging it. The last tests pick devices by their index in a port
 * table.
 */
#include "serial/posix/posix_serial_port.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "serial/port_table.h"
#include "serial/posix/termios2_shim.h"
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
  // Linux lets a privileged process past TIOCEXCL, so a suite run as root needs a refusal that
  // holds without it.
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

// Root opens any device: as root the open runs in a child that has given up
// root for an ordinary user's id, as a user outside the dialout group would.
TEST(PosixSerialPort, PermissionDeniedNamesTheDialoutGroup) {
  PtyPair pair;
  ASSERT_EQ(chmod(pair.slavePath().c_str(), 0), 0);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  // The child reports through the pipe and its exit code, because a check that failed in it would
  // not count in the parent.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeFds[0]);
    constexpr uid_t kNobody = 65534;
    // The group goes first: once the user id is no longer root's, setgid would be refused. Exit
    // code 2 fails the check for 0 below.
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(2);
    OpenError error;
    const bool opened = OpenPosixSerialPort(pair.slavePath(), &error) != nullptr;
    const std::string said = std::to_string(static_cast<int>(error.failure)) + " " + error.message;
    (void)!write(pipeFds[1], said.data(), said.size());
    _exit(opened ? 1 : 0);
  }
  // Without this close the parent would hold a write end itself, and the loop below would never
  // reach end of file.
  close(pipeFds[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the open was not refused: " << said;
  // A starts-with test: the space after the number keeps 1 from matching 12.
  EXPECT_EQ(said.rfind(std::to_string(static_cast<int>(OpenFailure::kPermissionDenied)) + " ", 0),
            0u)
      << said;
  EXPECT_NE(said.find("dialout"), std::string::npos) << said;
}

TEST(PosixSerialPort, PseudoTerminalReadsCleanAndTakesModemLineFailures) {
  PtyPair pair;
  OpenError error;
  auto port = OpenPosixSerialPort(pair.slavePath(), &error);
  ASSERT_NE(port, nullptr) << error.message;
  // A pseudo-terminal has no modem lines, and the failed queries must count neither as line errors
  // nor as a line that is not clear.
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
  // Multiples of 7 modulo 256 repeat only after 256 bytes, so a lost or swapped piece shows in the
  // comparison.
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
  // Joined before the assertion below: leaving the test with the thread still joinable would end
  // the program.
  peer.join();
  EXPECT_EQ(port->QueuedBytes(), kBytes);
  // At most 25 calls for 100 pieces; waking for each piece would take close to 100.
  EXPECT_LE(calls, kPieces / 4) << "pieces awaited as one count";
  std::vector<uint8_t> got(kBytes);
  ASSERT_EQ(port->Read(got.data(), kBytes), kBytes);
  EXPECT_EQ(got, sent);
}

// A device that hung up is readable for ever with nothing to read: the waits
// idle through their time on it instead of spinning, also with part of a
// block held (what came before the hang-up), and the port says it is gone.
TEST(PosixSerialPort, WaitsOnAHungUpDeviceDoNotSpin) {
  for (const uint32_t held : {0u, 100u}) {
    SCOPED_TRACE(held == 0 ? "nothing held" : "part of a block held");
    PtyPair pair;
    OpenError error;
    auto port = OpenPosixSerialPort(pair.slavePath(), &error);
    ASSERT_NE(port, nullptr) << error.message;
    if (held > 0) {
      pair.Send(std::vector<uint8_t>(held, 0x42));
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (port->QueuedBytes() < held && std::chrono::steady_clock::now() < deadline) {
        port->WaitForInput(0, 50);
      }
      port->WaitForQueued(1024, 1);  // takes them in from the driver
      ASSERT_EQ(port->QueuedBytes(), held);
    }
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
      // Passing held says how many bytes are known already, so those do not end the wait.
      port->WaitForInput(held, 100);
      waits += 2;
    }
    const double elapsedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(port->LineGone());
    EXPECT_EQ(port->QueuedBytes(), held) << "what came before the hang-up can still be read";
    // Waits of 100 ms, two to a round, fill the 500 ms with about 6; waits that returned at once
    // would run up far more than 100.
    EXPECT_LT(waits, 100) << "each wait should idle, not return at once";
    EXPECT_LT(cpuNow() - cpuBefore, elapsedMs / 4) << "the waits spun on the hung-up device";
  }
}

// Closing puts back what opening found: the terminal's modes, its control
// characters and its rate, once the port has changed all of them.
TEST(PosixSerialPort, ClosingPutsBackEveryTerminalSettingItFound) {
  PtyPair pair;
  pair.MakeSlaveCooked();
  // Linux gives the slave's settings on the master end, so they can be set and read without
  // opening the slave. 57600 differs from the port's 19200 below, so a rate left behind would
  // show.
  ASSERT_TRUE(posix::SetArbitraryBaudRate(pair.master(), 57600));
  posix::LineSettings found;
  ASSERT_TRUE(posix::DeviceLineSettings(pair.master()).read(found));
  {
    OpenError error;
    auto port = OpenPosixSerialPort(pair.slavePath(), &error);
    ASSERT_NE(port, nullptr) << error.message;
    ASSERT_TRUE(port->SetBaudRate(19200));
    port->WaitForQueued(500, 1);  // VMIN changes while the rest of a block is awaited
    posix::LineSettings open;
    ASSERT_TRUE(posix::DeviceLineSettings(pair.master()).read(open));
    // Without a change here, the comparison after the close would pass even if nothing were put
    // back.
    EXPECT_NE(open, found) << "the port runs raw, at its own rate";
  }
  posix::LineSettings after;
  ASSERT_TRUE(posix::DeviceLineSettings(pair.master()).read(after));
  EXPECT_EQ(after, found);
  EXPECT_EQ(after.ospeed, 57600u);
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
  // These two arrive after the port took in the first six, so the read has to join its own store
  // and the driver's queue in order.
  pair.Send({7, 8});
  uint8_t got[8] = {};
  ASSERT_EQ(port->Read(got, 8), 8u);
  EXPECT_EQ(std::vector<uint8_t>(got, got + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));

  pair.Send({9, 10, 11});
  while (port->QueuedBytes() < 3 && std::chrono::steady_clock::now() < deadline) {
    port->WaitForInput(0, 50);
  }
  // Moves the three bytes into the port's own store, so the purge has to empty that and not just
  // the driver's queue.
  port->WaitForInput(3, 30);
  port->PurgeInput();
  EXPECT_EQ(port->QueuedBytes(), 0u);
}

TEST(OpenSerialPort, IndicesAboveFiveOpenNothing) {
  PtyPair pair;
  // Seven entries, so index 6 has a device and is still not opened: the limit is on the index, not
  // on the table's length. Index 5 is the last that opens.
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
  // Index 2 is the third port, hence COM3 in the message, and the table ends at index 1.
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
