/*
 * Joins a PC-side serial port and a companion thread through two in-memory byte queues. Bytes the
 * PC writes go into one queue, which the server thread reads through its own end; answers travel
 * back through the other. Both ends share one cable object, so a port still works as an object
 * after the Amiga is gone. One mutex guards the queues, the line settings and the stop flag, and
 * one condition variable wakes waiting readers on either side. Stopping sets the flag, wakes them
 * and joins the thread.
 */
#include "sim/in_process_amiga.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "sim/companion.h"
#include "sim/peer_link.h"
#include "sim/server_thread.h"
#include "sim/type_modes.h"

namespace mivo::sim {

// Both directions of the cable and the PC end's line settings, under one lock.
struct InProcessAmiga::Cable {
  std::mutex mutex;
  // Shared by both directions, so a wake-up may be meant for the other end: waiters recheck their
  // own queue, and writers must use notify_all.
  std::condition_variable changed;
  std::deque<uint8_t> toPc;
  std::deque<uint8_t> toAmiga;
  uint32_t pcRate = 9600;
  ReadTimeouts timeouts;
  // Never cleared once set: from then on both ends refuse writes and no read waits.
  bool stopping = false;

  // Moves up to `count` bytes from `from` into `dst`.
  static uint32_t Take(std::deque<uint8_t>& from, uint8_t* dst, uint32_t count) {
    // Never waits, and the caller must hold the mutex. With 5 bytes queued and a count of 8 it
    // moves 5; from an empty queue it moves 0.
    const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(from.size()));
    std::copy_n(from.begin(), n, dst);
    from.erase(from.begin(), from.begin() + n);
    return n;
  }
};

namespace {

using Cable = InProcessAmiga::Cable;
using Lock = std::unique_lock<std::mutex>;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

class PcEnd final : public SerialPort {
 public:
  explicit PcEnd(std::shared_ptr<Cable> cable) : cable_(std::move(cable)) {}

  LineStatus QueryStatus() override { return {0, QueuedBytes()}; }
  uint32_t QueuedBytes() override {
    Lock lock(cable_->mutex);
    return static_cast<uint32_t>(cable_->toPc.size());
  }
  void PurgeInput() override {
    Lock lock(cable_->mutex);
    cable_->toPc.clear();
  }
  // Bytes written reach the Amiga at once: nothing waits to be sent.
  void PurgeOutput() override {}
  void DrainOutput() override {}

  uint32_t Read(uint8_t* dst, uint32_t count) override {
    Lock lock(cable_->mutex);
    Cable& c = *cable_;
    uint32_t got = Cable::Take(c.toPc, dst, count);
    // A copy, because the waits below release the mutex and SetReadTimeouts could change the
    // settings in the middle of this read.
    const ReadTimeouts t = c.timeouts;
    if (got == count || t.ReturnAtOnce()) return got;
    const auto start = steady_clock::now();
    const uint64_t totalMs = t.TotalMs(count);
    // The interval runs between bytes, so it counts only once something has arrived; before the
    // first byte only the total limit can end the wait.
    const bool useInterval = t.intervalMs != 0 && t.intervalMs != ReadTimeouts::kNoWait;
    auto lastByteAt = start;
    while (got < count && !c.stopping) {
      auto until = steady_clock::time_point::max();
      if (totalMs > 0) until = start + milliseconds(totalMs);
      if (steady_clock::now() >= until) break;
      // The earlier deadline wins: with 500 ms in total, a 20 ms interval and the last byte at 100
      // ms, the wait ends at 120 ms.
      if (useInterval && got > 0) until = std::min(until, lastByteAt + milliseconds(t.intervalMs));
      // Neither limit applies, so this waits without a deadline until bytes arrive or the cable
      // stops.
      if (until == steady_clock::time_point::max()) {
        c.changed.wait(lock);
      } else if (c.changed.wait_until(lock, until) == std::cv_status::timeout && c.toPc.empty()) {
        return got;
      }
      const uint32_t n = Cable::Take(c.toPc, dst + got, count - got);
      if (n > 0) {
        got += n;
        lastByteAt = steady_clock::now();
      }
    }
    if (got > 0) c.changed.notify_all();  // room for a paced writer
    return got;
  }

  uint32_t Write(const uint8_t* src, uint32_t count) override {
    Lock lock(cable_->mutex);
    if (cable_->stopping) return 0;
    cable_->toAmiga.insert(cable_->toAmiga.end(), src, src + count);
    cable_->changed.notify_all();
    return count;
  }

  bool SetBaudRate(uint32_t rate) override {
    Lock lock(cable_->mutex);
    cable_->pcRate = rate;
    return true;
  }
  uint32_t GetBaudRate() override {
    Lock lock(cable_->mutex);
    return cable_->pcRate;
  }
  void SetReadTimeouts(const ReadTimeouts& timeouts) override {
    Lock lock(cable_->mutex);
    cable_->timeouts = timeouts;
  }
  ReadTimeouts GetReadTimeouts() override {
    Lock lock(cable_->mutex);
    return cable_->timeouts;
  }

  void WaitForInput(uint32_t queued, uint32_t ms) override {
    Lock lock(cable_->mutex);
    // Returns on more than `queued` bytes, on the time-out or on a stop, without saying which, so
    // the caller has to look at the queue again.
    cable_->changed.wait_for(lock, milliseconds(ms),
                             [&] { return cable_->toPc.size() > queued || cable_->stopping; });
  }

  Clock& clock() override { return SystemClock(); }

 private:
  std::shared_ptr<Cable> cable_;
};

class AmigaEnd final : public PeerLink {
 public:
  explicit AmigaEnd(std::shared_ptr<Cable> cable) : cable_(std::move(cable)) {}

  size_t Read(uint8_t* dst, size_t count, uint32_t timeoutMs) override {
    Lock lock(cable_->mutex);
    cable_->changed.wait_for(lock, milliseconds(timeoutMs),
                             [&] { return !cable_->toAmiga.empty() || cable_->stopping; });
    // A stop wins over bytes still queued, so the server thread ends without working through the
    // rest.
    if (cable_->stopping) return 0;
    return Cable::Take(cable_->toAmiga, dst, static_cast<uint32_t>(count));
  }

  bool Write(const uint8_t* src, size_t count) override {
    Lock lock(cable_->mutex);
    if (cable_->stopping) return false;
    cable_->toPc.insert(cable_->toPc.end(), src, src + count);
    cable_->changed.notify_all();
    return true;
  }

  uint32_t PcBaudRate() override {
    Lock lock(cable_->mutex);
    return cable_->pcRate;
  }
  // WritePaced holds its stream back by this count; the queue itself has no upper limit.
  int32_t PcQueued() override {
    Lock lock(cable_->mutex);
    return static_cast<int32_t>(cable_->toPc.size());
  }
  bool Stopping() const override {
    Lock lock(cable_->mutex);
    return cable_->stopping;
  }

 private:
  std::shared_ptr<Cable> cable_;
};

}  // namespace

std::unique_ptr<InProcessAmiga> InProcessAmiga::Start(SimConfig config, std::string* error) {
  std::shared_ptr<TypeCommand> type;
  // Opened before the thread exists, so a failure can still reach the caller as null and `error`;
  // it also needs `config` before that is moved away.
  if (!TypeCommand::OpenIfAsked(config, type, error)) return nullptr;
  std::unique_ptr<InProcessAmiga> amiga(new InProcessAmiga);
  amiga->cable_ = std::make_shared<Cable>();
  amiga->server_ =
      StartServerThread([cable = amiga->cable_, type, config = std::move(config)]() mutable {
        AmigaEnd link(cable);
        if (type) {
          type->Serve(link, SystemClock());
          return;
        }
        Companion companion(std::move(config));
        companion.Serve(link);
      });
  return amiga;
}

InProcessAmiga::~InProcessAmiga() { Stop(); }

std::unique_ptr<SerialPort> InProcessAmiga::OpenPort() {
  {
    // A port opens at 9600 baud with zero read time-outs, whoever had it before.
    Lock lock(cable_->mutex);
    cable_->pcRate = 9600;
    cable_->timeouts = {};
  }
  return std::make_unique<PcEnd>(cable_);
}

void InProcessAmiga::Stop() {
  {
    // The lock must be released before the join: the server thread needs the mutex to see the
    // flag, and joining under it would deadlock.
    Lock lock(cable_->mutex);
    cable_->stopping = true;
    cable_->changed.notify_all();
  }
  // False after an earlier Stop, so the destructor may call it again.
  if (server_.joinable()) server_.join();
}

}  // namespace mivo::sim
