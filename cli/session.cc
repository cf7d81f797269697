#include "cli/session.h"

#include <fmt/format.h>

#include "app/app_texts.h"
#include "app/connection.h"

namespace mivo::cli {

Session::Session(const GlobalOptions& options, std::ostream& err) : options_(options), err_(err) {}

Session::~Session() {
  // The port closes before the simulated Amiga behind it stops.
  state_.context.port = nullptr;
  state_.portHandle.reset();
}

void Session::Stop() {
  state_.stopRequested = true;
  state_.context.cancelRequested = 1;
}

bool Session::Open() {
  if (options_.waitMs) state_.settings.waitTimeMs = *options_.waitMs;
  // No question in the middle of a command: the search is probe --find-rate.
  state_.offerRateSearch = false;
  // A probe that waits for the rest of an earlier listing says why it waits.
  state_.stillSendingNotice = [this](uint32_t bytes) {
    const uint32_t before = state_.stillSendingBytes;
    state_.stillSendingBytes = bytes;
    err_ << "mivo: " << StillSendingText(state_) << "\n";
    err_.flush();
    state_.stillSendingBytes = before;
  };
  PortOptions port;
  port.device = options_.port;
  port.baud = options_.baud;
  port.demo = options_.demo;
  const PortOpening opening = OpenProgramPort(state_, port, &demo_);
  if (opening.opened && opening.scanned) {
    err_ << fmt::format(mivo::texts::kPortNotice, state_.currentPortIndex + 1) << " ("
         << state_.portTable[state_.currentPortIndex] << ")\n";
  }
  std::string failure = StartupFailureText(opening);
  if (failure.empty()) failure = RateRefusedText(opening);
  if (!failure.empty()) {
    err_ << "mivo: " << failure << "\n";
    return false;
  }
  return true;
}

}  // namespace mivo::cli
