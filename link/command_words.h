// Command words, acknowledgements and the connection probe.
#pragma once

#include <atomic>
#include <cstdint>

#include "link/transfer_context.h"
#include "serial/serial_port.h"

namespace mivo {

// How long WaitForOkok lets the companion stay silent before it takes the
// silence as a refusal: the 5,120 ms that the probe grants for its "CONT".
// A companion that answered the probe answers its acknowledgements that fast;
// a longer wait would only hold the user (listings run while they wait).
inline constexpr uint32_t kReplyStallMs = 5120;

// The probe's read time-outs for "CONT": 100 ms between bytes, 1,024 + 4 x 1,024 ms in all.
inline constexpr uint32_t kProbeIntervalMs = 100;
inline constexpr uint32_t kProbeMultiplierMs = 1024;
inline constexpr uint32_t kProbeConstantMs = 1024;

// True when the four bytes are exactly `word`.
bool IsWord(const uint8_t* bytes, const char* word);

// Writes the four bytes of `word` in one piece; a failed write is not detected here.
void SendCommandWord(SerialPort* port, const char* word);

// True when the next four bytes from the companion are "OKOK"; false for any
// other four bytes, or when the companion stays silent for kReplyStallMs, or on
// `cancel`, or as soon as the line is gone before four bytes came. The four
// bytes are consumed; further queued bytes stay queued.
// `silent`, when given, tells a false that came of nothing at all (the
// companion did not answer) from one that came of other bytes.
bool WaitForOkok(SerialPort* port, const std::atomic<uint8_t>* cancel = nullptr,
                 bool* silent = nullptr);

// "?CON" answered by "CONT". Leaves the port with zero read time-outs either way.
bool ProbeConnection(TransferContext& context);

}  // namespace mivo
