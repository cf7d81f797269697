#include "testbed/cable/emulated_cable.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "serial/posix/pseudo_terminal.h"
#include "serial/posix/termios2_shim.h"

namespace mivo::bench {
namespace {

using Clock = std::chrono::steady_clock;
using Nanos = std::chrono::nanoseconds;

// Bytes taken from a sender but not yet delivered, at most: about what a
// UART driver buffers, so that a fast sender is held back as on a real line.
constexpr size_t kInTransitLimit = 4096;
constexpr size_t kUnpacedInTransitLimit = 65536;
// Longest idle between looks at the stop flag and at end A's rate.
constexpr int kIdleLookMs = 20;
// Bytes due within this much of each other are delivered together.
constexpr Nanos kQuantum{1'000'000};
// Shortest sleep while bytes are in transit.
constexpr Nanos kShortestSleep{20'000};
// A thread put to sleep wakes up to a tenth of a millisecond late: the cable
// wakes this much before bytes are due and waits out the rest awake, so its
// own lateness stays out of the turns it carries.
constexpr Nanos kWakeAhead{150'000};

struct Timed {
  Clock::time_point at;
  uint8_t byte;
};

// One direction of the cable: its faults, its line and what is in transit.
class Lane {
 public:
  Lane(int from, int to, const FaultRates& rates, uint64_t seed)
      : from_(from), to_(to), rates_(rates), random_(seed) {}

  bool HasRoom(bool paced) const {
    return transit_.size() < (paced ? kInTransitLimit : kUnpacedInTransitLimit);
  }

  // Takes in what the sender has written, as far as there is room.
  bool Take(Clock::time_point now, Nanos byteTime, Nanos latency, bool paced) {
    const size_t limit = paced ? kInTransitLimit : kUnpacedInTransitLimit;
    bool took = false;
    while (transit_.size() < limit) {
      uint8_t chunk[1024];
      const size_t room = std::min(sizeof chunk, limit - transit_.size());
      const ssize_t n = ::read(from_, chunk, room);
      if (n <= 0) break;  // EAGAIN, or EIO while no one holds the other side
      took = true;
      for (ssize_t i = 0; i < n; ++i) Carry(chunk[i], now, byteTime, latency);
    }
    return took;
  }

  // Writes what is due; gives the time the next byte is due, if any.
  bool Deliver(Clock::time_point now, Clock::time_point& next) {
    uint8_t out[4096];
    while (!transit_.empty() && transit_.front().at <= now) {
      size_t n = 0;
      while (n < sizeof out && n < transit_.size() && transit_[n].at <= now) {
        out[n] = transit_[n].byte;
        ++n;
      }
      const ssize_t written = ::write(to_, out, n);
      if (written <= 0) break;  // the receiver's queue is full: kept for later
      transit_.erase(transit_.begin(), transit_.begin() + written);
    }
    if (transit_.empty()) return false;
    // Bytes in the middle of a stream go in batches, at most a quantum late,
    // as from a UART's FIFO or a USB packet; the last one arrives on time.
    next =
        std::max(transit_.front().at, std::min(transit_.front().at + kQuantum, transit_.back().at));
    return true;
  }

  FaultCounts Counts() {
    std::lock_guard lock(mutex_);
    return counts_;
  }

 private:
  double Draw() { return std::uniform_real_distribution<double>(0, 1)(random_); }
  uint8_t RandomByte() { return static_cast<uint8_t>(random_() & 0xFF); }
  uint32_t BurstLength() {
    const uint32_t longest = std::max<uint32_t>(2, rates_.burstLength);
    return 2 + static_cast<uint32_t>(random_() % (longest - 1));
  }

  // Puts one byte on the line: it starts once the line is free, takes one
  // byte time, and arrives `latency` after it has gone out.
  void Send(uint8_t byte, Clock::time_point now, Nanos byteTime, Nanos latency) {
    const Clock::time_point start = std::max(now, lineFreeAt_);
    lineFreeAt_ = start + byteTime;
    transit_.push_back({lineFreeAt_ + latency, byte});
  }

  enum Kind { kNone, kFlip, kLose, kNoise };

  // Decides what the line does to `byte`: per byte, the chance of a burst of
  // each kind, then of a single fault of each kind.
  Kind Decide() {
    if (burstLeft_ > 0) {
      --burstLeft_;
      return burstKind_;
    }
    if (!rates_.Any()) return kNone;
    double u = Draw();
    const std::pair<double, Kind> bursts[] = {
        {rates_.flipBurst, kFlip}, {rates_.loseBurst, kLose}, {rates_.noiseBurst, kNoise}};
    for (const auto& [p, kind] : bursts) {
      if (u < p) {
        ++counts_.bursts;
        // A noise burst is a run of noise bytes before this one; a flip or a
        // loss burst takes this byte and the ones after it.
        const uint32_t length = BurstLength();
        if (kind == kNoise) {
          noiseRun_ = length;
        } else {
          burstKind_ = kind;
          burstLeft_ = length - 1;
        }
        return kind;
      }
      u -= p;
    }
    const std::pair<double, Kind> singles[] = {
        {rates_.flip, kFlip}, {rates_.lose, kLose}, {rates_.noise, kNoise}};
    for (const auto& [p, kind] : singles) {
      if (u < p) return kind;
      u -= p;
    }
    return kNone;
  }

  void Carry(uint8_t byte, Clock::time_point now, Nanos byteTime, Nanos latency) {
    std::lock_guard lock(mutex_);
    ++counts_.bytes;
    switch (Decide()) {
      case kFlip:
        ++counts_.flipped;
        Send(static_cast<uint8_t>(byte ^ (1u << (random_() % 8))), now, byteTime, latency);
        break;
      case kLose:
        ++counts_.lost;
        break;
      case kNoise:
        for (uint32_t i = 0; i < std::max<uint32_t>(1, noiseRun_); ++i) {
          ++counts_.inserted;
          Send(RandomByte(), now, byteTime, latency);
        }
        noiseRun_ = 0;
        Send(byte, now, byteTime, latency);
        break;
      case kNone:
        Send(byte, now, byteTime, latency);
        break;
    }
  }

  int from_;
  int to_;
  FaultRates rates_;
  std::mt19937_64 random_;
  std::deque<Timed> transit_;
  Clock::time_point lineFreeAt_{};
  uint32_t burstLeft_ = 0;
  Kind burstKind_ = kNone;
  uint32_t noiseRun_ = 0;
  std::mutex mutex_;
  FaultCounts counts_;
};

void MakeRaw(int fd) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return;
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tcsetattr(fd, TCSANOW, &tio);
}

// A pseudo-terminal of the cable's own: the master it works on, the slave
// held open so the end survives between the programs that open it. Raw, at a
// fresh pseudo-terminal's rate.
bool OpenEnd(posix::PseudoTerminal& end, std::string* error) {
  const termios settings = posix::RawSettings(B38400);
  return posix::OpenPseudoTerminal(end, &settings, error);
}

}  // namespace

struct EmulatedCable::State {
  CableConfig config;
  posix::PseudoTerminal a, b;  // b only without a peer device
  int peer = -1;               // the peer device, when there is one
  int& masterA = a.master;
  int& slaveA = a.slave;
  int endB = -1;  // B's master, or the peer device
  int& slaveB = b.slave;
  std::unique_ptr<Lane> toA, toB;
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> pacing{0};
  std::thread worker;

  ~State() {
    if (peer >= 0) ::close(peer);
  }

  // End A's rate, passed on to B, so that a peer that models a wrong rate
  // (the simulated Amiga) hears what a PC at that rate would send.
  uint32_t FollowRate(uint32_t& mirrored) {
    uint32_t rate = 0;
    if (posix::ReadBaudRate(masterA, &rate) && rate != mirrored) {
      posix::SetArbitraryBaudRate(config.peerDevice.empty() ? slaveB : endB, rate);
      mirrored = rate;
    }
    return config.followRate ? mirrored : config.baud;
  }

  void Run() {
    uint32_t mirrored = 0;
    while (!stop) {
      // Looked at before every byte is taken in: a PC sets its rate before it writes.
      const uint32_t rate = FollowRate(mirrored);
      pacing = rate;
      auto now = Clock::now();
      const bool paced = rate != 0;
      const Nanos byteTime = paced ? Nanos(10'000'000'000LL / rate) : Nanos(0);
      const Nanos latency = std::chrono::milliseconds(config.latencyMs);
      toB->Take(now, byteTime, latency, paced);
      toA->Take(now, byteTime, latency, paced);
      now = Clock::now();
      Clock::time_point nextA{}, nextB{};
      const bool waitA = toA->Deliver(now, nextA);
      const bool waitB = toB->Deliver(now, nextB);
      int timeoutMs = kIdleLookMs;
      timespec ts{0, 0};
      bool precise = false;
      if (waitA || waitB) {
        Clock::time_point next = waitA && waitB ? std::min(nextA, nextB) : waitA ? nextA : nextB;
        Nanos left = std::chrono::duration_cast<Nanos>(next - now);
        if (left <= kWakeAhead) {
          while (Clock::now() < next) {
          }
          continue;
        }
        left = std::max(kShortestSleep, left - kWakeAhead);
        left = std::min<Nanos>(left, std::chrono::milliseconds(kIdleLookMs));
        ts.tv_sec = 0;
        ts.tv_nsec = static_cast<long>(left.count());
        precise = true;
      }
      // A sender whose lane is full waits: its bytes stay with it.
      pollfd fds[2] = {{toB->HasRoom(paced) ? masterA : -1, POLLIN, 0},
                       {toA->HasRoom(paced) ? endB : -1, POLLIN, 0}};
      if (precise) {
        ::ppoll(fds, 2, &ts, nullptr);
      } else {
        ::poll(fds, 2, timeoutMs);
      }
      // Readiness without data (no one holds the other side): don't spin.
      for (const auto& fd : fds) {
        if ((fd.revents & (POLLHUP | POLLERR)) && !(fd.revents & POLLIN)) {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          break;
        }
      }
    }
  }
};

std::unique_ptr<EmulatedCable> EmulatedCable::Start(const CableConfig& config, std::string* error) {
  auto state = std::make_unique<State>();
  state->config = config;
  if (!OpenEnd(state->a, error)) return nullptr;
  if (config.peerDevice.empty()) {
    if (!OpenEnd(state->b, error)) return nullptr;
    state->endB = state->b.master;
  } else {
    state->peer = ::open(config.peerDevice.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    state->endB = state->peer;
    if (state->endB < 0) {
      if (error) *error = config.peerDevice + ": " + std::strerror(errno);
      return nullptr;
    }
    MakeRaw(state->endB);
  }
  state->toA =
      std::make_unique<Lane>(state->endB, state->masterA, config.towardA, config.seed * 2 + 0);
  state->toB =
      std::make_unique<Lane>(state->masterA, state->endB, config.towardB, config.seed * 2 + 1);
  // Both ends start at the same rate: B's, as the peer left it.
  uint32_t rateB = 0;
  if (posix::ReadBaudRate(state->endB, &rateB) && rateB != 0) {
    posix::SetArbitraryBaudRate(state->slaveA, rateB);
  }
  State* raw = state.get();
  raw->worker = std::thread([raw] {
    // Wake-ups on time to the microsecond, not within the default 50 µs slack:
    // the cable's own delay stays out of the figures it is used for.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    raw->Run();
  });
  return std::unique_ptr<EmulatedCable>(new EmulatedCable(std::move(state)));
}

EmulatedCable::EmulatedCable(std::unique_ptr<State> state) : state_(std::move(state)) {}

EmulatedCable::~EmulatedCable() { Stop(); }

const std::string& EmulatedCable::DeviceA() const { return state_->a.slavePath; }
const std::string& EmulatedCable::DeviceB() const { return state_->b.slavePath; }

FaultCounts EmulatedCable::Counts(Toward toward) const {
  return toward == Toward::kA ? state_->toA->Counts() : state_->toB->Counts();
}

uint32_t EmulatedCable::PacingRate() const { return state_->pacing; }

void EmulatedCable::Stop() {
  state_->stop = true;
  if (state_->worker.joinable()) state_->worker.join();
}

std::string DescribeRates(const FaultRates& rates) {
  if (!rates.Any()) return "none";
  std::ostringstream out;
  const char* sep = "";
  auto add = [&](const char* name, double p) {
    if (p <= 0) return;
    out << sep << name << " " << p;
    sep = ", ";
  };
  add("flip", rates.flip);
  add("lose", rates.lose);
  add("noise", rates.noise);
  add("flip burst", rates.flipBurst);
  add("lose burst", rates.loseBurst);
  add("noise burst", rates.noiseBurst);
  if (rates.flipBurst > 0 || rates.loseBurst > 0 || rates.noiseBurst > 0) {
    out << " (bursts of 2 to " << rates.burstLength << " bytes)";
  }
  return out.str();
}

}  // namespace mivo::bench
