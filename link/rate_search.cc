#include "link/rate_search.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "link/baud_rate_choices.h"
#include "link/command_words.h"
#include "link/link_texts.h"
#include "serial/serial_ops.h"

namespace mivo {
namespace {

constexpr uint32_t kMinAnswerMs = 200;
constexpr uint32_t kMaxAnswerMs = 2000;
// The answers over of a sliding companion, and the noise of a wrong rate,
// have stopped once the line has been quiet this long.
constexpr uint32_t kQuietMs = 60;
constexpr int kAlignments = 4;

// Reads what comes for up to `ms`, and gives true as soon as "CONT" has come
// anywhere in it (garbage of a wrong rate may come before it). With `exact`,
// only the first four bytes count: the realignment wants its own answer.
bool HeardCont(SerialPort* port, uint32_t ms, bool exact, const std::atomic<uint8_t>& cancel) {
  Clock& clock = port->clock();
  const uint32_t start = clock.NowMs();
  std::array<uint8_t, 64> piece{};
  std::array<uint8_t, 4> last{};  // the last four bytes heard, oldest first
  uint32_t heard = 0;
  for (;;) {
    const LineStatus status = port->QueryStatus();  // clears framing errors of a wrong rate
    uint32_t queued = status.queued;
    while (queued > 0) {
      const uint32_t got = ReadQueued(port, piece.data(), std::min<uint32_t>(queued, piece.size()));
      if (got == 0) break;
      queued -= std::min(queued, got);
      for (uint32_t i = 0; i < got; ++i) {
        std::memmove(last.data(), last.data() + 1, 3);
        last[3] = piece[i];
        ++heard;
        if (heard >= 4 && IsWord(last.data(), words::kCont)) return !exact || heard == 4;
        if (exact && heard >= 4) return false;
      }
    }
    const uint32_t elapsed = ElapsedMs(start, clock.NowMs());
    if (elapsed >= ms || cancel.load() != 0) return false;
    port->WaitForInput(0, std::min<uint32_t>(ms - elapsed, 50));
  }
}

// Reads and drops what comes until the line has been quiet for kQuietMs, or `ms` in all.
void Settle(SerialPort* port, uint8_t* buffer, uint32_t ms) {
  Clock& clock = port->clock();
  const uint32_t start = clock.NowMs();
  uint32_t quietSince = start;
  for (;;) {
    const uint32_t now = clock.NowMs();
    if (port->QueryStatus().queued > 0) {
      DrainInput(port, buffer);
      quietSince = now;
    } else if (ElapsedMs(quietSince, now) >= kQuietMs) {
      return;
    }
    if (ElapsedMs(start, now) >= ms) return;
    port->WaitForInput(0, kQuietMs / 3);
  }
}

void Write(SerialPort* port, const uint8_t* bytes, uint32_t count) {
  PortWrite(port, bytes, count);
  port->DrainOutput();
}

// At the rate that answered: "?CON" alone, then with one NUL more before it
// each time, until it is answered as the first four bytes.
bool Realign(SerialPort* port, uint8_t* buffer, uint32_t answerMs,
             const std::atomic<uint8_t>& cancel) {
  static const uint8_t kShift = 0;
  for (int attempt = 0; attempt < kAlignments; ++attempt) {
    Settle(port, buffer, answerMs);
    if (attempt > 0) Write(port, &kShift, 1);
    Write(port, reinterpret_cast<const uint8_t*>(words::kCon), 4);
    if (HeardCont(port, answerMs, true, cancel)) return true;
    if (cancel.load() != 0) return false;
  }
  return false;
}

}  // namespace

std::vector<uint8_t> AlignedProbeBytes() {
  std::vector<uint8_t> bytes;
  for (int nuls = 0; nuls < kAlignments; ++nuls) {
    bytes.insert(bytes.end(), static_cast<size_t>(nuls), 0);
    bytes.insert(bytes.end(), words::kCon, words::kCon + 4);
  }
  return bytes;
}

uint32_t RateAnswerMs(uint32_t waitTimeMs) {
  return std::clamp(waitTimeMs / 2, kMinAnswerMs, kMaxAnswerMs);
}

std::vector<uint32_t> RatesToSearch(uint32_t current) {
  std::vector<uint32_t> rates;
  if (current != 0) rates.push_back(current);
  for (uint32_t rate : kBaudRateChoices) {
    if (rate != current) rates.push_back(rate);
  }
  return rates;
}

RateSearch SearchBaudRates(TransferContext& context, const std::vector<uint32_t>& rates) {
  RateSearch search;
  SerialPort* port = context.port;
  if (!port) return search;
  std::array<uint8_t, kTransferBufferSize> scratch{};
  uint8_t* buffer = context.buffer ? context.buffer : scratch.data();
  const uint32_t before = port->GetBaudRate();
  const uint32_t answerMs = RateAnswerMs(context.waitTimeMs);
  const std::vector<uint8_t> probe = AlignedProbeBytes();
  // The probe's time-outs would hold a read; every read here takes what is queued.
  port->SetReadTimeouts(ReadTimeouts{});
  for (uint32_t rate : rates) {
    if (context.cancelRequested.load() != 0) break;
    if (!port->SetBaudRate(rate)) continue;
    search.tried.push_back(rate);
    // What a wrong rate still sends in (noise, late answers) is gone before the probe.
    Settle(port, buffer, answerMs);
    Write(port, probe.data(), static_cast<uint32_t>(probe.size()));
    if (!HeardCont(port, answerMs, false, context.cancelRequested)) continue;
    if (Realign(port, buffer, answerMs, context.cancelRequested)) {
      search.found = true;
      search.rate = rate;
      break;
    }
  }
  Settle(port, buffer, answerMs);
  if (before != 0) port->SetBaudRate(before);
  return search;
}

}  // namespace mivo
