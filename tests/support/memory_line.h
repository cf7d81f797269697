// An in-memory serial line with a scripted peer, for exact bytes on the wire.
// Time is a FakeClock: bytes can be scheduled to arrive later, and every wait
// of the code under test moves the clock forward to the next arrival instead of
// sleeping.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "serial/serial_port.h"
#include "tests/support/fake_clock.h"

namespace mivo::testing {

class MemoryLine final : public SerialPort {
 public:
  // Called after every write of the PC with the bytes written; a scripted peer
  // answers through Deliver/DeliverAfter.
  using Responder = std::function<void(MemoryLine& line, const std::vector<uint8_t>& written)>;

  explicit MemoryLine(uint32_t clockStart = 0) : clock_(clockStart) {}

  // --- the peer's side ---
  void Deliver(const std::vector<uint8_t>& bytes);
  void Deliver(const std::string& text);
  // Arrives `ms` after now.
  void DeliverAfter(uint32_t ms, const std::vector<uint8_t>& bytes);
  void DeliverAfter(uint32_t ms, const std::string& text);
  // Adds bits to the error word, now or `ms` later.
  void InjectErrors(uint32_t errors, uint32_t afterMs = 0);
  // The far end goes away now / `ms` later (an adapter pulled out): bytes that
  // came before stay queued, nothing scheduled after it comes, writes go
  // nowhere and the port says the line is gone.
  void HangUp() { HangUpAfter(0); }
  void HangUpAfter(uint32_t ms);
  // Errors that every query reports again, as on a line that keeps failing.
  void SetStickyErrors(uint32_t errors) { stickyErrors_ = errors; }
  void OnWrite(Responder responder) { responder_ = std::move(responder); }
  // Called each time the code under test idles for input, before the clock
  // moves: a test can act "while the PC waits" (a cancel, a late arrival).
  void OnIdle(std::function<void(MemoryLine& line)> hook) { idle_ = std::move(hook); }

  // Everything the PC wrote, in order.
  const std::vector<uint8_t>& written() const { return written_; }
  std::string WrittenText() const { return std::string(written_.begin(), written_.end()); }
  void ClearWritten() { written_.clear(); }
  // Bytes still waiting for the PC (arrived or scheduled).
  size_t Pending() const;
  size_t Arrived() const { return input_.size(); }
  FakeClock& fakeClock() { return clock_; }
  const std::vector<uint32_t>& rateHistory() const { return rates_; }
  int queries() const { return queries_; }
  int inputPurges() const { return inputPurges_; }
  int outputPurges() const { return outputPurges_; }
  // True once a read had to give up because nothing more was scheduled: on a
  // real line it would have waited for ever.
  bool starved() const { return starved_; }
  // A rate the line refuses, as a driver would.
  void RefuseRate(uint32_t rate) { refused_.push_back(rate); }

  // --- SerialPort ---
  LineStatus QueryStatus() override;
  uint32_t QueuedBytes() override;
  void PurgeInput() override;
  void PurgeOutput() override { ++outputPurges_; }
  void DrainOutput() override {}
  uint32_t Read(uint8_t* dst, uint32_t count) override;
  uint32_t Write(const uint8_t* src, uint32_t count) override;
  bool SetBaudRate(uint32_t rate) override;
  uint32_t GetBaudRate() override { return rate_; }
  void SetReadTimeouts(const ReadTimeouts& timeouts) override { timeouts_ = timeouts; }
  ReadTimeouts GetReadTimeouts() override { return timeouts_; }
  void WaitForInput(uint32_t queued, uint32_t ms) override;
  bool LineGone() override;
  Clock& clock() override { return clock_; }

 private:
  struct Arrival {
    uint32_t at;  // absolute fake time
    std::vector<uint8_t> bytes;
    uint32_t errors;
    bool hangUp = false;
  };
  void Schedule(uint32_t ms, const std::vector<uint8_t>& bytes, uint32_t errors,
                bool hangUp = false);
  // Moves every arrival that is due into the input queue.
  void Pump();
  // The time of the next scheduled arrival; false when there is none.
  bool NextArrival(uint32_t& at) const;
  uint32_t Take(uint8_t* dst, uint32_t count);

  FakeClock clock_;
  std::deque<uint8_t> input_;
  std::deque<Arrival> scheduled_;  // kept in order of time
  std::vector<uint8_t> written_;
  uint32_t errors_ = 0;
  uint32_t stickyErrors_ = 0;
  int queries_ = 0;
  uint32_t rate_ = 9600;
  std::vector<uint32_t> rates_;
  std::vector<uint32_t> refused_;
  ReadTimeouts timeouts_;
  Responder responder_;
  std::function<void(MemoryLine& line)> idle_;
  int inputPurges_ = 0;
  int outputPurges_ = 0;
  bool starved_ = false;
  bool gone_ = false;
};

}  // namespace mivo::testing
