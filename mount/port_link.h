// The mount's requests over the serial link, on the program state of a run:
// each one probes the companion first, so that a line left out of step by an
// earlier failure starts afresh.
#pragma once

#include "app/program_state.h"
#include "mount/amiga_link.h"

namespace mivo::mount {

class PortLink final : public AmigaLink {
 public:
  // `stallMs`: how long a transfer lets the Amiga stay silent.
  explicit PortLink(ProgramState& state, uint32_t stallMs = kStallTimeoutMs)
      : state_(state), stallMs_(stallMs) {}

  std::optional<std::vector<std::string>> Volumes() override;
  std::optional<std::vector<RawEntry>> Directory(const std::string& amigaPath) override;
  LinkResult Receive(Fetch what, const std::string& amigaPath,
                     const std::string& localPath) override;
  LinkResult Send(const std::string& localPath, const std::string& amigaPath) override;

 private:
  // Prepares the context, empties the input and probes; false when the
  // companion does not answer.
  bool Ready();
  LinkResult RunJob(TransferJob job, const std::string& localPath, const std::string& amigaPath);

  ProgramState& state_;
  uint32_t stallMs_;
};

}  // namespace mivo::mount
