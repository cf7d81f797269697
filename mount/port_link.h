// The mount's requests over the serial link, on the program state of a run:
// a request probes the companion first when the line has been quiet long
// enough for the Amiga to have been turned off, or after a request that did
// not end in step, so that a line left out of step starts afresh; a request
// that ended before its end (cancelled, failed) lets the line go quiet
// before the next one speaks.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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
  std::vector<std::string> CutListings() override { return std::exchange(cut_, {}); }
  bool Idle() override;
  uint64_t FinishCheaplyBytes() const override;
  uint32_t ListingQuietMs() const override { return quietMs_; }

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
  // Opens the run's port again after its line went away (an adapter pulled
  // and plugged back, an emulator's connection closed): by the same path or
  // address, at the same rate. False while it cannot be opened.
  bool Reopen();
  // Runs one listing with the quiet time it needs now, and notes that it
  // ended by quiet, so that bytes found after it tell that it was cut.
  Outcome Listing(const std::string& amigaPath, const std::function<Outcome()>& list);
  // Bytes came after a listing that ended by quiet: it was cut.
  void ListingWasCut();

  uint32_t settleLongMs_ = 0;  // how long the next settle may wait for quiet, when longer
  bool hadPort_ = false;       // the run had a port: one that is gone is opened again
  uint32_t rate_ = 0;          // the port's rate, for a port opened again
  bool inStep_ = false;        // the last request ended as the Amiga answered it
  bool afterListing_ = false;  // the last request was a listing that ended by quiet
  std::string listed_;         // its Amiga path
  uint32_t listedAt_ = 0;      // when it ended
  uint32_t quietMs_ = 0;       // the listing quiet time, raised by a cut
  std::vector<std::string> cut_;
  uint32_t answeredAt_ = 0;  // when it ended
  uint32_t probes_ = 0;
  std::atomic<bool> cancelled_{false};
  bool unsettled_ = false;  // the last request ended part-way: the Amiga may still be talking
};

}  // namespace mivo::mount
