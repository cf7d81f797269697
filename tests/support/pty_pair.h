// A pseudo-terminal pair made by a test: the code under test opens slavePath(),
// the test plays the far end on master().
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/flood_pattern.h"

namespace mivo::testing {

// Writes every byte to `fd` (a pty master or a socket), waiting while it is full.
void SendAll(int fd, const std::vector<uint8_t>& bytes);
// Reads exactly `count` bytes from `fd`, waiting up to `timeoutMs` in all; fewer
// when the time runs out or the far end closes.
std::vector<uint8_t> ReceiveExactly(int fd, size_t count, int timeoutMs = 3000);

// A peer that never stops sending: writes FloodByte(0), FloodByte(1), ... to
// `fd` as fast as it takes them, until `stop` (looked at every few ms) or the
// far end is gone. Gives how many bytes went.
uint64_t Flood(int fd, const std::atomic<bool>& stop);

class PtyPair {
 public:
  PtyPair();  // fails the test (ADD_FAILURE) when no pair can be made
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  int master() const { return master_; }
  const std::string& slavePath() const { return slavePath_; }

  // Leaves the slave the way a terminal leaves it: echo, CR/LF translation,
  // XON/XOFF, canonical input. The code under test must undo all of it.
  void MakeSlaveCooked();

  void Send(const std::vector<uint8_t>& bytes);
  // Closes the far end: the slave hangs up, as a serial device that is pulled out.
  void HangUp();
  // Reads exactly `count` bytes from the master, waiting up to `timeoutMs` in all.
  std::vector<uint8_t> Receive(size_t count, int timeoutMs = 3000);

 private:
  int master_ = -1;
  std::string slavePath_;
};

}  // namespace mivo::testing
