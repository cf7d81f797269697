#include "cli/transfer_run.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <ostream>

#include "app/app_texts.h"
#include "app/connection.h"
#include "app/navigation.h"
#include "app/status_rows.h"
#include "cli/checks.h"
#include "cli/cli_texts.h"
#include "cli/exit_codes.h"
#include "cli/platform.h"
#include "cli/terminal_ui.h"
#include "link/block_texts.h"
#include "link/command_words.h"
#include "shell/job_runner.h"

namespace mivo::cli {
namespace {

constexpr double kPlainEverySeconds = 1.0;

double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The view of the command line: it only notes that the job has ended.
// Closed by the worker when the job ends: the waiting loop wakes at once.
class WaitingView final : public ProgressView {
 public:
  explicit WaitingView(StopRequests& signals) : signals_(signals) {}
  void CloseProgress() override {
    closed_ = true;
    signals_.Wake();
  }
  bool closed() const { return closed_; }

 private:
  StopRequests& signals_;
  std::atomic<bool> closed_{false};
};

}  // namespace

int TransferExitCode(const ProgramState& state, Io& io) {
  if (const int code = CheckExitCode(state, io); code >= 0) return code;
  const JobReport& report = state.jobReport;
  const Outcome outcome = state.context.result;
  switch (outcome) {
    case Outcome::kComplete:
      break;
    case Outcome::kLocalFile:
      io.err << "mivo: " << texts::kCannotOpenLocal << report.fileError << "\n";
      break;
    case Outcome::kCancelled:
      // A stop request has a last line of its own, which says what stopped.
      if (!io.Stopped()) io.err << "mivo: " << texts::kCancelled << "\n";
      break;
    case Outcome::kRefused:
      io.err << "mivo: " << texts::kTransferRefused << "\n";
      break;
    case Outcome::kLineGone:
      io.err << "mivo: " << mivo::texts::kLineGone << "\n";
      break;
    default:
      io.err << "mivo: " << texts::kTransferFailed << "\n";
      break;
  }
  return ExitCodeOf(outcome);
}

// Plain lines come at most once a second, the first a second after the start,
// so a short transfer shows its title and its end only.
ProgressPrinter::ProgressPrinter(std::ostream& out, bool terminal, unsigned width)
    : out_(out), terminal_(terminal), width_(width < 20 ? 20 : width), lastPlainAt_(Seconds()) {}

std::string ProgressPrinter::Joined(const std::vector<std::string>& rows, size_t from) {
  std::string line;
  for (size_t i = from; i < rows.size(); ++i) {
    if (!line.empty()) line += "  ";
    line += rows[i];
  }
  return line;
}

std::string ProgressPrinter::Line(const std::vector<std::string>& rows,
                                  const std::optional<ProgressFigures>& figures) {
  // The second reading of a verify has its title and its own progress row
  // below the transfer's rows: the line then follows it from its title on.
  const size_t from = figures && figures->phase == ProgressPhase::kVerify && figures->row > 1
                          ? static_cast<size_t>(figures->row - 1)
                          : 1;
  std::string line = Joined(rows, from);
  if (!figures) return line;
  const ProgressReading reading = meter_.Read(*figures, Seconds());
  if (!reading.totalKnown) return line;
  line += "  " + std::to_string(reading.percent) + "%";
  if (reading.rateKnown) {
    line += "  " + RateText(reading.bytesPerSecond) + "  " + DurationText(reading.secondsLeft) +
            " left";
  }
  return line;
}

void ProgressPrinter::ClearLine() {
  if (!lineOpen_) return;
  out_ << "\r\033[K";
  lineOpen_ = false;
}

void ProgressPrinter::Diagnostics(const std::vector<std::string>& diagnostics) {
  if (diagnosticsShown_ >= diagnostics.size()) return;
  ClearLine();
  for (; diagnosticsShown_ < diagnostics.size(); ++diagnosticsShown_) {
    std::string text = diagnostics[diagnosticsShown_];
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    out_ << text << "\n";
  }
  lastLine_.clear();  // the progress line is drawn again below them
}

void ProgressPrinter::Show(const std::vector<std::string>& rows,
                           const std::vector<std::string>& diagnostics,
                           const std::optional<ProgressFigures>& figures) {
  if (!titleShown_ && !rows.empty()) {
    out_ << rows[0] << "\n";
    titleShown_ = true;
  }
  Diagnostics(diagnostics);
  if (rows.size() < 2) {
    out_.flush();
    return;
  }
  std::string line = Line(rows, figures);
  if (terminal_) {
    if (line.size() >= width_) line.resize(width_ - 1);
    if (line != lastLine_ || !lineOpen_) {
      out_ << "\r" << line << "\033[K";
      lineOpen_ = true;
      lastLine_ = line;
    }
  } else {
    const double now = Seconds();
    if (line != lastLine_ && now - lastPlainAt_ >= kPlainEverySeconds) {
      out_ << line << "\n";
      lastLine_ = line;
      lastPlainRows_ = Joined(rows);
      lastPlainAt_ = now;
    }
  }
  out_.flush();
}

void ProgressPrinter::Finish(const std::vector<std::string>& rows,
                             const std::vector<std::string>& diagnostics) {
  if (!titleShown_ && !rows.empty()) {
    out_ << rows[0] << "\n";
    titleShown_ = true;
  }
  Diagnostics(diagnostics);
  ClearLine();
  // A plain line that already showed these very rows is not repeated.
  if (terminal_ || Joined(rows) != lastPlainRows_) {
    for (size_t i = 1; i < rows.size(); ++i) out_ << rows[i] << "\n";
  }
  out_.flush();
}

namespace {

// The terminal as the job's front end: questions and messages as the shell's
// Ui has them, the progress dialog as a waiting loop that shows the rows as
// they change and takes SIGINT or SIGTERM as the Cancel. It keeps waiting
// after a cancel until the job has ended the protocol's way.
class PrintingUi final : public NoDialogsUi {
 public:
  PrintingUi(Ui& terminal, StopRequests& signals, ProgressPrinter& printer, StatusRows& rows,
             bool watchStdout)
      : terminal_(terminal),
        signals_(signals),
        printer_(printer),
        rows_(rows),
        watchStdout_(watchStdout) {}

  void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override {
    terminal_.ShowMessage(text, caption, icon);
  }
  bool AskYesNo(const std::string& text, const std::string& caption) override {
    return terminal_.AskYesNo(text, caption);
  }
  std::optional<std::string> ChooseOpenFile(FileKind kind) override {
    return terminal_.ChooseOpenFile(kind);
  }
  std::optional<std::string> ChooseSaveFile(FileKind kind, const std::string& defaultExtension,
                                            const std::string& proposedName) override {
    return terminal_.ChooseSaveFile(kind, defaultExtension, proposedName);
  }
  std::optional<std::string> ChooseFolder() override { return terminal_.ChooseFolder(); }
  void SetTitle(const std::string& title) override { terminal_.SetTitle(title); }
  void RunBusy(WaitSession& session) override { BlockUntilEnded(session); }
  void RunProgress(WaitSession& session) override {
    WaitingView view(signals_);
    // A job that ended before the view was there closes it at once.
    if (session.Attach(view)) view.CloseProgress();
    bool cancelled = false;
    while (!view.closed()) {
      if (signals_.Wait() && !cancelled) {
        session.Cancel();
        cancelled = true;
      }
      if (!view.closed()) printer_.Show(rows_.Rows(), rows_.Diagnostics(), rows_.LastProgress());
      // Nobody reads the rows any more (`| head`): the transfer is stopped
      // the protocol's way, as on Ctrl-C.
      if ((printer_.OutputFailed() || (watchStdout_ && StdoutGone())) && !cancelled) {
        signals_.Request(StopReason::kOutputClosed);
      }
    }
    session.Detach(view);
  }

 private:
  Ui& terminal_;
  StopRequests& signals_;
  ProgressPrinter& printer_;
  StatusRows& rows_;
  bool watchStdout_;  // the rows go to the program's standard output
};

}  // namespace

int RunTransfer(Session& session, Io& io, const TransferRequest& request) {
  ProgramState& state = session.state();
  StatusRows rows;
  state.context.statusList = &rows;
  PrepareContext(state);
  if (request.probe && !ProbeLink(state)) {
    state.context.statusList = nullptr;
    if (io.Stopped()) return kExitCancelled;  // the run's last line says it
    ShellUi(io.err).ShowMessage(NotConnectedText(state, mivo::texts::kNotConnected),
                                mivo::texts::kConnectionErrorCaption, MessageIcon::kError);
    return kExitNotConnected;
  }
  if (request.confirm && !request.confirm()) {
    state.context.statusList = nullptr;
    return kExitCancelled;
  }
  PrepareContext(state);
  request.fill(state);

  const bool terminal = &io.out == &std::cout && StdoutTakesEscapes();
  ProgressPrinter printer(io.out, terminal, terminal ? TerminalWidth() : 80);
  {
    // The run's requests; a front end that took none (a test) has its own here.
    std::optional<StopRequests> own;
    if (!io.stops) own.emplace();
    StopRequests& signals = io.stops ? *io.stops : *own;
    TerminalUi shellUi = ShellUi(io.err);
    PrintingUi ui(shellUi, signals, printer, rows, &io.out == &std::cout);
    // The job as the main window starts it; the runner ends with this
    // command, and its shutdown closes the port once the worker has ended.
    JobRunner runner(state, ui);
    runner.StartJob(request.job);
    runner.HoldBackWhileWorkerRuns();
  }
  printer.Finish(rows.Rows(), rows.Diagnostics());
  state.context.statusList = nullptr;
  return request.exitCode ? request.exitCode(state, io) : TransferExitCode(state, io);
}

}  // namespace mivo::cli
