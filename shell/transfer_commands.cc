// The commands that start a transfer job, and the two abort commands.
#include <cstdio>

#include "app/app_texts.h"
#include "app/navigation.h"
#include "app/transfer_checks.h"
#include "link/command_words.h"
#include "link/link_texts.h"
#include "link/transfer_jobs.h"
#include "serial/serial_ops.h"
#include "shell/commands.h"
#include "shell/menu.h"

namespace mivo {
namespace {

std::string Formatted(const char* format, uint32_t value) {
  char text[512];
  std::snprintf(text, sizeof text, format, static_cast<int>(value));
  return text;
}

std::string FileTitle(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The five job commands that take their local file from a chooser.
struct FileJobCommand {
  int id;
  bool probe;
  const char* question;  // the confirmation, a WARNING with %d for the port's rate, or null
  const char* caption;
  bool warningWithRate;
  bool opens;  // the open chooser, else the save chooser
  FileKind kind;
  const char* extension;
  JobProcedure job;
  bool stopAfterwards;  // the ROM and disk jobs: a worker still running stops at its next check
};

const FileJobCommand* FindFileJob(int identifier) {
  static const FileJobCommand commands[] = {
      {kCommandAdfToDisk, true, texts::kInsertEmptyDisk, texts::kSendAdfCaption, false, true,
       FileKind::kAdf, "", DiskSendJob, true},
      {kCommandAdfFromDisk, true, texts::kInsertDiskToReceive, texts::kReceiveAdfCaption, false,
       false, FileKind::kAdf, ".adf", DiskReceiveJob, true},
      {kCommandRom, true, nullptr, nullptr, false, false, FileKind::kRom, ".rom", RomDumpJob, true},
      {kCommandSendToSer, false, texts::kSendToSerWarning, texts::kWarningCaption, true, true,
       FileKind::kAny, "", RawSendJob, false},
      {kCommandReceiveFromSer, false, texts::kReceiveFromSerWarning, texts::kWarningCaption, true,
       false, FileKind::kAny, "", RawReceiveJob, false},
  };
  for (const FileJobCommand& command : commands) {
    if (command.id == identifier) return &command;
  }
  return nullptr;
}

// The chosen image's own check in the list; one that fails it goes onto the
// floppy only when the user says so.
bool ImageFitForFloppy(CommandContext& c, const std::string& path) {
  const media::ImageReport report = ShowImageCheck(c.state.context.statusList, path);
  if (!report.damaged) return true;
  std::string question;
  for (const std::string& row : report.rows) question += row + "\n";
  question += texts::kWriteDamagedImage;
  return c.ui.AskYesNo(question, texts::kSendAdfCaption);
}

}  // namespace

void StartTransferJob(CommandContext& c, JobProcedure job, const std::string& local,
                      const std::string& amiga) {
  PrepareContext(c.state);
  c.state.localFileName = local;  // what the next chooser offers
  c.runner.StartJob(WithNames(std::move(job), {local, amiga}));
}

bool SendFileCommand(CommandContext& c, const std::optional<std::string>& droppedPath) {
  ProgramState& state = c.state;
  if (!ProbeLink(state)) {
    c.ui.ShowMessage(texts::kNotConnectedSend, texts::kConnectionErrorCaption,
                     MessageIcon::kError);
    return false;
  }
  if (state.remotePath.empty() &&
      !c.ui.AskYesNo(texts::kNoPathQuestion, texts::kNoPathCaption)) {
    return false;
  }
  const std::optional<std::string> local =
      droppedPath ? droppedPath : c.ui.ChooseOpenFile(FileKind::kAny);
  if (!local) return false;
  state.localFileTitle = FileTitle(*local);
  if (!SetSendDestination(state, c.ui, state.localFileTitle)) return false;
  state.context.diskMode = 0;
  StartTransferJob(c, FileSendJob, *local, state.sendDestination);
  return true;
}

void RunFileJobCommand(CommandContext& c, int identifier) {
  ProgramState& state = c.state;
  const FileJobCommand* command = FindFileJob(identifier);
  if (!command) return;
  if (command->probe && !ProbeLink(state)) {
    ReportNotConnected(c.ui);
    return;
  }
  if (command->question) {
    const char* question = command->question;
    if (command->warningWithRate) {
      // Formatted into statusText with the rate the port is set at now.
      CopyCut(state.statusText.data(), state.statusText.size(),
              Formatted(question, GetBaudRate(state.portHandle.get())));
      question = state.statusText.data();
    }
    if (!c.ui.AskYesNo(question, command->caption)) return;
  }
  const std::optional<std::string> local =
      command->opens ? c.ui.ChooseOpenFile(command->kind)
                     : c.ui.ChooseSaveFile(command->kind, command->extension);
  if (!local) return;
  if (identifier == kCommandAdfToDisk && !ImageFitForFloppy(c, *local)) return;
  if (identifier == kCommandRom) state.context.totalBytes = kRomBytes;
  if (identifier == kCommandReceiveFromSer) state.context.diskMode = 0;
  StartTransferJob(c, command->job, *local);
  if (command->stopAfterwards) state.context.cancelRequested = 1;
}

void SendAborts(ProgramState& state, int times) {
  RunPortWork(state, [&state, times] {
    for (int i = 0; i < times; ++i) SendCommandWord(state.portHandle.get(), words::kAbrt);
  });
}

}  // namespace mivo
