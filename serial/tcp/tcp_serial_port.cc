#include "serial/tcp/tcp_serial_port.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "serial/input_buffer.h"
#include "serial/open_port.h"
#include "serial/serial_texts.h"
#include "serial/timed_read.h"

namespace mivo {
namespace {

// A host that neither accepts nor refuses is given up after this long.
constexpr int kConnectTimeoutMs = 5000;
// A write or a drain that makes no progress for this long gives up.
constexpr uint32_t kSendStallMs = 10000;

// How long a wait idles, at most, where the socket cannot wake it: a closed
// connection, or a full buffer (nothing is taken from the socket until the
// link reads).
constexpr uint32_t kIdleSliceMs = 100;

class TcpSerialPort final : public SerialPort, private TimedReadSource {
 public:
  explicit TcpSerialPort(int fd) : fd_(fd) {}
  ~TcpSerialPort() override { ::close(fd_); }

  LineStatus QueryStatus() override { return {0, QueuedBytes()}; }

  uint32_t QueuedBytes() override {
    Pump(0);
    return received_.size();
  }

  void PurgeInput() override {
    // What the socket holds beyond the buffer goes too, as a driver's queue
    // would, but only what is there now: a peer that keeps sending does not
    // hold the purge.
    for (uint32_t rounds = 0; rounds < 4; ++rounds) {
      received_.Clear();
      if (Pump(0) == 0) break;
    }
    received_.Clear();
  }
  // What the socket holds is already on its way; there is nothing to take back.
  void PurgeOutput() override {}

  void DrainOutput() override {
    Clock& clk = SystemClock();
    uint32_t lastProgressAt = clk.NowMs();
    int before = INT_MAX;
    while (!closed_) {
      int unsent = 0;
      if (ioctl(fd_, SIOCOUTQ, &unsent) != 0 || unsent <= 0) return;
      if (unsent < before) lastProgressAt = clk.NowMs();
      before = unsent;
      if (ElapsedMs(lastProgressAt, clk.NowMs()) >= kSendStallMs || CancelWatched()) return;
      clk.SleepMs(1);
    }
  }

  uint32_t Read(uint8_t* dst, uint32_t count) override {
    return ReadWithTimeouts(*this, SystemClock(), timeouts_, dst, count);
  }

  uint32_t Write(const uint8_t* src, uint32_t count) override {
    Clock& clk = SystemClock();
    uint32_t done = 0;
    uint32_t lastProgressAt = clk.NowMs();
    while (done < count && !closed_) {
      const ssize_t n = ::send(fd_, src + done, count - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += static_cast<uint32_t>(n);
        lastProgressAt = clk.NowMs();
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (ElapsedMs(lastProgressAt, clk.NowMs()) >= kSendStallMs || CancelWatched()) break;
        // Bytes that arrive meanwhile are taken in, as far as there is room,
        // so a peer that waits for its own writes to be read never holds both
        // ends up.
        pollfd pfd{fd_, static_cast<short>(POLLOUT | (received_.full() ? 0 : POLLIN)), 0};
        ::poll(&pfd, 1, 100);
        if (pfd.revents & POLLIN) Pump(0);
      } else {
        closed_ = true;  // EPIPE, ECONNRESET: the far end is gone
      }
    }
    return done;
  }

  bool SetBaudRate(uint32_t rate) override {
    rate_ = rate;
    return true;
  }
  uint32_t GetBaudRate() override { return rate_; }

  void SetReadTimeouts(const ReadTimeouts& timeouts) override { timeouts_ = timeouts; }
  ReadTimeouts GetReadTimeouts() override { return timeouts_; }

  void WaitForInput(uint32_t queued, uint32_t ms) override {
    if (ms == 0 || QueuedBytes() > queued) return;
    AwaitInput(ms);
  }

  bool LineGone() override { return closed_; }

  Clock& clock() override { return SystemClock(); }

 private:
  // TimedReadSource: the blocking read.
  uint32_t ReadNow(uint8_t* dst, uint32_t count) override {
    uint32_t got = received_.Take(dst, count);
    while (got < count && Pump(0) > 0) got += received_.Take(dst + got, count - got);
    return got;
  }
  void AwaitInput(uint32_t ms) override {
    if (closed_ || received_.full()) {
      // Nothing can wake the wait; pause all the same so the caller's loop does not spin.
      SystemClock().SleepMs(std::min(ms, kIdleSliceMs));
      return;
    }
    Pump(static_cast<int>(std::min<uint32_t>(ms, INT_MAX)));
  }
  bool Ended() override { return closed_; }

  // Moves what the socket holds into `received_`, as far as it has room,
  // waiting up to `waitMs` for the first byte; gives how many came. A full
  // buffer reads nothing: the socket's window closes and the peer waits. A
  // connection the far end closed is noted, not retried.
  uint32_t Pump(int waitMs) {
    if (closed_ || received_.full()) return 0;
    if (waitMs > 0) {
      pollfd pfd{fd_, POLLIN, 0};
      if (::poll(&pfd, 1, waitMs) <= 0) return 0;
    }
    uint32_t added = 0;
    while (!received_.full()) {
      const ssize_t n = ::recv(fd_, received_.Space(), received_.room(), MSG_DONTWAIT);
      if (n > 0) {
        received_.Added(static_cast<uint32_t>(n));
        added += static_cast<uint32_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      closed_ = true;  // 0: the far end closed; anything else: the connection broke
      break;
    }
    return added;
  }

  int fd_;
  bool closed_ = false;
  uint32_t rate_ = 9600;
  ReadTimeouts timeouts_;
  InputBuffer received_;
};

std::unique_ptr<SerialPort> Refuse(const std::string& address, OpenFailure failure,
                                   const char* reason, OpenError* out) {
  if (out) {
    out->failure = failure;
    out->message = std::string(kTcpPrefix) + address + ": " + reason;
  }
  return nullptr;
}

// Connects without blocking longer than kConnectTimeoutMs; gives the socket or
// -1 with errno set.
int ConnectWithin(const addrinfo& to) {
  const int fd =
      ::socket(to.ai_family, to.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, to.ai_protocol);
  if (fd < 0) return -1;
  if (::connect(fd, to.ai_addr, to.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      const int why = errno;
      ::close(fd);
      errno = why;
      return -1;
    }
    pollfd pfd{fd, POLLOUT, 0};
    int why = ETIMEDOUT;
    if (::poll(&pfd, 1, kConnectTimeoutMs) > 0) {
      socklen_t length = sizeof why;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &why, &length) != 0) why = errno;
    }
    if (why != 0) {
      ::close(fd);
      errno = why;
      return -1;
    }
  }
  // The link waits for an answer to every few bytes it sends: no delay.
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

}  // namespace

bool SplitHostPort(const std::string& address, std::string* host, std::string* port) {
  size_t colon = std::string::npos;
  if (!address.empty() && address[0] == '[') {
    const size_t close = address.find(']');
    if (close == std::string::npos || close + 1 >= address.size() || address[close + 1] != ':')
      return false;
    *host = address.substr(1, close - 1);
    colon = close + 1;
  } else {
    colon = address.rfind(':');
    if (colon == std::string::npos) return false;
    *host = address.substr(0, colon);
    if (host->find(':') != std::string::npos) return false;  // IPv6 wants brackets
  }
  *port = address.substr(colon + 1);
  if (host->empty() || port->empty() || port->size() > 5) return false;
  if (!std::all_of(port->begin(), port->end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const long number = std::stol(*port);
  return number <= 65535;
}

std::unique_ptr<SerialPort> OpenTcpSerialPort(const std::string& address, OpenError* error) {
  std::string host, port;
  if (!SplitHostPort(address, &host, &port))
    return Refuse(address, OpenFailure::kOther, texts::kTcpBadAddress, error);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int looked = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (looked != 0 || !found) {
    std::string reason = std::string(texts::kTcpUnknownHost) + " " + host;
    if (looked != EAI_NONAME && looked != 0)
      reason += std::string(" (") + gai_strerror(looked) + ")";
    return Refuse(address, OpenFailure::kUnknownHost, reason.c_str(), error);
  }
  int fd = -1;
  int why = ECONNREFUSED;
  for (const addrinfo* to = found; to && fd < 0; to = to->ai_next) {
    fd = ConnectWithin(*to);
    if (fd < 0) why = errno;
  }
  freeaddrinfo(found);
  if (fd < 0) {
    const char* reason = why == ECONNREFUSED ? texts::kTcpRefused
                         : why == ETIMEDOUT  ? texts::kTcpNoAnswer
                                             : std::strerror(why);
    return Refuse(address, OpenFailure::kConnectionRefused, reason, error);
  }
  return std::make_unique<TcpSerialPort>(fd);
}

}  // namespace mivo
