// The contract suite on the in-memory line, the POSIX backend on a real
// pseudo-terminal and the TCP backend on a loopback connection.
#include "tests/serial/serial_port_contract.h"

#include "serial/posix/posix_serial_port.h"
#include "serial/tcp/tcp_serial_port.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/pty_pair.h"

namespace mivo {
namespace {

// These overloads give the rig template one spelling for both kinds of peer. They must stay above
// it: the peers live in the testing namespace, so argument-dependent lookup would not find
// functions declared here later.
int FdOf(testing::PtyPair& pair) { return pair.master(); }
int FdOf(testing::LoopbackPeer& peer) { return peer.connection(); }
void HangUp(testing::PtyPair& pair) { pair.HangUp(); }
void HangUp(testing::LoopbackPeer& peer) { peer.Close(); }

// A port on a real line, a pseudo-terminal or a loopback connection, whose
// far end `Peer` the test plays.
template <typename Peer>
class RealLineRig final : public PortRig {
 public:
  using Open = std::unique_ptr<SerialPort> (*)(Peer& peer, OpenError* error);
  explicit RealLineRig(Open open) {
    OpenError error;
    port_ = open(peer_, &error);
    // ADD_FAILURE, since the ASSERT macros return from the function and cannot be used in a
    // constructor.
    if (!port_) ADD_FAILURE() << error.message;
  }
  // The threads use peer_ through this, and destroying a joinable std::thread ends the program, so
  // all are joined before any member goes.
  ~RealLineRig() override {
    PeerStopFlood();
    for (auto& sender : senders_) sender.join();
  }
  SerialPort& port() override { return *port_; }
  void PeerSend(const std::vector<uint8_t>& bytes) override { peer_.Send(bytes); }
  void PeerSendAfter(uint32_t ms, const std::vector<uint8_t>& bytes) override {
    // Copies the bytes, because the caller's vector may be gone when the delay ends.
    senders_.emplace_back([this, ms, bytes] {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      peer_.Send(bytes);
    });
  }
  std::vector<uint8_t> PeerReceive(size_t count) override { return peer_.Receive(count); }
  uint32_t AwaitQueued(uint32_t count) override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    uint32_t queued = 0;
    while ((queued = port_->QueuedBytes()) < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // May be less than asked for after the 3 s deadline, so callers compare the count themselves.
    return queued;
  }
  bool PeerHangUp() override {
    HangUp(peer_);
    return true;
  }
  bool PeerStartFlood() override {
    flooder_ = std::thread([this] { testing::Flood(FdOf(peer_), stopFlood_); });
    return true;
  }
  void PeerStopFlood() override {
    // Harmless without a flood, as the destructor relies on. The rig never clears the flag.
    stopFlood_ = true;
    if (flooder_.joinable()) flooder_.join();
  }

 private:
  // Declared before port_, so it exists when the port is opened on it and outlives the port.
  Peer peer_;
  std::unique_ptr<SerialPort> port_;
  std::vector<std::thread> senders_;
  std::atomic<bool> stopFlood_{false};
  std::thread flooder_;
};

std::unique_ptr<SerialPort> OpenPty(testing::PtyPair& pair, OpenError* error) {
  // Cooked mode would alter some byte values, so the byte-for-byte test needs the opened port to
  // set raw mode itself.
  pair.MakeSlaveCooked();
  return OpenPosixSerialPort(pair.slavePath(), error);
}

std::unique_ptr<SerialPort> OpenTcp(testing::LoopbackPeer& peer, OpenError* error) {
  auto port = OpenTcpSerialPort(peer.address(), error);
  // Accepting after the connect works on one thread, because the system completes connections to a
  // listening socket by itself.
  if (port && !peer.Accept()) ADD_FAILURE() << "the port did not connect";
  return port;
}

INSTANTIATE_TEST_SUITE_P(
    Backends, SerialPortContract,
    ::testing::Values(
        Backend{"MemoryLine", [] { return std::make_unique<MemoryRig>(); }},
        Backend{"PosixPty",
                [] { return std::make_unique<RealLineRig<testing::PtyPair>>(OpenPty); }},
        Backend{"TcpLoopback",
                [] { return std::make_unique<RealLineRig<testing::LoopbackPeer>>(OpenTcp); }}),
    [](const ::testing::TestParamInfo<Backend>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace mivo
