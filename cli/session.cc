#include "cli/session.h"

#include <cstdio>

#include "app/app_texts.h"
#include "cli/cli_texts.h"

namespace mivo::cli {

Session::Session(const GlobalOptions& options, std::ostream& err)
    : options_(options), err_(err) {}

Session::~Session() {
  // The port closes before the simulated Amiga behind it stops.
  state_.context.port = nullptr;
  state_.portHandle.reset();
}

bool Session::Open() {
  if (options_.waitMs) state_.settings.waitTimeMs = *options_.waitMs;
  PortOptions port;
  port.device = options_.port;
  port.baud = options_.baud;
  port.demo = options_.demo;
  const PortOpening opening = OpenProgramPort(state_, port, &demo_);
  if (opening.demoFailed) {
    err_ << "mivo: " << texts::kNoDemo << opening.error << "\n";
    return false;
  }
  if (opening.opened && opening.scanned) {
    char notice[64];
    std::snprintf(notice, sizeof notice, mivo::texts::kPortNotice,
                  static_cast<int>(state_.currentPortIndex + 1));
    err_ << notice << " (" << state_.portTable[state_.currentPortIndex] << ")\n";
  }
  if (!opening.opened) {
    if (!opening.scanned) {
      err_ << "mivo: " << texts::kCannotOpen << opening.error << "\n";
    } else {
      err_ << "mivo: " << mivo::texts::kNoSerialPort;
      if (!opening.error.empty()) err_ << " (" << opening.error << ")";
      err_ << "\n";
    }
    return false;
  }
  if (opening.rateRefused) {
    char text[96];
    std::snprintf(text, sizeof text, texts::kCannotSetRate, static_cast<int>(options_.baud));
    err_ << "mivo: " << text << "\n";
    return false;
  }
  return true;
}

}  // namespace mivo::cli
