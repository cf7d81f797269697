// The "SPAR" exchange: both ends of the link change block length and baud rate
// at once, and an "OKOK" at the new rate shows that they still hear each other.
#pragma once

#include <array>
#include <cstdint>

#include "link/transfer_context.h"

namespace mivo {

// What follows "SPAR" on the wire: two unsigned 16-bit big-endian values.
struct LineParameters {
  uint16_t blockLength = 0;
  uint16_t baudRate = 0;
};

// The low 16 bits of the context's blockLength and newBaudRate.
LineParameters LineParametersOf(const TransferContext& context);
std::array<uint8_t, 4> EncodeLineParameters(const LineParameters& parameters);

// Added to waitTimeMs for each of the two waits around the switch of rate.
inline constexpr uint32_t kSwitchMarginMs = 1000;

// Sends "SPAR" and the parameters, switches the port to newBaudRate, and
// exchanges "OKOK" at the new rate. Gives kComplete when the companion
// answered "OKOK", kRefused otherwise (also when it stays silent: the reply
// wait is bounded), kFailed without a port. The port is left at newBaudRate
// either way; going back to the old rate is the caller's. Leaves the two
// result rows in the status list. A rate that this PC's port does not take
// (set and read back first) is never offered: kRefused at once, nothing sent,
// the port at its rate.
Outcome NegotiateParameters(TransferContext& context);

}  // namespace mivo
