// The mount's requests over the serial link, on the program state of a run:
// a request probes the companion first when the line has been quiet long
// enough for the Amiga to have been turned off, or after a request that did
// not end in step, so that a line left out of step starts afresh; a request
// that ended before its end (cancelled, failed) lets the line go quiet
// before the next one speaks.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/program_state.h"
#include "mount/amiga_link.h"

namespace mivo::mount {

// How long the line may be quiet after a request the Amiga answered in step
// before the next one probes first. Turning the Amiga off and on and starting
// the companion again from its shell takes far longer than this, so a
// request that follows within it needs no probe: a copy of many small files
// costs one probe, not one a file.
inline constexpr uint32_t kProbeAfterQuietMs = 3000;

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
  // How many probes went out, for the tests.
  uint32_t probes() const { return probes_; }

 private:
  // Prepares the context, lets the line go quiet after an unfinished
  // request, empties the input and probes; false when cancelled or the
  // companion does not answer.
  bool Ready();
  void WaitForQuiet();
  Outcome RunJob(TransferJob job, const std::string& localPath, const std::string& amigaPath,
                 const FetchProgress& progress);

  // Notes how the request ended: the Amiga answered in step, or not.
  void Ended(Outcome outcome);

  ProgramState& state_;
  uint32_t stallMs_;
  bool inStep_ = false;      // the last request ended as the Amiga answered it
  uint32_t answeredAt_ = 0;  // when it ended
  uint32_t probes_ = 0;
  std::atomic<bool> cancelled_{false};
  bool unsettled_ = false;  // the last request ended part-way: the Amiga may still be talking
};

}  // namespace mivo::mount
