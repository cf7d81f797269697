// The contract suite on the in-memory line and on a Win32 COM port, whose
// far end is a second COM port on the same null-modem cable (under Wine: two
// pseudo-terminals joined by a relay).
#include "serial/win32/win32_serial_port.h"
#include "tests/serial/serial_port_contract.h"
#include "tests/support/flood_pattern.h"
#include "tests/win32/wine_rig.h"

namespace mivo {
namespace {

// Holds both ends of the cable: port_ is the end under test and peer_ plays the far side. A
// constructor cannot report failure by returning a value, so it records a test failure and leaves
// a port null. Call ready() before anything that uses the ports.
class ComRig final : public PortRig {
 public:
  ComRig() {
    const testing::TestPorts ports = testing::TestComPorts();
    if (ports.peer.empty()) {
      ADD_FAILURE() << testing::kPortsHelp;
      return;
    }
    OpenError error;
    port_ = OpenWin32SerialPort(ports.port, &error);
    if (!port_) ADD_FAILURE() << error.message;
    peer_ = OpenWin32SerialPort(ports.peer, &error);
    if (!peer_) ADD_FAILURE() << error.message;
    if (!port_ || !peer_) return;
    // Whatever an earlier test left on the cable goes.
    port_->PurgeInput();
    peer_->PurgeInput();
  }
  // The threads write through peer_, so they are joined before the members go, and a std::thread
  // destroyed while joinable would end the program. This also works after a failed constructor,
  // because PeerStopFlood returns before touching a port when no flood was started.
  ~ComRig() override {
    PeerStopFlood();
    for (auto& sender : senders_) sender.join();
  }
  bool ready() const { return port_ && peer_; }

  SerialPort& port() override { return *port_; }
  void PeerSend(const std::vector<uint8_t>& bytes) override {
    peer_->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  void PeerSendAfter(uint32_t ms, const std::vector<uint8_t>& bytes) override {
    // The bytes are captured by copy, since the caller's vector may be gone by the time the delay
    // is over.
    senders_.emplace_back([this, ms, bytes] {
      Sleep(ms);
      PeerSend(bytes);
    });
  }
  std::vector<uint8_t> PeerReceive(size_t count) override {
    std::vector<uint8_t> got(count);
    peer_->SetReadTimeouts({0, 0, 3000});
    const uint32_t n = peer_->Read(got.data(), static_cast<uint32_t>(count));
    // A shortfall is not reported as a failure here; the caller sees it as a vector shorter than
    // count.
    got.resize(n);
    return got;
  }
  // Polls for up to 3 seconds and returns the last count seen, which may be below the one asked
  // for or above it.
  uint32_t AwaitQueued(uint32_t count) override {
    Clock& clock = port_->clock();
    const uint32_t start = clock.NowMs();
    uint32_t queued = 0;
    while ((queued = port_->QueuedBytes()) < count && ElapsedMs(start, clock.NowMs()) < 3000) {
      Sleep(1);
    }
    return queued;
  }
  bool KeepsOddRates() const override { return !testing::RunningUnderWine(); }
  bool PeerStartFlood() override {
    // An earlier stop leaves the flag at 1, and a new flood would end before its first write if it
    // were not reset.
    stopFlood_ = 0;
    // A write that the full line holds ends on the stop, as on a cancel.
    peer_->WatchCancel(&stopFlood_);
    flooder_ = std::thread([this] {
      std::vector<uint8_t> piece(1024);
      uint64_t at = 0;
      while (stopFlood_.load() == 0) {
        for (uint8_t& byte : piece) byte = testing::FloodByte(at++);
        const uint32_t sent = peer_->Write(piece.data(), static_cast<uint32_t>(piece.size()));
        // Steps back over what was not sent, so the pattern goes on without a gap: if 1000 of 1024
        // bytes went out, the position drops by 24 and the next piece starts at the first unsent
        // byte.
        at -= piece.size() - sent;
      }
    });
    return true;
  }
  // The order matters: the flag ends the loop and any held write, the join waits for the thread,
  // and only then is the flag taken away from peer_. Draining comes last, when nothing refills the
  // line. A second call finds no joinable thread and returns.
  void PeerStopFlood() override {
    stopFlood_ = 1;
    if (!flooder_.joinable()) return;
    flooder_.join();
    peer_->WatchCancel(nullptr);
    // What the relay still holds must not reach the next test.
    ReadAwayUntilQuiet(*port_);
  }
  void PeerDiscardUntilQuiet() override { ReadAwayUntilQuiet(*peer_); }

 private:
  // Each byte that arrives restarts the 500 ms of quiet, so this does not return while the other
  // end keeps sending. The caller's read timeouts are put back at the end.
  static void ReadAwayUntilQuiet(SerialPort& end) {
    const ReadTimeouts before = end.GetReadTimeouts();
    end.SetReadTimeouts({ReadTimeouts::kNoWait, 0, 0});
    std::vector<uint8_t> buffer(4096);
    Clock& clock = end.clock();
    uint32_t lastByteAt = clock.NowMs();
    while (ElapsedMs(lastByteAt, clock.NowMs()) < 500) {
      end.WaitForInput(0, 100);
      if (end.Read(buffer.data(), static_cast<uint32_t>(buffer.size())) > 0) {
        lastByteAt = clock.NowMs();
      }
    }
    end.SetReadTimeouts(before);
  }

  std::unique_ptr<SerialPort> port_;
  std::unique_ptr<SerialPort> peer_;
  std::vector<std::thread> senders_;
  std::atomic<uint8_t> stopFlood_{0};
  std::thread flooder_;
};

INSTANTIATE_TEST_SUITE_P(
    Backends, SerialPortContract,
    ::testing::Values(Backend{"MemoryLine", [] { return std::make_unique<MemoryRig>(); }},
                      Backend{"Win32Com",
                              []() -> std::unique_ptr<PortRig> {
                                // The lambda spells out its return type because its two returns
                                // differ, nullptr and a pointer to ComRig. A rig that is not ready
                                // has already recorded why.
                                auto rig = std::make_unique<ComRig>();
                                if (!rig->ready()) return nullptr;
                                return rig;
                              }}),
    [](const ::testing::TestParamInfo<Backend>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace mivo
