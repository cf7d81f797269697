// The emulated cable: bytes pass both ways unchanged without faults, each
// fault does what it says, the same seed gives the same faults, and a paced
// cable takes at least the byte time of what it carries.
#include "testbed/cable/emulated_cable.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include "serial/posix/posix_serial_port.h"
#include "tests/support/file_bytes.h"

namespace mivo::bench {
namespace {

using mivo::testing::Pattern;

// One end of the cable, opened raw as a serial program would.
class End {
 public:
  // Raw mode is needed for byte comparisons: a cooked terminal would echo, translate CR and LF and
  // hold input back until a line ends. A failed open leaves a negative descriptor, which ok()
  // reports.
  explicit End(const std::string& device) {
    fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio{};
    if (fd_ >= 0 && tcgetattr(fd_, &tio) == 0) {
      cfmakeraw(&tio);
      tcsetattr(fd_, TCSANOW, &tio);
    }
  }
  ~End() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // A non-blocking write may take only part of the bytes, so `done` moves on by what was taken.
  // When the line is full, poll waits for room for at most 20 ms before the next try.
  void Send(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else {
        pollfd pfd{fd_, POLLOUT, 0};
        ::poll(&pfd, 1, 20);
      }
    }
  }
  // Everything that comes until the line has been quiet for `quietMs`.
  std::vector<uint8_t> ReceiveUntilQuiet(int quietMs = 300) {
    std::vector<uint8_t> got;
    for (;;) {
      pollfd pfd{fd_, POLLIN, 0};
      // The quiet time starts anew with each poll, so it limits the gap between arrivals, not the
      // whole reception. It must be longer than the longest pause the cable makes between bytes.
      if (::poll(&pfd, 1, quietMs) <= 0) return got;
      uint8_t buffer[4096];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n > 0) got.insert(got.end(), buffer, buffer + n);
    }
  }

 private:
  int fd_ = -1;
};

// EXPECT_TRUE, because ASSERT_TRUE returns without a value and cannot be used in a function that
// gives one. Callers must therefore check for null themselves.
std::unique_ptr<EmulatedCable> Cable(const CableConfig& config) {
  std::string error;
  auto cable = EmulatedCable::Start(config, &error);
  EXPECT_TRUE(cable) << error;
  return cable;
}

// What `sent` becomes on its way from A to B with these faults.
std::vector<uint8_t> Carried(const FaultRates& rates, uint64_t seed,
                             const std::vector<uint8_t>& sent, FaultCounts* counts = nullptr) {
  CableConfig config;
  config.baud = 0;
  config.towardB = rates;
  config.seed = seed;
  auto cable = Cable(config);
  if (!cable) return {};
  // Both ends are opened raw before the first byte is sent, so no byte meets a cooked terminal at
  // B. Declared after the cable, they also close before it is destroyed.
  End a(cable->DeviceA()), b(cable->DeviceB());
  a.Send(sent);
  auto got = b.ReceiveUntilQuiet();
  // Read after the line went quiet, so that the counts cover the bytes just received, and before
  // the cable goes away on return.
  if (counts) *counts = cable->Counts(Toward::kB);
  return got;
}

TEST(EmulatedCable, CarriesEveryByteBothWaysUnchangedWithoutFaults) {
  auto cable = Cable({});
  ASSERT_TRUE(cable);
  End a(cable->DeviceA()), b(cable->DeviceB());
  ASSERT_TRUE(a.ok() && b.ok());
  const auto there = Pattern(3000, 1), back = Pattern(2000, 2);
  // Both directions are loaded before either is read, so the cable has traffic both ways at once.
  a.Send(there);
  b.Send(back);
  EXPECT_EQ(b.ReceiveUntilQuiet(), there);
  EXPECT_EQ(a.ReceiveUntilQuiet(), back);
  EXPECT_EQ(cable->Counts(Toward::kB).bytes, 3000u);
  EXPECT_EQ(cable->Counts(Toward::kA).Faults(), 0u);
}

// A rate of 1.0 makes a fault certain for each byte, so exact counts can be expected. Carried
// starts a new cable each time and overwrites `counts`, so nothing adds up from one fault to the
// next.
TEST(EmulatedCable, EachFaultDoesWhatItSays) {
  const auto sent = Pattern(500, 3);
  FaultCounts counts;

  auto flipped = Carried({.flip = 1.0}, 1, sent, &counts);
  ASSERT_EQ(flipped.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    // XOR leaves a 1 only where the bits differ: 0x41 arriving as 0x45 gives 0x04, one bit set.
    EXPECT_EQ(__builtin_popcount(sent[i] ^ flipped[i]), 1) << "byte " << i;
  }
  EXPECT_EQ(counts.flipped, 500u);

  EXPECT_TRUE(Carried({.lose = 1.0}, 1, sent, &counts).empty());
  EXPECT_EQ(counts.lost, 500u);

  auto noisy = Carried({.noise = 1.0}, 1, sent, &counts);
  ASSERT_EQ(noisy.size(), 2 * sent.size());
  // Noise goes in front of the byte it accompanies: output 0 is noise, 1 is sent[0], 2 is noise, 3
  // is sent[1]. The noise values themselves are not compared.
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(noisy[2 * i + 1], sent[i]);
  EXPECT_EQ(counts.inserted, 500u);
}

TEST(EmulatedCable, BurstsTouchRunsOfBytes) {
  const auto sent = Pattern(400, 4);
  FaultCounts counts;
  auto got = Carried({.loseBurst = 0.01, .burstLength = 8}, 5, sent, &counts);
  // With no burst at all the bounds below would hold as 0 against 0 and show nothing. With 3
  // bursts they allow 6 to 24 lost bytes.
  ASSERT_GT(counts.bursts, 0u);
  EXPECT_GE(counts.lost, 2 * counts.bursts);
  EXPECT_LE(counts.lost, 8 * counts.bursts);
  EXPECT_EQ(got.size(), sent.size() - counts.lost);
}

TEST(EmulatedCable, TheSameSeedPutsTheFaultsOnTheSameBytes) {
  const auto sent = Pattern(20000, 5);
  const FaultRates rates{.flip = 1e-3, .lose = 1e-3, .noise = 1e-3, .flipBurst = 1e-4};
  const auto first = Carried(rates, 42, sent);
  // Makes sure faults did occur; two undamaged runs would be equal whatever the seed.
  EXPECT_NE(first, sent);
  EXPECT_EQ(Carried(rates, 42, sent), first);
  EXPECT_NE(Carried(rates, 43, sent), first);
}

TEST(EmulatedCable, APacedCableTakesTheByteTimeOfWhatItCarries) {
  CableConfig config;
  config.baud = 9600;  // 960 bytes a second
  auto cable = Cable(config);
  ASSERT_TRUE(cable);
  End a(cable->DeviceA()), b(cable->DeviceB());
  const auto sent = Pattern(240, 6);  // 250 ms on the line
  const auto start = std::chrono::steady_clock::now();
  a.Send(sent);
  EXPECT_EQ(b.ReceiveUntilQuiet(100), sent);
  // Only a lower bound is checked, as a busy machine can add delay. 240 bytes at 960 a second take
  // 250 ms, and 10 ms are left as slack.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(240));
}

TEST(EmulatedCable, FollowsTheRateEndASetsAndPassesItOn) {
  CableConfig config;
  config.followRate = true;
  auto cable = Cable(config);
  ASSERT_TRUE(cable);
  OpenError error;
  auto pc = OpenPosixSerialPort(cable->DeviceA(), &error);
  ASSERT_TRUE(pc) << error.message;
  // 31200 is not among the standard termios speed constants, so finding exactly this number in
  // PacingRate shows that it was not rounded to a neighbour such as 38400.
  ASSERT_TRUE(pc->SetBaudRate(31200));
  End b(cable->DeviceB());
  const uint8_t word[4] = {'?', 'C', 'O', 'N'};
  pc->Write(word, 4);
  EXPECT_EQ(b.ReceiveUntilQuiet(100).size(), 4u);
  EXPECT_EQ(cable->PacingRate(), 31200u);
}

}  // namespace
}  // namespace mivo::bench
