// The mount's requests over the serial link, on the program state of a run:
// each one probes the companion first, so that a line left out of step by an
// earlier failure starts afresh, and a request that ended before its end
// (cancelled, failed) lets the line go quiet before the next one speaks.
#pragma once

#include <atomic>

#include "app/program_state.h"
#include "mount/amiga_link.h"

namespace mivo::mount {

class PortLink final : public AmigaLink {
 public:
  // `stallMs`: how long a transfer lets the Amiga stay silent. A send reads
  // the file back and compares it when the state's verifyAfterTransfer is on.
  explicit PortLink(ProgramState& state, uint32_t stallMs = kStallTimeoutMs)
      : state_(state), stallMs_(stallMs) {}

  std::optional<std::vector<VolumeEntry>> Volumes() override;
  Outcome Directory(const std::string& amigaPath, std::vector<RawEntry>* entries) override;
  Outcome Receive(Fetch what, const std::string& amigaPath, const std::string& localPath,
                     const FetchProgress& progress) override;
  Outcome Send(const std::string& localPath, const std::string& amigaPath) override;
  void Begin() override { cancelled_ = false; }
  void Cancel() override {
    cancelled_ = true;
    state_.context.cancelRequested = 1;
  }

 private:
  // Prepares the context, lets the line go quiet after an unfinished
  // request, empties the input and probes; false when cancelled or the
  // companion does not answer.
  bool Ready();
  void WaitForQuiet();
  Outcome RunJob(TransferJob job, const std::string& localPath, const std::string& amigaPath,
                    const FetchProgress& progress);

  ProgramState& state_;
  uint32_t stallMs_;
  std::atomic<bool> cancelled_{false};
  bool unsettled_ = false;  // the last request ended part-way: the Amiga may still be talking
};

}  // namespace mivo::mount
