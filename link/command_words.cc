#include "link/command_words.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "link/link_texts.h"
#include "serial/serial_ops.h"

namespace mivo {
namespace {

// Longest idle between two looks at the queue while an answer is awaited: the
// port wakes as soon as a byte comes, so this only bounds how long a cancel
// waits to be felt.
constexpr uint32_t kPollSliceMs = 100;

}  // namespace

bool IsWord(const uint8_t* bytes, const char* word) { return std::memcmp(bytes, word, 4) == 0; }

void SendCommandWord(SerialPort* port, const char* word) {
  PortWrite(port, reinterpret_cast<const uint8_t*>(word), 4);
}

bool WaitForOkok(SerialPort* port, const std::atomic<uint8_t>* cancel, bool* silent) {
  if (silent) *silent = false;
  if (!port) return false;
  port->DrainOutput();
  Clock& clock = port->clock();
  uint32_t seen = 0;
  uint32_t lastGrowthAt = clock.NowMs();
  for (;;) {
    const LineStatus status = port->QueryStatus();
    if (status.errors == 0) {
      port->DrainOutput();
      if (status.queued >= 4) break;
    }
    const uint32_t now = clock.NowMs();
    if (status.queued > seen) {
      seen = status.queued;
      lastGrowthAt = now;
    }
    if (cancel && cancel->load() != 0) return false;
    if (port->LineGone()) return false;  // the rest of the answer cannot come
    const uint32_t quiet = ElapsedMs(lastGrowthAt, now);
    if (quiet >= kReplyStallMs) {
      if (silent) *silent = status.queued == 0;
      return false;
    }
    port->WaitForInput(status.queued, std::min(kPollSliceMs, kReplyStallMs - quiet));
  }
  uint8_t answer[4] = {0, 0, 0, 0};
  if (PortRead(port, answer, 4) != 4) return false;
  return IsWord(answer, words::kOkok);
}

bool ProbeConnection(TransferContext& context) {
  SerialPort* port = context.port;
  if (!port) return false;
  std::array<uint8_t, kTransferBufferSize> scratch{};
  DrainInput(port, context.buffer ? context.buffer : scratch.data());

  ReadTimeouts timeouts = port->GetReadTimeouts();
  timeouts.intervalMs = kProbeIntervalMs;
  timeouts.totalMultiplierMs = kProbeMultiplierMs;
  timeouts.totalConstantMs = kProbeConstantMs;
  port->SetReadTimeouts(timeouts);

  port->DrainOutput();
  SendCommandWord(port, words::kCon);
  // Each query clears what it reports, so this ends at once unless errors keep coming.
  WaitLineClear(port);
  port->DrainOutput();
  uint8_t answer[4] = {0, 0, 0, 0};
  const uint32_t got = PortRead(port, answer, 4);

  port->SetReadTimeouts(ReadTimeouts{});
  return got == 4 && IsWord(answer, words::kCont);
}

}  // namespace mivo
