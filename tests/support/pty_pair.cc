#include "tests/support/pty_pair.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "serial/posix/pseudo_terminal.h"

namespace mivo::testing {

PtyPair::PtyPair() {
  posix::PseudoTerminal pty;
  std::string error;
  if (!posix::OpenPseudoTerminal(pty, nullptr, &error)) {
    ADD_FAILURE() << error;
    return;
  }
  // The slave stays as the kernel makes it, and closed: the code under test
  // is its only opener.
  std::swap(master_, pty.master);
  slavePath_ = pty.slavePath;
}

PtyPair::~PtyPair() { HangUp(); }

void PtyPair::HangUp() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

void PtyPair::MakeSlaveCooked() {
  const int fd = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  termios tio{};
  ASSERT_EQ(tcgetattr(fd, &tio), 0);
  tio.c_iflag |= ICRNL | IXON | IXOFF | ISTRIP;
  tio.c_oflag |= OPOST | ONLCR;
  tio.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
  tio.c_cflag &= ~CSIZE;
  tio.c_cflag |= CS7;
  ASSERT_EQ(tcsetattr(fd, TCSANOW, &tio), 0);
  ::close(fd);
}

void SendAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // send() keeps a socket whose far end is gone from raising SIGPIPE.
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      ADD_FAILURE() << "cannot send: " << std::strerror(errno);
      return;
    } else {
      pollfd pfd{fd, POLLOUT, 0};
      ::poll(&pfd, 1, 50);
    }
  }
}

std::vector<uint8_t> ReceiveExactly(int fd, size_t count, int timeoutMs) {
  std::vector<uint8_t> got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, 20) <= 0) continue;
    uint8_t buffer[4096];
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - got.size()));
    if (n > 0) got.insert(got.end(), buffer, buffer + n);
    if (n == 0) break;  // a socket whose far end closed
  }
  return got;
}

uint64_t Flood(int fd, const std::atomic<bool>& stop) {
  // The pattern, made once: its period divides the buffer, so a write from any
  // offset within one period goes on where the last one stopped. Large writes
  // from it outpace a reader that takes a byte at a time.
  constexpr size_t kPeriod = 251;
  static const std::vector<uint8_t> pattern = [] {
    std::vector<uint8_t> bytes(kPeriod * 1024);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = FloodByte(i);
    return bytes;
  }();
  uint64_t sent = 0;
  while (!stop) {
    const uint8_t* from = pattern.data() + sent % kPeriod;
    const size_t count = pattern.size() - kPeriod;
    ssize_t n = ::send(fd, from, count, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == ENOTSOCK) n = ::write(fd, from, count);
    if (n > 0) {
      sent += static_cast<uint64_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd pfd{fd, POLLOUT, 0};
      ::poll(&pfd, 1, 5);
    } else {
      break;  // the far end is gone
    }
  }
  return sent;
}

void PtyPair::Send(const std::vector<uint8_t>& bytes) { SendAll(master_, bytes); }

std::vector<uint8_t> PtyPair::Receive(size_t count, int timeoutMs) {
  return ReceiveExactly(master_, count, timeoutMs);
}

}  // namespace mivo::testing
