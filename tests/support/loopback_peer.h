// The far end of a TCP serial line in a test: listens on the loopback, takes
// one connection and plays the emulator's side of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mivo::testing {

class LoopbackPeer {
 public:
  LoopbackPeer();  // fails the test (ADD_FAILURE) when it cannot listen
  ~LoopbackPeer();
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  // "127.0.0.1:PORT", the address to connect to.
  const std::string& address() const { return address_; }
  // The accepted connection, -1 before Accept and after Close.
  int connection() const { return connection_; }
  // Takes the connection a port opened; false after `timeoutMs` without one.
  bool Accept(int timeoutMs = 3000);
  void Send(const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> Receive(size_t count, int timeoutMs = 3000);
  // Ends the connection, as an emulator that quits does.
  void Close();
  // Stops listening: a connection tried afterwards is refused.
  void StopListening();

 private:
  int listener_ = -1;
  int connection_ = -1;
  std::string address_;
};

}  // namespace mivo::testing
