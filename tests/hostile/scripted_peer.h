// A hostile or broken Amiga at the far end of mivo's line: a script that runs
// on its own thread over a pseudo-terminal (the test holds the master) or a
// loopback TCP connection (the test is the emulator), and speaks as much of
// the protocol as it likes before it floods, trickles, talks for ever or goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace mivo::testing {

class LoopbackPeer;
class PtyPair;

enum class Transport { kPty, kTcp };

class ScriptedPeer {
 public:
  using Script = std::function<void(ScriptedPeer& peer)>;

  ScriptedPeer(Transport transport, Script script);
  ~ScriptedPeer();  // stops the script and waits for it
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  // What mivo's --port takes.
  std::string PortName() const;
  // The script has begun to flood, trickle or talk for ever (for a test that
  // presses Ctrl-C during it).
  bool misbehaving() const { return misbehaving_; }

  // --- for the script ---
  // Reads until `word` has come whole (bytes before it are skipped); false when
  // the test stops first or `timeoutMs` pass.
  bool Expect(const std::string& word, int timeoutMs = 20000);
  // Reads past `count` bytes, whatever they are; false as Expect.
  bool Skip(size_t count, int timeoutMs = 20000);
  // Reads past an Amiga path and its NUL; false as Expect.
  bool SkipName(int timeoutMs = 20000);
  void Send(const std::vector<uint8_t>& bytes);
  void Send(const std::string& text);
  // Sends FloodByte(0), FloodByte(1), ... as fast as the line takes them, until
  // the test stops or the line is gone.
  void Flood();
  // Sends `bytes` one every `everyMs`, then returns; ends early on a stop.
  void Trickle(const std::vector<uint8_t>& bytes, uint32_t everyMs);
  // Sends `chunk` again and again, `everyMs` apart, until the test stops.
  void Repeat(const std::string& chunk, uint32_t everyMs);
  // The far end goes away: the pseudo-terminal's master closes (a pulled
  // adapter), the connection closes (an emulator that quits).
  void HangUp();
  void MarkMisbehaving() { misbehaving_ = true; }
  bool stopping() const { return stop_; }

 private:
  int Fd() const;
  bool WaitReadable(int timeoutMs);
  // Reads what has come into `pending_`, waiting up to one look.
  void ReadMore();

  Transport transport_;
  std::unique_ptr<PtyPair> pty_;
  std::unique_ptr<LoopbackPeer> tcp_;
  std::atomic<int> fd_{-1};
  std::atomic<bool> stop_{false};
  std::atomic<bool> misbehaving_{false};
  std::vector<uint8_t> pending_;  // read, not yet taken by Expect/ReadName
  std::thread thread_;
};

// The big-endian four bytes of a size or checksum.
std::vector<uint8_t> BigEndian(uint32_t value);
// The block sum of `bytes`.
uint32_t Sum(const std::vector<uint8_t>& bytes);

}  // namespace mivo::testing
