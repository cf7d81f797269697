// The contract suite on the in-memory line and the POSIX backend on a real
// pseudo-terminal.
#include "tests/serial/serial_port_contract.h"

#include "serial/posix/posix_serial_port.h"
#include "tests/support/pty_pair.h"

namespace mivo {
namespace {

class PtyRig final : public PortRig {
 public:
  PtyRig() {
    pair_.MakeSlaveCooked();
    OpenError error;
    port_ = OpenPosixSerialPort(pair_.slavePath(), &error);
    if (!port_) ADD_FAILURE() << error.message;
  }
  ~PtyRig() override {
    for (auto& sender : senders_) sender.join();
  }
  SerialPort& port() override { return *port_; }
  void PeerSend(const std::vector<uint8_t>& bytes) override { pair_.Send(bytes); }
  void PeerSendAfter(uint32_t ms, const std::vector<uint8_t>& bytes) override {
    senders_.emplace_back([this, ms, bytes] {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      pair_.Send(bytes);
    });
  }
  std::vector<uint8_t> PeerReceive(size_t count) override { return pair_.Receive(count); }
  uint32_t AwaitQueued(uint32_t count) override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    uint32_t queued = 0;
    while ((queued = port_->QueuedBytes()) < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return queued;
  }

 private:
  testing::PtyPair pair_;
  std::unique_ptr<SerialPort> port_;
  std::vector<std::thread> senders_;
};

INSTANTIATE_TEST_SUITE_P(
    Backends, SerialPortContract,
    ::testing::Values(Backend{"MemoryLine", [] { return std::make_unique<MemoryRig>(); }},
                      Backend{"PosixPty", [] { return std::make_unique<PtyRig>(); }}),
    [](const ::testing::TestParamInfo<Backend>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace mivo
