#include "serial/posix/posix_serial_port.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <optional>
#include <thread>

#include "serial/input_buffer.h"
#include "serial/output_drain.h"
#include "serial/posix/low_latency.h"
#include "serial/posix/rest_sleep_planner.h"
#include "serial/posix/termios2_shim.h"
#include "serial/serial_texts.h"
#include "serial/timed_read.h"

namespace mivo {
namespace {

// A write or a drain that makes no progress for this long gives up (a short
// count) instead of holding the program on a stuck line.
constexpr uint32_t kStallMs = 10000;
// How long a wait idles, at most, where the device cannot wake it: a device
// that hung up (readable for ever with nothing to read) or a full buffer
// (nothing is taken from the device until the link reads).
constexpr uint32_t kIdleSliceMs = 100;

int64_t NowUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Whether a failed call says that the device is gone: a USB adapter pulled
// out (EIO, ENXIO, ENODEV), a pseudo-terminal whose far end closed (EIO).
bool DeviceGone(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

class PosixSerialPort final : public SerialPort, private TimedReadSource, private OutputQueue {
 public:
  PosixSerialPort(int fd, posix::LowLatencyChange lowLatency,
                  std::optional<posix::LineSettings> found)
      : fd_(fd), lowLatency_(lowLatency), found_(found) {
    haveCounters_ = ioctl(fd_, TIOCGICOUNT, &counters_) == 0;
  }

  ~PosixSerialPort() override {
    posix::RestoreLowLatency(posix::DeviceSerialFlags(fd_), lowLatency_);
    // The device goes back as it was found, its rate included, once the last
    // bytes written have gone out at the settings they were written for.
    if (found_ && !gone_) posix::DeviceLineSettings(fd_, true).write(*found_);
    // Exclusivity outlives the descriptor when another opener (a terminal, the
    // simulated Amiga) still holds the device: give it back before closing.
    ioctl(fd_, TIOCNXCL);
    ::close(fd_);
  }

  LineStatus QueryStatus() override {
    LineStatus status;
    status.errors = CollectErrors();
    status.queued = Queued();
    return status;
  }

  uint32_t QueuedBytes() override { return Queued(); }

  void PurgeInput() override {
    tcflush(fd_, TCIFLUSH);
    DropHeld();
  }
  void PurgeOutput() override { tcflush(fd_, TCOFLUSH); }
  void DrainOutput() override {
    // tcdrain alone would wait for ever on a line that takes nothing, and
    // cannot be cancelled: the driver's queue is watched instead, and tcdrain
    // only waits for the few bytes left in the UART once it is empty.
    const DrainEnd end =
        DrainOutputQueue(*this, SystemClock(), kStallMs, [this] { return CancelWatched(); });
    if (end != DrainEnd::kSent && end != DrainEnd::kUnknown) return;
    while (tcdrain(fd_) != 0 && errno == EINTR && !CancelWatched()) {
    }
  }

  uint32_t Read(uint8_t* dst, uint32_t count) override {
    return ReadWithTimeouts(*this, SystemClock(), timeouts_, dst, count);
  }

  uint32_t Write(const uint8_t* src, uint32_t count) override {
    Clock& clk = SystemClock();
    uint32_t done = 0;
    uint32_t lastProgressAt = clk.NowMs();
    while (done < count && !gone_) {
      const ssize_t n = ::write(fd_, src + done, count - done);
      if (n > 0) {
        done += static_cast<uint32_t>(n);
        lastProgressAt = clk.NowMs();
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // A cancel stops only a write that the line does not take: bytes that
        // flow go out whole, so the far end never gets part of a block with
        // the next word after it.
        const uint32_t idle = ElapsedMs(lastProgressAt, clk.NowMs());
        if (idle >= kStallMs || (idle >= kIdleSliceMs && CancelWatched())) break;
        pollfd pfd{fd_, POLLOUT, 0};
        ::poll(&pfd, 1, static_cast<int>(kIdleSliceMs));
        if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) gone_ = true;
        continue;
      }
      if (n < 0 && DeviceGone(errno)) gone_ = true;
      break;
    }
    return done;
  }

  bool SetBaudRate(uint32_t rate) override {
    const bool set = posix::SetArbitraryBaudRate(fd_, rate);
    if (set) planner_.SetRate(rate);  // the line is measured anew at the new rate
    return set;
  }

  uint32_t GetBaudRate() override {
    uint32_t rate = 0;
    return posix::ReadBaudRate(fd_, &rate) ? rate : 0;
  }

  void SetReadTimeouts(const ReadTimeouts& timeouts) override { timeouts_ = timeouts; }
  ReadTimeouts GetReadTimeouts() override { return timeouts_; }

  void WaitForInput(uint32_t queued, uint32_t ms) override {
    if (ms == 0 || Queued() > queued) return;
    // poll() reports the bytes already there, so they move into the port's own
    // buffer first: it then wakes for the next byte, not at once.
    HoldAvailable();
    SetReadMinimum(1);
    PollReadable(ms);
  }

  void WaitForQueued(uint32_t wanted, uint32_t ms) override {
    if (ms == 0) return;
    HoldAvailable();
    const uint32_t have = held_.size();
    if (have >= wanted) return;
    // A block that has begun is slept through for most of the time its rest
    // needs; the last bytes, and the first, are awaited with VMIN.
    const posix::RestSleepPlanner::Step step =
        planner_.Plan(have, wanted, have > 0 ? NowUs() : 0, ms);
    if (step.sleepUs > 0 && !gone_) {
      std::this_thread::sleep_for(std::chrono::microseconds(step.sleepUs));
      return;
    }
    if (!SetReadMinimum(static_cast<uint8_t>(step.gather))) {
      SetReadMinimum(1);
    }
    PollReadable(ms);
  }

  bool LineGone() override { return gone_; }

  Clock& clock() override { return SystemClock(); }

 private:
  // TimedReadSource: the blocking read.
  uint32_t ReadNow(uint8_t* dst, uint32_t count) override { return ReadAvailable(dst, count); }
  void AwaitInput(uint32_t ms) override {
    SetReadMinimum(1);
    PollReadable(ms);
  }
  // Both the reads and the drain end once the device has gone.
  bool Ended() override { return gone_; }

  // OutputQueue: the driver's unsent bytes.
  bool Unsent(uint32_t* count) override {
    int unsent = 0;
    if (ioctl(fd_, TIOCOUTQ, &unsent) != 0) {
      if (DeviceGone(errno)) gone_ = true;
      return false;
    }
    *count = unsent > 0 ? static_cast<uint32_t>(unsent) : 0;
    return true;
  }
  // No event says "sent": the wait is the time those bytes take at the rate.
  void AwaitSent(uint32_t unsent, uint32_t ms) override {
    const uint32_t rate = GetBaudRate();
    uint64_t needMs = rate > 0 ? uint64_t{unsent} * 10 * 1000 / rate + 1 : ms;
    SystemClock().SleepMs(static_cast<uint32_t>(std::min<uint64_t>(needMs, ms)));
  }

  uint32_t Queued() {
    int queued = 0;
    if (ioctl(fd_, FIONREAD, &queued) != 0 || queued < 0) {
      if (DeviceGone(errno)) gone_ = true;
      return held_.size();
    }
    return held_.size() + static_cast<uint32_t>(queued);
  }

  // Moves what the driver holds into the port's own buffer, as far as it has
  // room: the rest stays in the driver's queue.
  void HoldAvailable() {
    while (!held_.full()) {
      const uint32_t n = ReadDevice(held_.Space(), held_.room());
      if (n == 0) break;
      held_.Added(n);
    }
  }

  void DropHeld() {
    held_.Clear();
    planner_.NewBlock();  // what comes next is a new block
  }

  bool SetReadMinimum(uint8_t count) {
    if (readMinimum_ == count) return true;
    if (!posix::SetReadMinimum(fd_, count)) return false;
    readMinimum_ = count;
    return true;
  }

  void PollReadable(uint32_t ms) {
    // Nothing more is taken from the device until the link reads.
    if (held_.full() || gone_) {
      SystemClock().SleepMs(std::min(ms, kIdleSliceMs));
      return;
    }
    pollfd pfd{fd_, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(std::min<uint32_t>(ms, INT_MAX)));
    // A device that hung up (a USB adapter pulled out, a pseudo-terminal whose
    // other end closed) is readable for ever with nothing to read: it is gone,
    // and the wait idles instead of spinning, whatever is queued.
    if (ready > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      gone_ = true;
      SystemClock().SleepMs(std::min(ms, kIdleSliceMs));
    }
  }

  // Bytes held by the port first, then what the driver has.
  uint32_t ReadAvailable(uint8_t* dst, uint32_t count) {
    uint32_t got = held_.Take(dst, count);
    if (got > 0 && held_.size() == 0) planner_.NewBlock();
    if (got < count) got += ReadDevice(dst + got, count - got);
    return got;
  }

  uint32_t ReadDevice(uint8_t* dst, uint32_t count) {
    for (;;) {
      const ssize_t n = ::read(fd_, dst, count);
      if (n > 0) return static_cast<uint32_t>(n);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
      // 0 from a raw, non-blocking tty is the end of a hung-up device; EIO a
      // pseudo-terminal whose other end closed or an adapter pulled out.
      gone_ = true;
      return 0;
    }
  }

  // The driver's error counters, as deltas since the previous look. Devices
  // without counters (pseudo-terminals) always read clean.
  uint32_t CollectErrors() {
    if (!haveCounters_) return 0;
    serial_icounter_struct now{};
    if (ioctl(fd_, TIOCGICOUNT, &now) != 0) return 0;
    uint32_t errors = 0;
    if (now.buf_overrun != counters_.buf_overrun) errors |= kLineRxOver;
    if (now.overrun != counters_.overrun) errors |= kLineOverrun;
    if (now.parity != counters_.parity) errors |= kLineParity;
    if (now.frame != counters_.frame) errors |= kLineFrame;
    if (now.brk != counters_.brk) errors |= kLineBreak;
    counters_ = now;
    return errors;
  }

  int fd_;
  posix::LowLatencyChange lowLatency_;
  std::optional<posix::LineSettings> found_;  // as the device was when it was opened
  InputBuffer held_;                          // read from the driver, not yet by the link
  posix::RestSleepPlanner planner_;
  uint8_t readMinimum_ = 1;  // VMIN as MakeRaw leaves it
  ReadTimeouts timeouts_;
  bool haveCounters_ = false;
  bool gone_ = false;
  serial_icounter_struct counters_{};
};

OpenFailure FailureFor(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return OpenFailure::kNoSuchDevice;
    case EACCES:
    case EPERM:
      return OpenFailure::kPermissionDenied;
    case EBUSY:
    case EWOULDBLOCK:
      return OpenFailure::kBusy;
    case ENOTTY:
      return OpenFailure::kNotSerial;
    default:
      return OpenFailure::kOther;
  }
}

std::unique_ptr<SerialPort> Refuse(const std::string& path, int error, OpenError* out) {
  if (!out) return nullptr;
  out->failure = FailureFor(error);
  const char* reason = nullptr;
  switch (out->failure) {
    case OpenFailure::kNoSuchDevice:
      reason = texts::kPortNoSuchDevice;
      break;
    case OpenFailure::kPermissionDenied:
      reason = texts::kPortPermissionDenied;
      break;
    case OpenFailure::kBusy:
      reason = texts::kPortBusy;
      break;
    case OpenFailure::kNotSerial:
      reason = texts::kPortNotSerial;
      break;
    default:
      reason = std::strerror(error);
      break;
  }
  out->message = path + ": " + reason;
  return nullptr;
}

void MakeRaw(termios& tio) {
  // A tty keeps what its last user left (echo, CR/LF translation, XON/XOFF);
  // any of it would corrupt a binary link.
  tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                   IXANY | INPCK | IGNPAR | IMAXBEL);
  tio.c_oflag &= ~OPOST;
  tio.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CREAD | CLOCAL;
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, B9600);
  cfsetospeed(&tio, B9600);
}

}  // namespace

std::unique_ptr<SerialPort> OpenPosixSerialPort(const std::string& path, OpenError* error) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Refuse(path, errno, error);
  auto refuseAndClose = [&](int why) {
    ::close(fd);
    return Refuse(path, why, error);
  };
  // TIOCEXCL does not stop root; the advisory lock stops every opener that asks.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return refuseAndClose(errno);
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return refuseAndClose(errno == EINVAL ? ENOTTY : errno);
  // Everything the device holds now, its rate included, goes back on close.
  std::optional<posix::LineSettings> found;
  if (posix::LineSettings settings; posix::DeviceLineSettings(fd).read(settings)) found = settings;
  if (ioctl(fd, TIOCEXCL) != 0) return refuseAndClose(errno);
  MakeRaw(tio);
  if (tcsetattr(fd, TCSANOW, &tio) != 0) return refuseAndClose(errno);
  // Modem lines: pseudo-terminals have none and say ENOTTY; that is fine.
  int lines = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd, TIOCMBIS, &lines);
  const posix::LowLatencyChange lowLatency = posix::RequestLowLatency(posix::DeviceSerialFlags(fd));
  return std::make_unique<PosixSerialPort>(fd, lowLatency, found);
}

}  // namespace mivo
