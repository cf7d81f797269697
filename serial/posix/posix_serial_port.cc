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
#include <climits>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "serial/posix/low_latency.h"
#include "serial/posix/termios2_shim.h"
#include "serial/serial_texts.h"

namespace mivo {
namespace {

// A write that makes no progress for this long gives up with a short count
// instead of holding the program on a stuck line.
constexpr uint32_t kWriteStallMs = 10000;
// Longest single poll of a blocking read, so a hung-up device is noticed.
constexpr int kReadPollSliceMs = 200;
// How long a wait idles on a device that hung up, at most.
constexpr uint32_t kHungUpSleepMs = 100;
// The most that VMIN can ask the line discipline to gather before poll() wakes.
constexpr uint32_t kLargestReadMinimum = 255;
// While the rest of a block comes, the port sleeps for the time it needs
// instead of polling: the kernel wakes a poller for every piece a driver
// hands over (a UART's FIFO, a USB packet), a thousand times a second. Below
// this the missing bytes are awaited with VMIN.
constexpr int64_t kShortestRestSleepUs = 1000;
// The rate of the line is measured over the bytes of a block that came
// between its first look and a later one at least this far apart: over a
// shorter span the pieces a driver hands over would make it look faster.
constexpr int64_t kRateSampleUs = 16000;
// A driver hands bytes over in pieces (a UART's FIFO, a USB packet, about a
// millisecond apart), so a sleep ends this much before the last byte is due,
// plus a share of the time slept, and VMIN catches the last piece on time.
constexpr int64_t kRestMarginUs = 1000;
constexpr int64_t kRestMarginShare = 64;

int64_t NowUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

class PosixSerialPort final : public SerialPort {
 public:
  PosixSerialPort(int fd, std::string path, posix::LowLatencyChange lowLatency)
      : fd_(fd), path_(std::move(path)), lowLatency_(lowLatency) {
    haveCounters_ = ioctl(fd_, TIOCGICOUNT, &counters_) == 0;
  }

  ~PosixSerialPort() override {
    posix::RestoreLowLatency(posix::DeviceSerialFlags(fd_), lowLatency_);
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
    while (tcdrain(fd_) != 0 && errno == EINTR) {
    }
  }

  uint32_t Read(uint8_t* dst, uint32_t count) override {
    if (count == 0) return 0;
    uint32_t got = ReadAvailable(dst, count);
    const ReadTimeouts t = timeouts_;
    if (got == count || t.ReturnAtOnce() || failed_) return got;
    SetReadMinimum(1);

    Clock& clk = SystemClock();
    const uint32_t start = clk.NowMs();
    uint32_t lastByteAt = start;
    const uint64_t totalMs = t.TotalMs(count);
    const bool useInterval = t.intervalMs != 0 && t.intervalMs != ReadTimeouts::kNoWait;
    for (;;) {
      const uint32_t now = clk.NowMs();
      int64_t waitMs = kReadPollSliceMs;
      if (totalMs > 0) {
        const uint64_t elapsed = ElapsedMs(start, now);
        if (elapsed >= totalMs) return got;
        waitMs = std::min<int64_t>(waitMs, static_cast<int64_t>(totalMs - elapsed));
      }
      if (useInterval && got > 0) {
        const uint32_t gap = ElapsedMs(lastByteAt, now);
        if (gap > t.intervalMs) return got;
        waitMs = std::min<int64_t>(waitMs, t.intervalMs - gap + 1);
      }
      PollReadable(static_cast<uint32_t>(waitMs));
      const uint32_t n = ReadAvailable(dst + got, count - got);
      if (n > 0) {
        got += n;
        lastByteAt = clk.NowMs();
        if (got == count) return got;
      } else if (failed_) {
        return got;
      }
    }
  }

  uint32_t Write(const uint8_t* src, uint32_t count) override {
    Clock& clk = SystemClock();
    uint32_t done = 0;
    uint32_t lastProgressAt = clk.NowMs();
    while (done < count) {
      const ssize_t n = ::write(fd_, src + done, count - done);
      if (n > 0) {
        done += static_cast<uint32_t>(n);
        lastProgressAt = clk.NowMs();
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (ElapsedMs(lastProgressAt, clk.NowMs()) >= kWriteStallMs) break;
        pollfd pfd{fd_, POLLOUT, 0};
        ::poll(&pfd, 1, 100);
        continue;
      }
      break;
    }
    return done;
  }

  bool SetBaudRate(uint32_t rate) override {
    const bool set = posix::SetArbitraryBaudRate(fd_, rate);
    if (set) {
      rate_ = rate;
      peakBytesPerUs_ = 0;  // measured anew at the new rate
      peakSpanUs_ = 0;
    }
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
    const uint32_t have = Held();
    if (have >= wanted) return;
    if (have > 0) {
      // A block has begun: sleep through most of the time its rest needs,
      // then wait for the last bytes with VMIN.
      const int64_t now = NowUs();
      if (blockSeenAtUs_ == 0) {
        blockSeenAtUs_ = now;
        blockSeenHeld_ = have;
      } else {
        MeasureRate(have, now);
      }
      const int64_t restUs = std::min<int64_t>(RestSleepUs(wanted - have), int64_t{ms} * 1000);
      if (restUs >= kShortestRestSleepUs) {
        std::this_thread::sleep_for(std::chrono::microseconds(restUs));
        return;
      }
    }
    // The line discipline gathers the missing bytes (up to 255 at a time)
    // before poll() returns. Before a block has begun the first byte wakes
    // the port: the kernel wakes a poller for every piece anyway, and the
    // sleep above is cheaper from then on.
    const uint32_t gather = have == 0 ? 1 : std::min(wanted - have, kLargestReadMinimum);
    if (!SetReadMinimum(static_cast<uint8_t>(gather))) {
      SetReadMinimum(1);
    }
    PollReadable(ms);
  }

  Clock& clock() override { return SystemClock(); }

 private:
  uint32_t Held() const { return static_cast<uint32_t>(held_.size() - heldAt_); }

  uint32_t Queued() {
    int queued = 0;
    if (ioctl(fd_, FIONREAD, &queued) != 0 || queued < 0) return Held();
    return Held() + static_cast<uint32_t>(queued);
  }

  // Moves what the driver holds into the port's own buffer.
  void HoldAvailable() {
    if (heldAt_ > 0 && heldAt_ == held_.size()) DropHeld();
    uint8_t chunk[4096];
    for (;;) {
      const uint32_t n = ReadDevice(chunk, sizeof chunk);
      if (n == 0) break;
      held_.insert(held_.end(), chunk, chunk + n);
    }
  }

  void DropHeld() {
    held_.clear();
    heldAt_ = 0;
    blockSeenAtUs_ = 0;  // what comes next is a new block
  }

  // Every byte held beyond those of the block's first look came after it: a
  // lower bound of the line's rate, within a piece. The highest seen is the
  // line's rate, unless one over a span twice as long says otherwise: the
  // longer the span, the smaller a piece's share of it.
  void MeasureRate(uint32_t have, int64_t now) {
    const int64_t since = now - blockSeenAtUs_;
    if (since < kRateSampleUs || have <= blockSeenHeld_) return;
    const double rate = (have - blockSeenHeld_) / static_cast<double>(since);
    if (rate > peakBytesPerUs_ || since >= 2 * peakSpanUs_) {
      peakBytesPerUs_ = rate;
      peakSpanUs_ = since;
    }
  }

  // The time `count` more bytes take at the line's rate as measured, or at the
  // port's (10 bits a byte) when that is faster, less a margin. Before there
  // is a measure there is no sleep: VMIN's looks, a piece of up to 255 bytes
  // apart, take one. A measure over a short span only sleeps twice that span,
  // so that if it came out low the next look says so.
  int64_t RestSleepUs(uint32_t count) const {
    if (peakBytesPerUs_ <= 0) return 0;
    const double bytesPerUs = std::max(peakBytesPerUs_, rate_ / 10.0 / 1e6);
    const auto needUs = static_cast<int64_t>(count / bytesPerUs);
    return std::min(needUs - kRestMarginUs - needUs / kRestMarginShare, 2 * peakSpanUs_);
  }

  bool SetReadMinimum(uint8_t count) {
    if (readMinimum_ == count) return true;
    if (!posix::SetReadMinimum(fd_, count)) return false;
    readMinimum_ = count;
    return true;
  }

  void PollReadable(uint32_t ms) {
    pollfd pfd{fd_, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(std::min<uint32_t>(ms, INT_MAX)));
    // A device that hung up (a USB adapter pulled out, a pseudo-terminal whose
    // other end closed) is readable for ever with nothing to read: don't spin.
    if (ready > 0 && (pfd.revents & (POLLHUP | POLLERR)) && Queued() == 0) {
      SystemClock().SleepMs(std::min<uint32_t>(ms, kHungUpSleepMs));
    }
  }

  // Bytes held by the port first, then what the driver has.
  uint32_t ReadAvailable(uint8_t* dst, uint32_t count) {
    uint32_t got = std::min(count, Held());
    if (got > 0) {
      std::memcpy(dst, held_.data() + heldAt_, got);
      heldAt_ += got;
      if (heldAt_ == held_.size()) DropHeld();
    }
    if (got < count) got += ReadDevice(dst + got, count - got);
    return got;
  }

  uint32_t ReadDevice(uint8_t* dst, uint32_t count) {
    for (;;) {
      const ssize_t n = ::read(fd_, dst, count);
      if (n > 0) return static_cast<uint32_t>(n);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
      if (n < 0 && errno != EIO) failed_ = true;  // EIO: a pty whose other end is closed
      return 0;
    }
  }

  // The driver's error counters, as deltas since the previous look. Devices
  // without counters (pseudo-terminals) always read clean.
  uint32_t CollectErrors() {
    if (!haveCounters_) return 0;
    serial_icounter_struct now {};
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
  std::string path_;
  posix::LowLatencyChange lowLatency_;
  std::vector<uint8_t> held_;  // read from the driver, not yet by the link
  size_t heldAt_ = 0;
  uint8_t readMinimum_ = 1;  // VMIN as MakeRaw leaves it
  uint32_t rate_ = 9600;     // as opened
  int64_t blockSeenAtUs_ = 0;  // when the bytes held were first looked at, or 0
  uint32_t blockSeenHeld_ = 0;  // how many there were then
  double peakBytesPerUs_ = 0;   // the line's rate as measured
  int64_t peakSpanUs_ = 0;      // over how long
  ReadTimeouts timeouts_;
  bool haveCounters_ = false;
  bool failed_ = false;
  serial_icounter_struct counters_ {};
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
    case OpenFailure::kNoSuchDevice: reason = texts::kPortNoSuchDevice; break;
    case OpenFailure::kPermissionDenied: reason = texts::kPortPermissionDenied; break;
    case OpenFailure::kBusy: reason = texts::kPortBusy; break;
    case OpenFailure::kNotSerial: reason = texts::kPortNotSerial; break;
    default: reason = std::strerror(error); break;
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
  termios tio {};
  if (tcgetattr(fd, &tio) != 0) return refuseAndClose(errno == EINVAL ? ENOTTY : errno);
  if (ioctl(fd, TIOCEXCL) != 0) return refuseAndClose(errno);
  MakeRaw(tio);
  if (tcsetattr(fd, TCSANOW, &tio) != 0) return refuseAndClose(errno);
  // Modem lines: pseudo-terminals have none and say ENOTTY; that is fine.
  int lines = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd, TIOCMBIS, &lines);
  const posix::LowLatencyChange lowLatency = posix::RequestLowLatency(posix::DeviceSerialFlags(fd));
  return std::make_unique<PosixSerialPort>(fd, path, lowLatency);
}

}  // namespace mivo
