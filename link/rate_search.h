// Finding the rate the Amiga companion runs at, when the probe gets no answer
// at the port's own rate: an Amiga that an earlier run moved to another rate,
// or a port that was opened afresh at 9,600 baud.
//
// What the search assumes of the companion, beyond what the link needs of it:
// between two exchanges it reads its input as command words of four bytes
// each and lets a word it does not know go by without an answer. Bytes that
// reach it while the two ends run at different rates arrive as some other
// number of other bytes, so afterwards it may be one to three bytes into a
// word, and "?CON" sent as it is would then be read across two words and never
// answered. The search therefore
// - probes each rate with "?CON" at each of the four offsets: "?CON", then one
//   NUL and "?CON", two NULs and "?CON", three NULs and "?CON" (22 bytes).
//   Whatever the offset, one of the four is read as a whole word and
//   answered; the words in between are ones it does not know. The NULs also
//   end a path that it may take itself to be reading.
// - realigns it at the rate that answered, for the commands that follow:
//   "?CON" alone and, until that is answered, one NUL more and "?CON" again,
//   at most four times. Each NUL moves its word boundary by one byte, so one
//   of the four tries starts on it.
// A companion that slides over its input a byte at a time (as the simulated
// Amiga does) answers all four "?CON" of a probe and the first of the
// realignment; the answers over are drained.
#pragma once

#include <cstdint>
#include <vector>

#include "link/transfer_context.h"

namespace mivo {

// The bytes of one probe of the search, "?CON" at the four offsets.
std::vector<uint8_t> AlignedProbeBytes();

// How long the search waits for a rate's answer: half of `waitTimeMs`, at
// least 200 ms and at most 2,000 ms. A companion answers "?CON" at once; the
// wait covers a slow machine and an adapter's latency.
uint32_t RateAnswerMs(uint32_t waitTimeMs);

// The rates in the order the search tries them: `current` first (a companion
// knocked out of step at the port's own rate answers again once realigned),
// then the rates of the negotiation in their order.
std::vector<uint32_t> RatesToSearch(uint32_t current);

struct RateSearch {
  bool found = false;
  uint32_t rate = 0;            // the rate that answered
  std::vector<uint32_t> tried;  // in the order tried, the one that answered last
};

// Tries `rates` on context.port in turn until the companion answers one (and
// has been realigned there). Whatever the outcome the port is left at the
// rate it had: switching to the rate found is the caller's. Stops at
// context.cancelRequested. Uses context.buffer and context.waitTimeMs.
RateSearch SearchBaudRates(TransferContext& context, const std::vector<uint32_t>& rates);

}  // namespace mivo
