// The Amiga companion: reads command words from the PC and answers them.
#pragma once

#include <array>
#include <cstdint>

#include "sim/peer_link.h"
#include "sim/sim_config.h"

namespace mivo::sim {

class Companion {
 public:
  explicit Companion(SimConfig config);

  // Serves the link until it stops.
  void Serve(PeerLink& link);

 private:
  using Word = std::array<uint8_t, 4>;

  // The next command word. Bytes that do not complete a known word slide out
  // one at a time, so junk on the line never leaves the companion out of step.
  bool NextWord(PeerLink& link, Word& word);
  void Dispatch(PeerLink& link, const Word& word);
  void WriteWord(PeerLink& link, const char* word);

  SimConfig config_;
};

bool IsKnownWord(const uint8_t* bytes);

}  // namespace mivo::sim
