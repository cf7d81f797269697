/*
 * Plays the server end of a TCP connection inside a test. The constructor already listens, so a
 * client can connect before Accept picks the connection up from the backlog. Sending and receiving
 * go through the helpers shared with the pseudo-terminals, and a closed descriptor is held as -1.
 */
#include "tests/support/loopback_peer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/pty_pair.h"

namespace mivo::testing {

LoopbackPeer::LoopbackPeer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof where;
  // Port 0 from the zeroed address lets the kernel pick a free one, which getsockname reads back.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&where), length) != 0 ||
      ::listen(listener_, 4) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &length) != 0) {
    ADD_FAILURE() << "cannot listen on the loopback";
    return;
  }
  address_ = "127.0.0.1:" + std::to_string(ntohs(where.sin_port));
}

LoopbackPeer::~LoopbackPeer() {
  Close();
  StopListening();
}

bool LoopbackPeer::Accept(int timeoutMs) {
  pollfd pfd{listener_, POLLIN, 0};
  if (::poll(&pfd, 1, timeoutMs) <= 0) return false;
  // Non-blocking, because SendAll does its own waiting in poll when the socket is full.
  connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  return connection_ >= 0;
}

void LoopbackPeer::Send(const std::vector<uint8_t>& bytes) { SendAll(connection_, bytes); }

std::vector<uint8_t> LoopbackPeer::Receive(size_t count, int timeoutMs) {
  return ReceiveExactly(connection_, count, timeoutMs);
}

void LoopbackPeer::Close() {
  if (connection_ >= 0) ::close(connection_);
  connection_ = -1;
}

void LoopbackPeer::StopListening() {
  if (listener_ >= 0) ::close(listener_);
  listener_ = -1;
}

}  // namespace mivo::testing
