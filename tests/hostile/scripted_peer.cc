/*
 * Plays a scripted far end of the line on a background thread. The script's calls to Expect and
 * Skip pull bytes from `fd_` through ReadMore into `pending_` and consume them there, while Send
 * and the calls built on it write to `fd_`. That descriptor is -1 until a line exists and again
 * after HangUp, which reads and writes take as a line that is gone. The loops test `stop_`, so the
 * destructor can set it and join the thread.
 */
#include "tests/hostile/scripted_peer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "tests/support/loopback_peer.h"
#include "tests/support/pty_pair.h"

namespace mivo::testing {
namespace {

constexpr int kLookMs = 20;

// Writes what the line takes now; -1 once it is gone.
ssize_t WriteSome(int fd, const uint8_t* bytes, size_t count) {
  // A pseudo-terminal's master is no socket and fails with ENOTSOCK, hence the fallback to write.
  // MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE that would kill the
  // test.
  ssize_t n = ::send(fd, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n < 0 && errno == ENOTSOCK) n = ::write(fd, bytes, count);
  if (n >= 0) return n;
  // 0 means "nothing taken, try again", so a full or interrupted line is not mistaken for a lost
  // one.
  return errno == EAGAIN || errno == EINTR ? 0 : -1;
}

}  // namespace

std::vector<uint8_t> BigEndian(uint32_t value) {
  return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

uint32_t Sum(const std::vector<uint8_t>& bytes) {
  uint32_t sum = 0;
  for (uint8_t b : bytes) sum += b;
  return sum;
}

ScriptedPeer::ScriptedPeer(Transport transport, Script script) : transport_(transport) {
  if (transport_ == Transport::kPty) {
    pty_ = std::make_unique<PtyPair>();
    fd_ = pty_->master();
  } else {
    tcp_ = std::make_unique<LoopbackPeer>();
  }
  thread_ = std::thread([this, script = std::move(script)] {
    if (transport_ == Transport::kTcp) {
      // Accepts in short waits, so that a test ending before mivo connects can still stop the
      // thread.
      while (!stop_ && !tcp_->Accept(kLookMs)) {
      }
      if (stop_) return;
      fd_ = tcp_->connection();
    }
    script(*this);
  });
}

ScriptedPeer::~ScriptedPeer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

std::string ScriptedPeer::PortName() const {
  return transport_ == Transport::kPty ? pty_->slavePath() : "tcp:" + tcp_->address();
}

int ScriptedPeer::Fd() const { return fd_; }

bool ScriptedPeer::WaitReadable(int timeoutMs) {
  const int fd = Fd();
  if (fd < 0) return false;
  pollfd pfd{fd, POLLIN, 0};
  const int ready = ::poll(&pfd, 1, timeoutMs);
  if (ready <= 0) return false;
  if (pfd.revents & POLLIN) return true;
  // A master whose slave nobody holds yet reads as hung up: wait for mivo.
  std::this_thread::sleep_for(std::chrono::milliseconds(kLookMs));
  return false;
}

bool ScriptedPeer::Expect(const std::string& word, int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Searches all that is pending, so a word split over two reads is found. Bytes behind it stay:
    // after Expect("RFIL"), "RFILDH0:x" leaves "DH0:x" for SkipName.
    const auto at = std::search(pending_.begin(), pending_.end(), word.begin(), word.end());
    if (at != pending_.end()) {
      pending_.erase(pending_.begin(), at + static_cast<long>(word.size()));
      return true;
    }
    if (stop_ || std::chrono::steady_clock::now() >= until) return false;
    ReadMore();
  }
}

bool ScriptedPeer::Skip(size_t count, int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Nothing is consumed on a false return; the bytes that did come stay pending.
  while (pending_.size() < count) {
    if (stop_ || std::chrono::steady_clock::now() >= until) return false;
    ReadMore();
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(count));
  return true;
}

void ScriptedPeer::ReadMore() {
  if (!WaitReadable(kLookMs)) return;
  uint8_t buffer[4096];
  const ssize_t n = ::read(Fd(), buffer, sizeof buffer);
  if (n > 0) pending_.insert(pending_.end(), buffer, buffer + n);
}

// The length is given because a plain "\0" literal would make an empty string.
bool ScriptedPeer::SkipName(int timeoutMs) { return Expect(std::string(1, '\0'), timeoutMs); }

void ScriptedPeer::Send(const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size() && !stop_) {
    const ssize_t n = WriteSome(Fd(), bytes.data() + done, bytes.size() - done);
    if (n < 0) return;
    done += static_cast<size_t>(n);
    // The line is full: wait briefly for room, then look at `stop_` again.
    if (n == 0) {
      pollfd pfd{Fd(), POLLOUT, 0};
      ::poll(&pfd, 1, kLookMs);
    }
  }
}

void ScriptedPeer::Send(const std::string& text) {
  Send(std::vector<uint8_t>(text.begin(), text.end()));
}

void ScriptedPeer::Flood() {
  MarkMisbehaving();
  ::mivo::testing::Flood(Fd(), stop_);
}

void ScriptedPeer::Trickle(const std::vector<uint8_t>& bytes, uint32_t everyMs) {
  MarkMisbehaving();
  for (uint8_t byte : bytes) {
    if (stop_) return;
    Send(std::vector<uint8_t>{byte});
    // A long interval is slept in slices, so a stop need not wait out a whole second.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(everyMs);
    while (!stop_ && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kLookMs));
    }
  }
}

void ScriptedPeer::Repeat(const std::string& chunk, uint32_t everyMs) {
  MarkMisbehaving();
  while (!stop_) {
    Send(chunk);
    std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
  }
}

void ScriptedPeer::HangUp() {
  if (transport_ == Transport::kPty) {
    pty_->HangUp();
  } else {
    tcp_->Close();
  }
  // A later Send or Expect then fails on -1 rather than using a closed descriptor.
  fd_ = -1;
}

}  // namespace mivo::testing
