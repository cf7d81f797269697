// What only the TCP backend has to get right: addresses, the ways a
// connection fails to come up, and a far end that goes away.
#include "serial/tcp/tcp_serial_port.h"

#include <gtest/gtest.h>

#include <chrono>

#include "serial/open_port.h"
#include "serial/serial_ops.h"
#include "tests/support/loopback_peer.h"

namespace mivo {
namespace {

using testing::LoopbackPeer;

// The port must be a decimal number from 0 to 65535, so 65536 fails by one. An IPv6 host needs
// brackets, which are stripped from the result; without them "::1:1234" does not show where the
// host ends, and is refused.
TEST(SplitHostPort, TakesHostsAndPortsApart) {
  struct Case {
    const char* address;
    bool ok;
    const char* host;
    const char* port;
  };
  const Case cases[] = {
      {"127.0.0.1:1234", true, "127.0.0.1", "1234"},
      {"localhost:5", true, "localhost", "5"},
      {"[::1]:65535", true, "::1", "65535"},
      {"amiga.lan:0", true, "amiga.lan", "0"},
      {"amiga.lan:65536", false, "", ""},
      {"amiga.lan:12x", false, "", ""},
      {"amiga.lan:", false, "", ""},
      {":1234", false, "", ""},
      {"1234", false, "", ""},
      {"::1:1234", false, "", ""},
      {"[::1]1234", false, "", ""},
  };
  for (const auto& c : cases) {
    std::string host, port;
    EXPECT_EQ(SplitHostPort(c.address, &host, &port), c.ok) << c.address;
    // On a refusal the two outputs are not checked, so callers should not count on their contents.
    if (c.ok) {
      EXPECT_EQ(host, c.host) << c.address;
      EXPECT_EQ(port, c.port) << c.address;
    }
  }
}

class TcpOpen : public ::testing::Test {
 protected:
  // Opens `name` through the one open-by-name function and expects it refused.
  OpenError Refused(const std::string& name) {
    OpenError error;
    EXPECT_EQ(OpenPortByName(name, &error), nullptr) << name;
    // The message has to repeat the name as given, so that the user sees which port was meant.
    EXPECT_NE(error.message.find(name), std::string::npos) << error.message;
    return error;
  }
};

TEST_F(TcpOpen, AMalformedAddressSaysHowToWriteOne) {
  // No address at all, no host, and a port that is not a number.
  for (const char* name : {"tcp:", "tcp:1234", "tcp:host:port"}) {
    const OpenError error = Refused(name);
    // The search is case-sensitive, so echoing the given "tcp:host:port" does not satisfy it; the
    // message must spell out the pattern.
    EXPECT_NE(error.message.find("tcp:HOST:PORT"), std::string::npos) << error.message;
  }
}

TEST_F(TcpOpen, NothingListeningIsAConnectionRefused) {
  LoopbackPeer peer;
  // The peer is created first to obtain a real loopback address, then stops listening, so that the
  // connect is turned down.
  peer.StopListening();
  const OpenError error = Refused("tcp:" + peer.address());
  EXPECT_EQ(error.failure, OpenFailure::kConnectionRefused);
  EXPECT_NE(error.message.find("connection refused"), std::string::npos) << error.message;
}

TEST_F(TcpOpen, AnUnknownHostIsSaidSo) {
  // The .invalid domain is reserved and never resolves, so the test does not depend on the
  // network's names.
  const OpenError error = Refused("tcp:no-such-amiga.invalid:1234");
  EXPECT_EQ(error.failure, OpenFailure::kUnknownHost);
  EXPECT_NE(error.message.find("unknown host no-such-amiga.invalid"), std::string::npos)
      << error.message;
}

TEST(TcpPort, TheEmulatorsUrlFormConnectsToo) {
  LoopbackPeer peer;
  OpenError error;
  auto port = OpenPortByName("tcp://" + peer.address(), &error);
  ASSERT_NE(port, nullptr) << error.message;
  ASSERT_TRUE(peer.Accept());
  peer.Send({'C', 'O', 'N', 'T'});
  uint8_t got[4] = {};
  // No time-outs were set, so this also relies on a new port waiting for the full count.
  ASSERT_EQ(port->Read(got, 4), 4u);
  EXPECT_EQ(std::string(got, got + 4), "CONT");
}

// Each test starts with a connected pair. The port is declared after the peer and is therefore
// destroyed first.
class TcpFarEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenError error;
    port = OpenTcpSerialPort(peer.address(), &error);
    ASSERT_NE(port, nullptr) << error.message;
    ASSERT_TRUE(peer.Accept());
  }
  uint32_t MsSince(std::chrono::steady_clock::time_point start) {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
  }
  LoopbackPeer peer;
  std::unique_ptr<SerialPort> port;
};

TEST_F(TcpFarEnd, ALineClosedMidReadGivesWhatCameAndDoesNotWait) {
  port->SetReadTimeouts({});  // a read that waits for the full count
  peer.Send({1, 2, 3});
  peer.Close();
  const auto start = std::chrono::steady_clock::now();
  uint8_t got[1024] = {};
  // The three bytes sent before the close still arrive; the end of the stream then finishes a read
  // that asked for 1024.
  EXPECT_EQ(port->Read(got, sizeof got), 3u);
  EXPECT_EQ(got[2], 3);
  EXPECT_EQ(port->Read(got, 4), 0u);
  // Real time over both reads, the second of which meets a line already at its end.
  EXPECT_LT(MsSince(start), 2000u);
}

TEST_F(TcpFarEnd, AClosedLineWritesNothingAndDrainsAtOnce) {
  peer.Close();
  const std::vector<uint8_t> block(64 * 1024, 0x55);
  uint32_t written = 0;
  // The first write may still land in the socket's buffer; the next ones cannot.
  for (int i = 0; i < 50; ++i) written = port->Write(block.data(), block.size());
  EXPECT_EQ(written, 0u);
  const auto start = std::chrono::steady_clock::now();
  port->DrainOutput();
  EXPECT_LT(MsSince(start), 2000u);
}

TEST_F(TcpFarEnd, TheRateIsStoredAndTheLineReadsClean) {
  EXPECT_EQ(port->GetBaudRate(), 9600u);
  // A TCP connection has no line speed, so even an odd rate is accepted and read back.
  EXPECT_TRUE(port->SetBaudRate(31200));
  EXPECT_EQ(port->GetBaudRate(), 31200u);
  peer.Send({9, 9});
  peer.Close();
  // A closed far end is not a line error: the line still counts as clear, and the two bytes sent
  // before the close can be drained.
  EXPECT_TRUE(WaitLineClear(port.get()));
  uint8_t buffer[kTransferBufferSize];
  DrainInput(port.get(), buffer);
  EXPECT_EQ(port->QueryStatus().errors, 0u);
  EXPECT_EQ(port->QueuedBytes(), 0u);
}

TEST_F(TcpFarEnd, WaitingOnAClosedLineDoesNotSpinForEver) {
  peer.Close();
  uint8_t byte = 0;
  port->SetReadTimeouts({});
  // This read meets the end of the stream, so the waits below run on a line already known to be
  // closed.
  EXPECT_EQ(port->Read(&byte, 1), 0u);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) port->WaitForInput(0, 20);
  // Five waits of 20 ms come to about 100 ms; returning sooner passes too, and only waits that far
  // outlast their limit fail.
  EXPECT_LT(MsSince(start), 1000u);
}

}  // namespace
}  // namespace mivo
