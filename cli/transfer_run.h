// What the five transfer commands share: the probe, the job on its worker,
// the rows as they change, Ctrl-C as the cancel, and the exit code.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/jobs.h"
#include "app/progress_meter.h"
#include "cli/command.h"

namespace mivo::cli {

struct TransferRequest {
  JobProcedure job;
  // Fills the context's fields for the job after PrepareContext, as the
  // dispatch does before it starts a job.
  std::function<void(ProgramState&)> fill;
  // Asked after the probe, before anything is sent; false ends the command
  // with nothing changed.
  std::function<bool()> confirm = nullptr;
  // The raw streams have the Amiga's shell at the other end, which does not
  // answer the probe: they go ahead without it.
  bool probe = true;
  // Judges the job's end instead of TransferExitCode.
  std::function<int(const ProgramState&, Io&)> exitCode = nullptr;
};

// The exit code of a transfer job that has ended, with its message on `err`:
// 0 done, 5 cancelled, 4 the local file could not be opened, 1 otherwise
// (the message says whether the Amiga refused, the line went away or the
// transfer failed).
int TransferExitCode(const ProgramState& state, Io& io);

// Probes the Amiga (exit 3 when it does not answer) unless the request says
// otherwise, runs the job and shows
// its rows: on a terminal the title and one line updated in place, otherwise
// plain lines. SIGINT and SIGTERM cancel the job, which then ends the
// protocol's way. Gives the exit code.
int RunTransfer(Session& session, Io& io, const TransferRequest& request);

// Shows a job's rows as they change.
class ProgressPrinter {
 public:
  ProgressPrinter(std::ostream& out, bool terminal, unsigned width = 80);
  // The rows as they stand now, every diagnostic so far and the job's last
  // progress figures, if it gave any.
  void Show(const std::vector<std::string>& rows, const std::vector<std::string>& diagnostics,
            const std::optional<ProgressFigures>& figures = std::nullopt);
  // Whether the output has failed: its reader has gone away.
  bool OutputFailed() const { return out_.fail(); }
  // The last look: the rows as the job left them.
  void Finish(const std::vector<std::string>& rows, const std::vector<std::string>& diagnostics);

 private:
  void Diagnostics(const std::vector<std::string>& diagnostics);
  std::string Line(const std::vector<std::string>& rows,
                   const std::optional<ProgressFigures>& figures);
  static std::string Joined(const std::vector<std::string>& rows, size_t from = 1);
  void ClearLine();

  std::ostream& out_;
  bool terminal_;
  unsigned width_;
  bool titleShown_ = false;
  bool lineOpen_ = false;
  std::string lastLine_;
  std::string lastPlainRows_;  // the rows of the last plain line, without the figures
  size_t diagnosticsShown_ = 0;
  double lastPlainAt_;
  ProgressMeter meter_;
};

}  // namespace mivo::cli
