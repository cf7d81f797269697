// The Amiga companion: reads command words from the PC and answers them.
// Each exchange is a handler registered under its command word; handlers of a
// kind live in their own file (RegisterProbeHandlers and the ones that follow).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "sim/peer_link.h"
#include "sim/sim_config.h"

namespace mivo::sim {

class Companion {
 public:
  using Word = std::array<uint8_t, 4>;
  using Handler = std::function<void(Companion& companion, PeerLink& link)>;

  explicit Companion(SimConfig config);

  // Serves the link until it stops.
  void Serve(PeerLink& link);

  void Register(const char* word, Handler handler);

  const SimConfig& config() const { return config_; }
  SimConfig& config() { return config_; }

  // The rate of the Amiga's own line and the block length, as "SPAR" left them.
  uint32_t lineRate() const { return lineRate_; }
  void SetLineRate(uint32_t rate) { lineRate_ = rate; }
  uint32_t blockLength() const { return blockLength_; }
  void SetBlockLength(uint32_t length) { blockLength_ = length; }
  // Counts the transfers served to the PC ("RFIL", "RROM", "RDIS"): the number of this one.
  uint32_t NextServedPass() { return ++servedPasses_; }

  // Tools for handlers. Reads give false when the PC stays silent for
  // `timeoutMs` or the link stops.
  static void WriteWord(PeerLink& link, const char* word);
  static bool ReadExact(PeerLink& link, uint8_t* dst, size_t count, uint32_t timeoutMs);
  static bool ReadWord(PeerLink& link, Word& word, uint32_t timeoutMs);
  // A NUL-terminated text of at most `maxLength` bytes before the NUL.
  static bool ReadText(PeerLink& link, std::string& text, size_t maxLength, uint32_t timeoutMs);

 private:
  // The next registered command word. Bytes that do not complete one slide
  // out one at a time, so junk on the line never leaves the companion out of step.
  bool NextWord(PeerLink& link, Word& word);

  SimConfig config_;
  std::map<std::string, Handler> handlers_;
  uint32_t lineRate_;
  uint32_t blockLength_ = 1024;
  uint32_t servedPasses_ = 0;
};

// How long a handler waits for the PC in the middle of an exchange before it
// gives the exchange up and listens for command words again.
inline constexpr uint32_t kPcSilenceMs = 15000;

void RegisterProbeHandlers(Companion& companion);
void RegisterTransferHandlers(Companion& companion);
void RegisterBrowseHandlers(Companion& companion);
void RegisterLineHandlers(Companion& companion);

}  // namespace mivo::sim
