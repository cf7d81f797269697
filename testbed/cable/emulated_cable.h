// An emulated null-modem cable between two pseudo-terminals: the bytes go
// both ways at the byte rate of a baud rate (10 bits a byte), after an
// optional latency, and with faults at chosen rates: flipped bits, lost bytes,
// inserted noise bytes and bursts of each. The faults fall on the same bytes
// for the same seed and the same traffic.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace mivo::bench {

// Chances per byte that cross the cable in one direction.
struct FaultRates {
  double flip = 0;   // one bit of the byte flipped
  double lose = 0;   // the byte lost
  double noise = 0;  // a noise byte inserted before it
  // Chances per byte that a burst of 2 to burstLength bytes of one kind starts.
  double flipBurst = 0;
  double loseBurst = 0;
  double noiseBurst = 0;
  uint32_t burstLength = 8;

  bool Any() const {
    return flip > 0 || lose > 0 || noise > 0 || flipBurst > 0 || loseBurst > 0 || noiseBurst > 0;
  }
};

// What one direction did to the bytes it carried.
struct FaultCounts {
  uint64_t bytes = 0;  // bytes that entered the cable
  uint64_t flipped = 0;
  uint64_t lost = 0;
  uint64_t inserted = 0;
  uint64_t bursts = 0;
  uint64_t Faults() const { return flipped + lost + inserted; }
};

// The two ends: A is the PC's, B the Amiga's.
enum class Toward { kA = 0, kB = 1 };

struct CableConfig {
  uint32_t baud = 115200;   // pacing rate; 0 carries bytes as fast as they come
  bool followRate = false;  // pace at the rate end A is set to instead
  uint32_t latencyMs = 0;   // added to every byte, each direction
  FaultRates towardA;       // faults on the bytes that B sends to A
  FaultRates towardB;       // faults on the bytes that A sends to B
  uint64_t seed = 1;
  // End B: an existing device (the simulated Amiga's pseudo-terminal) opened
  // by the cable, or a pseudo-terminal of the cable's own when empty.
  std::string peerDevice;
};

class EmulatedCable {
 public:
  // Gives null and fills `error` when an end cannot be made or opened.
  static std::unique_ptr<EmulatedCable> Start(const CableConfig& config,
                                              std::string* error = nullptr);
  ~EmulatedCable();
  EmulatedCable(const EmulatedCable&) = delete;
  EmulatedCable& operator=(const EmulatedCable&) = delete;

  // The device to open at end A, and at end B (empty when B is a peer device).
  const std::string& DeviceA() const;
  const std::string& DeviceB() const;
  FaultCounts Counts(Toward toward) const;
  // The rate the cable paces at now (0: unpaced).
  uint32_t PacingRate() const;
  void Stop();

 private:
  struct State;
  explicit EmulatedCable(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The rates as a line of text ("flip 0.0001, lose 0.0001"), "none" without faults.
std::string DescribeRates(const FaultRates& rates);

}  // namespace mivo::bench
