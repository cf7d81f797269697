#include "link/negotiation.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

#include "link/command_words.h"
#include "link/link_texts.h"
#include "link/negotiation_texts.h"
#include "serial/serial_ops.h"

namespace mivo {
namespace {

void ShowOutcome(TransferContext& context, bool accepted) {
  StatusList* list = context.statusList;
  if (!list) return;
  if (accepted) {
    list->Insert(0, texts::kNewParameters);
    list->Insert(
        1, fmt::format(texts::kNewParametersValues, context.blockLength, context.newBaudRate));
  } else {
    list->Insert(0, texts::kBadParameters);
    list->Insert(1, texts::kBadParametersAdvice);
  }
}

}  // namespace

LineParameters LineParametersOf(const TransferContext& context) {
  return LineParameters{static_cast<uint16_t>(context.blockLength & 0xFFFFu),
                        static_cast<uint16_t>(context.newBaudRate & 0xFFFFu)};
}

// Shifting puts the high byte first whatever the byte order of the host. For example, 512 and
// 19200 (0x0200 and 0x4B00) become 02 00 4B 00.
std::array<uint8_t, 4> EncodeLineParameters(const LineParameters& parameters) {
  return {static_cast<uint8_t>(parameters.blockLength >> 8),
          static_cast<uint8_t>(parameters.blockLength & 0xFFu),
          static_cast<uint8_t>(parameters.baudRate >> 8),
          static_cast<uint8_t>(parameters.baudRate & 0xFFu)};
}

Outcome NegotiateParameters(TransferContext& context) {
  SerialPort* port = context.port;
  if (!port) {
    // Nothing to talk to: no point in waiting out the exchange.
    if (context.statusList) context.statusList->Reset();
    ShowOutcome(context, false);
    return Outcome::kFailed;
  }
  // The rate is offered only once this PC's own port has taken it (and says
  // so when read back): an Amiga switched to a rate the PC cannot follow is
  // lost until it is restarted.
  // What was written before goes out at the old rate first.
  port->DrainOutput();
  const uint32_t before = port->GetBaudRate();
  bool taken = before == context.newBaudRate;
  if (!taken) {
    taken = port->SetBaudRate(context.newBaudRate) && port->GetBaudRate() == context.newBaudRate;
    port->SetBaudRate(before);
  }
  if (!taken) {
    if (context.statusList) {
      context.statusList->Reset();
      context.statusList->Insert(0, texts::kBadParameters);
      context.statusList->Insert(
          1, fmt::format(texts::kLocalRateRefused, context.newBaudRate, before));
    }
    return Outcome::kRefused;
  }
  const uint32_t waitMs = static_cast<uint32_t>(
      std::min<uint64_t>(uint64_t{context.waitTimeMs} + kSwitchMarginMs, UINT32_MAX));

  port->DrainOutput();
  SendCommandWord(port, words::kSpar);
  if (context.statusList) context.statusList->Reset();
  port->QueryStatus();
  const std::array<uint8_t, 4> record = EncodeLineParameters(LineParametersOf(context));
  PortWrite(port, record.data(), static_cast<uint32_t>(record.size()));
  PortWait(port, waitMs);

  SetBaudRate(port, context.newBaudRate);
  port->QueryStatus();  // errors caused by the switch
  PortWait(port, waitMs);

  SendCommandWord(port, words::kOkok);
  // Bounded: a companion that stays silent counts as a refusal.
  const bool accepted = WaitForOkok(port);
  ShowOutcome(context, accepted);
  return accepted ? Outcome::kComplete : Outcome::kRefused;
}

}  // namespace mivo
