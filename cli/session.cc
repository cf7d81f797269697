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
  const bool named = options_.demo || !options_.port.empty();
  if (options_.demo) {
    std::string why;
    demoFolder_ = DemoFolder::Make(&why);
    if (demoFolder_) {
      sim::SimConfig config = demoFolder_->Config();
      // The demo Amiga plays one that an earlier run moved to the --baud rate.
      if (options_.baud != 0) config.baudRate = options_.baud;
      demo_ = sim::InProcessAmiga::Start(config, &why);
    }
    if (!demo_) {
      err_ << "mivo: " << texts::kNoDemo << why << "\n";
      return false;
    }
    state_.portTable = {texts::kDemoPortName};
  } else if (named) {
    state_.portTable = PortTableWith(options_.port, DefaultPortTable());
  } else {
    state_.portTable = DefaultPortTable();
  }

  OpenError error;
  if (demo_) {
    state_.currentPortIndex = 0;
    state_.portHandle = demo_->OpenPort();
  } else if (named) {
    state_.currentPortIndex = 0;
    state_.portHandle = OpenSerialPort(0, state_.portTable, &error);
  } else if (OpenFirstPort(state_, &error)) {
    char notice[64];
    std::snprintf(notice, sizeof notice, mivo::texts::kPortNotice,
                  static_cast<int>(state_.currentPortIndex + 1));
    err_ << notice << " (" << state_.portTable[state_.currentPortIndex] << ")\n";
  }
  if (!state_.portHandle) {
    if (named) {
      err_ << "mivo: " << texts::kCannotOpen << error.message << "\n";
    } else {
      err_ << "mivo: " << mivo::texts::kNoSerialPort;
      if (!error.message.empty()) err_ << " (" << error.message << ")";
      err_ << "\n";
    }
    return false;
  }
  if (options_.baud != 0) {
    if (!state_.portHandle->SetBaudRate(options_.baud)) {
      char text[96];
      std::snprintf(text, sizeof text, texts::kCannotSetRate, static_cast<int>(options_.baud));
      err_ << "mivo: " << text << "\n";
      return false;
    }
    state_.settings.baudRate = options_.baud;
  }
  if (options_.waitMs) state_.settings.waitTimeMs = *options_.waitMs;
  LoadContext(state_);
  return true;
}

}  // namespace mivo::cli
