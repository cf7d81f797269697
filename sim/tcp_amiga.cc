/*
 * Binds a loopback listening socket, then runs one server thread that accepts a connection, wraps
 * it in a link and serves it to its end before taking the next. A TYPE command, when configured,
 * takes the companion's place on every connection. The state object holds the listener and the
 * stop flag that the thread reads through a raw pointer, so stopping must join the thread before
 * that object goes. Waits here are short polls, so a stop is noticed without a signal.
 */
#include "sim/tcp_amiga.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "serial/tcp/tcp_serial_port.h"
#include "sim/companion.h"
#include "sim/server_thread.h"
#include "sim/type_modes.h"
#include "sim/wait_readable.h"

namespace mivo::sim {
namespace {

// One connection from the PC: the cable while it lasts.
class SocketLink final : public PeerLink {
 public:
  SocketLink(int fd, const std::atomic<bool>& stop) : fd_(fd), stop_(stop) {}
  ~SocketLink() override { HangUp(); }

  // Gives 0 both for a quiet line and for a closed one; Stopping() tells them apart. Only an
  // orderly close or a real error ends the link, while EAGAIN and EINTR leave it open for another
  // try.
  size_t Read(uint8_t* dst, size_t count, uint32_t timeoutMs) override {
    if (!WaitReadable(fd_, timeoutMs, *this)) return 0;
    const ssize_t n = ::recv(fd_, dst, count, MSG_DONTWAIT);
    if (n > 0) return static_cast<size_t>(n);
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) closed_ = true;
    return 0;
  }

  // True means the kernel has taken all the bytes, not that the PC has read them. After an error
  // the next turn of the loop sees `closed_` and returns false.
  bool Write(const uint8_t* src, size_t count) override {
    size_t done = 0;
    while (done < count) {
      if (Stopping()) return false;
      // Without MSG_NOSIGNAL, sending to a PC that has gone would raise SIGPIPE, which by default
      // ends the whole program.
      const ssize_t n = ::send(fd_, src + done, count - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        // A full send buffer is waited on for at most 50 ms at a time, so that a PC that stops
        // reading cannot hold up Stop().
        pollfd pfd{fd_, POLLOUT, 0};
        ::poll(&pfd, 1, 50);
      } else {
        closed_ = true;
      }
    }
    return true;
  }

  // The PC's rate is its own business on a socket: bytes pass as sent.
  uint32_t PcBaudRate() override { return 0; }
  bool Stopping() const override { return stop_ || closed_; }

  void HangUp() override {
    if (fd_ >= 0) ::close(fd_);
    // Makes a second call harmless: the destructor hangs up again after a hang-up made while
    // serving.
    fd_ = -1;
    closed_ = true;
  }

 private:
  int fd_;
  const std::atomic<bool>& stop_;
  bool closed_ = false;
};

bool IsLoopback(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
  }
  if (address->sa_family == AF_INET6) {
    return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
  }
  return false;
}

// A listening socket on the loopback `address`, or -1 with the reason in `error`.
int Listen(const std::string& address, std::string* shown, std::string* error) {
  std::string host, port;
  if (!SplitHostPort(address, &host, &port)) {
    *error = "--listen wants HOST:PORT, for instance 127.0.0.1:1234";
    return -1;
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
    *error = "unknown host " + host;
    return -1;
  }
  int fd = -1;
  // A name may resolve to several addresses; the first loopback one that binds and listens wins,
  // and the caller drops the reason left by an earlier one.
  for (const addrinfo* at = found; at && fd < 0; at = at->ai_next) {
    if (!IsLoopback(at->ai_addr)) {
      *error = host +
               " is not the loopback: the simulator serves this machine only "
               "(127.0.0.1 or ::1)";
      continue;
    }
    fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
    const int on = 1;
    if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (fd >= 0 && (::bind(fd, at->ai_addr, at->ai_addrlen) != 0 || ::listen(fd, 4) != 0)) {
      *error = address + ": " + std::strerror(errno);
      ::close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) return -1;
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  // Asked back from the socket because port 0 lets the kernel choose; the name shown must carry
  // the real port.
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  char text[INET6_ADDRSTRLEN] = {};
  uint16_t number = 0;
  if (bound.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&bound);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    number = ntohs(v6->sin6_port);
    *shown = std::string("tcp:[") + text + "]:" + std::to_string(number);
  } else {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&bound);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    number = ntohs(v4->sin_port);
    *shown = std::string("tcp:") + text + ":" + std::to_string(number);
  }
  return fd;
}

}  // namespace

struct TcpAmiga::State {
  int listener = -1;
  std::string portName;
  std::atomic<bool> stop{false};
  std::thread server;
  ~State() {
    if (listener >= 0) ::close(listener);
  }
};

std::unique_ptr<TcpAmiga> TcpAmiga::Start(SimConfig config, const std::string& address,
                                          std::string* error) {
  auto state = std::make_unique<State>();
  std::string why;
  state->listener = Listen(address, &state->portName, &why);
  if (state->listener < 0) {
    if (error) *error = why;
    return nullptr;
  }
  // Shared because the thread body travels in a std::function, which must be copyable.
  std::shared_ptr<TypeCommand> type;
  if (!TypeCommand::OpenIfAsked(config, type, error)) return nullptr;
  State* raw = state.get();
  raw->server = StartServerThread([raw, type, config = std::move(config)]() mutable {
    // Lives outside the loop, so its state carries over between connections.
    Companion companion(std::move(config));
    while (!raw->stop) {
      pollfd pfd{raw->listener, POLLIN, 0};
      if (::poll(&pfd, 1, 100) <= 0) continue;
      const int fd = ::accept4(raw->listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      SocketLink link(fd, raw->stop);
      if (type) {
        type->Serve(link, SystemClock());
      } else {
        companion.Serve(link);
      }
    }
  });
  return std::unique_ptr<TcpAmiga>(new TcpAmiga(std::move(state)));
}

TcpAmiga::TcpAmiga(std::unique_ptr<State> state) : state_(std::move(state)) {}

TcpAmiga::~TcpAmiga() { Stop(); }

const std::string& TcpAmiga::PortName() const { return state_->portName; }

void TcpAmiga::Stop() {
  state_->stop = true;
  // The check lets Stop() be called by hand and again by the destructor.
  if (state_->server.joinable()) state_->server.join();
}

}  // namespace mivo::sim
