// The port of a run and the notices of the start.
#include <cstdio>

#include "app/app_texts.h"
#include "shell/demo_amiga.h"
#include "shell/dispatch.h"
#include "sim/in_process_amiga.h"

namespace mivo {
namespace {

class SampleAmiga final : public DemoAmiga {
 public:
  SampleAmiga(std::unique_ptr<DemoFolder> folder, std::unique_ptr<sim::InProcessAmiga> amiga)
      : folder_(std::move(folder)), amiga_(std::move(amiga)) {}
  ~SampleAmiga() override { amiga_.reset(); }  // stops before its folder goes
  std::unique_ptr<SerialPort> OpenPort() override { return amiga_->OpenPort(); }

 private:
  std::unique_ptr<DemoFolder> folder_;
  std::unique_ptr<sim::InProcessAmiga> amiga_;
};

}  // namespace

std::unique_ptr<DemoAmiga> StartDemoAmiga(uint32_t baud, std::string* error) {
  std::unique_ptr<DemoFolder> folder = DemoFolder::Make(error);
  if (!folder) return nullptr;
  sim::SimConfig config = folder->Config();
  // The demo Amiga plays one that an earlier run moved to that rate.
  if (baud != 0) config.baudRate = baud;
  std::unique_ptr<sim::InProcessAmiga> amiga = sim::InProcessAmiga::Start(config, error);
  if (!amiga) return nullptr;
  return std::make_unique<SampleAmiga>(std::move(folder), std::move(amiga));
}

PortOpening OpenProgramPort(ProgramState& state, const PortOptions& options,
                            std::unique_ptr<DemoAmiga>* demo) {
  PortOpening opening;
  const bool named = options.demo || !options.device.empty();
  if (options.demo) {
    std::unique_ptr<DemoAmiga> amiga = StartDemoAmiga(options.baud, &opening.error);
    if (!amiga) {
      opening.demoFailed = true;
      LoadContext(state);
      return opening;
    }
    state.portTable = {texts::kDemoPortName};
    DemoAmiga* line = amiga.get();
    state.demoPort = [line] { return line->OpenPort(); };
    if (demo) *demo = std::move(amiga);
  } else {
    const PortTable machine = options.table ? *options.table : DefaultPortTable();
    state.portTable = named ? PortTableWith(options.device, machine) : machine;
  }

  OpenError error;
  if (named) {
    state.currentPortIndex = 0;
    state.portHandle = OpenPortAt(state, 0, &error);
  } else {
    opening.scanned = true;
    OpenFirstPort(state, &error);
  }
  opening.opened = state.portHandle != nullptr;
  if (!opening.opened) opening.error = error.message;
  if (opening.opened && options.baud != 0) {
    if (state.portHandle->SetBaudRate(options.baud)) {
      state.settings.baudRate = options.baud;
    } else {
      opening.rateRefused = true;
    }
  }
  LoadContext(state);
  return opening;
}

void ShowStartupNotices(const ProgramState& state, const PortOpening& opening, Ui& ui,
                        std::ostream& out) {
  if (opening.opened) {
    if (opening.scanned && state.currentPortIndex > 0) {
      char notice[32];
      std::snprintf(notice, sizeof notice, texts::kPortNotice,
                    static_cast<int>(state.currentPortIndex + 1));
      ui.ShowMessage(notice, texts::kStartupCaption, MessageIcon::kNone);
    }
    return;
  }
  out << texts::kNoSerialPortStdout;
  out.flush();
  ui.ShowMessage(texts::kNoSerialPort, texts::kStartupCaption, MessageIcon::kNone);
}

}  // namespace mivo
