// The commands that start a transfer job, and the two abort commands.
#include <fmt/format.h>

#include <filesystem>

#include "align/aligner.h"
#include "app/app_texts.h"
#include "app/companion_file.h"
#include "app/connection.h"
#include "app/display_text.h"
#include "app/navigation.h"
#include "app/navigation_texts.h"
#include "app/transfer_checks.h"
#include "browser/remote_path.h"
#include "files/local_file.h"
#include "files/local_name.h"
#include "link/command_words.h"
#include "link/link_texts.h"
#include "link/raw_stream.h"
#include "link/transfer_jobs.h"
#include "names/amiga_names.h"
#include "serial/serial_ops.h"
#include "shell/commands.h"
#include "shell/menu.h"
#include "shell/shell_texts.h"

namespace mivo {
namespace {

// The rows of a job from its title on, one a line, as the views show them.
std::string RowsText(const StatusList* list) {
  std::string text;
  for (int row = 0; list && row < list->Count(); ++row) {
    if (!text.empty()) text += "\n";
    text += DisplayText(list->Text(row));
  }
  return text;
}

// The last row of a job: what it ended with.
std::string LastRow(const StatusList* list) {
  if (!list || list->Count() == 0) return {};
  return DisplayText(list->Text(list->Count() - 1));
}

// The five job commands that take their local file from a chooser.
struct FileJobCommand {
  int id;
  bool probe;
  const char* question;  // the confirmation, or null
  const char* caption;
  // The WARNING instead of `question`, with the rate the port is set at.
  std::string (*warningWithRate)(uint32_t rate);
  bool opens;  // the open chooser, else the save chooser
  FileKind kind;
  const char* extension;
  JobProcedure job;
  bool stopAfterwards;  // the ROM and disk jobs: a worker still running stops at its next check
  bool sends;
  // Said below the question, with {} for the raw receive's quiet time in seconds.
  const char* note = nullptr;
};

const FileJobCommand* FindFileJob(int identifier) {
  static const FileJobCommand commands[] = {
      {kCommandAdfToDisk, true, texts::kInsertEmptyDisk, texts::kSendAdfCaption, nullptr, true,
       FileKind::kAdf, "", DiskSendJob, true, true},
      {kCommandAdfFromDisk, true, texts::kInsertDiskToReceive, texts::kReceiveAdfCaption, nullptr,
       false, FileKind::kAdf, ".adf", DiskReceiveJob, true, false},
      {kCommandRom, true, nullptr, nullptr, nullptr, false, FileKind::kRom, ".rom", RomDumpJob,
       true, false},
      {kCommandSendToSer, false, nullptr, texts::kWarningCaption,
       [](uint32_t rate) { return fmt::format(texts::kSendToSerWarning, rate); }, true,
       FileKind::kAny, "", RawSendJob, false, true},
      {kCommandReceiveFromSer, false, nullptr, texts::kWarningCaption,
       [](uint32_t rate) { return fmt::format(texts::kReceiveFromSerWarning, rate); }, false,
       FileKind::kAny, "", RawReceiveJob, false, false, texts::kReceiveFromSerStartAfterOk},
  };
  for (const FileJobCommand& command : commands) {
    if (command.id == identifier) return &command;
  }
  return nullptr;
}

// The name the save chooser proposes for a command's file.
std::string ProposedName(const ProgramState& state, int identifier) {
  if (identifier == kCommandRom) return texts::kRomFileName;
  if (identifier != kCommandAdfFromDisk) return {};
  // A volume selected in the volume list names the image, unless it is a
  // drive ("DF0:") rather than the disk in it.
  const StatusList* list = state.context.statusList;
  const int row = list ? list->Selected() : -1;
  if (KindOfRow(state, row) == RowKind::kVolume) {
    std::string volume = AmigaNameOfRow(state, row);
    if (!volume.empty()) volume.pop_back();  // its ':'
    const bool drive = volume.size() == 3 &&
                       (volume.rfind("DF", 0) == 0 || volume.rfind("df", 0) == 0) &&
                       volume[2] >= '0' && volume[2] <= '9';
    if (!volume.empty() && !drive) return LocalNameFor(volume) + ".adf";
  }
  return texts::kDiskFileName;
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

JobEnd RunTransfer(CommandContext& c, const TransferSpec& spec, bool quiet, std::string* why) {
  ProgramState& state = c.state;
  if (c.runner.IsShutDown()) return JobEnd::kNotRun;
  PrepareContext(state);
  state.localFileName = spec.local;         // what the next chooser offers
  state.context.result = Outcome::kNotRun;  // a job that finds no port leaves it so
  if (c.showStatus) c.showStatus();
  c.runner.StartJob(WithNames(spec.job, {spec.local, spec.amiga}));
  if (c.runner.IsShutDown()) return JobEnd::kNotRun;
  // The user's Cancel: the worker may still be finishing its pass, so its
  // report is not looked at. Otherwise the job has ended and its report is
  // final (its thread may not have returned yet).
  if (state.context.cancelRequested.load() != 0) return JobEnd::kCancelled;
  const JobReport& report = state.jobReport;
  const Outcome outcome = state.context.result;
  if (outcome == Outcome::kComplete) return JobEnd::kComplete;
  if (outcome == Outcome::kCancelled) return JobEnd::kCancelled;
  StatusList* list = state.context.statusList;
  const std::string amiga = AmigaToUtf8(spec.amiga);
  std::string box;
  std::string line;
  if (outcome == Outcome::kLocalFile) {
    box = fmt::format(texts::kCannotOpenLocalFile, report.fileError);
    line = report.fileError;
  } else if (outcome == Outcome::kNotRun && !state.portHandle) {
    box = NoPortText(state);
    line = texts::kNoPortOpen;
  } else if (outcome == Outcome::kRefused) {
    // The link leaves the title alone after a refusal: the row says what happened.
    if (list) {
      list->Insert(list->Count(), spec.sends ? fmt::format(texts::kRefusedSendRow, amiga)
                                             : fmt::format(texts::kRefusedReceiveRow, amiga));
    }
    box = spec.sends ? fmt::format(texts::kRefusedSend, amiga)
                     : fmt::format(texts::kRefusedReceive, amiga);
    line = LastRow(list);
  } else if (report.checkFailed) {
    // Every byte moved: the box says what stayed and what to do, not that the
    // transfer broke off.
    std::string what;
    if (!spec.sends) {
      what = fmt::format(texts::kVerifyReceiveFailed, spec.local);
      if (!report.partFile.empty()) {
        // Appended piece by piece: GCC 12 at -O3 warns of an overlap in " " + text.
        what += ' ';
        what += fmt::format(texts::kVerifyReceiveKept, report.partFile);
      }
    } else {
      what = spec.amiga.empty() ? std::string(texts::kVerifyFloppyFailed)
                                : fmt::format(texts::kVerifySendFailed, amiga);
    }
    box = RowsText(list) + "\n\n" + what;
    line = LastRow(list);
  } else if (outcome == Outcome::kLineGone) {
    // Not the companion: the device went away (an adapter pulled).
    box = RowsText(list) + "\n\n" + fmt::format(texts::kLineGoneWhatToDo, CurrentPortName(state));
    line = LastRow(list);
  } else {
    box = RowsText(list) + "\n\n" + texts::kTransferDidNotComplete;
    line = LastRow(list);
  }
  if (why) *why = line;
  if (!quiet) c.ui.ShowMessage(box, texts::kTransferFailedCaption, MessageIcon::kError);
  return JobEnd::kFailed;
}

bool IsDropTargetRow(const ProgramState& state, int row) {
  const RowKind kind = KindOfRow(state, row);
  return kind == RowKind::kFolder || kind == RowKind::kVolume;
}

std::string FolderOfRow(const ProgramState& state, int row) {
  if (!IsDropTargetRow(state, row)) return state.remotePath;
  const std::string entry = AmigaNameOfRow(state, row);
  return state.remotePath.empty() ? entry : JoinPath(state.remotePath, entry);
}

// The Amiga name of a local file, Latin-1: nothing, after a message that
// names the character, when the Amiga's names cannot hold it.
std::optional<std::string> AmigaTitleOf(CommandContext& c, const std::string& local) {
  const std::string title = LocalFileTitle(local);
  NameRefusal why;
  std::optional<std::string> latin1 = Utf8ToAmiga(title, &why);
  if (!latin1) {
    c.ui.ShowMessage(fmt::format(texts::kNoAmigaName, title, RefusalText(why)),
                     texts::kNoAmigaNameCaption, MessageIcon::kError);
  }
  return latin1;
}

namespace {

// Send "File..." after its probe: the question, the chooser, the look at
// what the folder holds, the job; `then` at the end.
void SendAfterProbe(CommandContext& c, const std::optional<std::string>& droppedPath,
                    const std::optional<std::string>& intoFolder,
                    const std::function<void(bool goOn, bool intoShown)>& then) {
  ProgramState& state = c.state;
  const bool intoRow = intoFolder.has_value();
  const std::string folder = intoRow ? *intoFolder : state.remotePath;
  if (folder.empty() && !c.ui.AskYesNo(texts::kNoPathQuestion, texts::kNoPathCaption)) {
    then(false, false);
    return;
  }
  const std::optional<std::string> local =
      droppedPath ? droppedPath : c.ui.ChooseOpenFile(FileKind::kAny);
  if (!local) return then(false, false);
  const std::optional<std::string> title = AmigaTitleOf(c, *local);
  if (!title) return then(false, false);
  state.localFileTitle = LocalFileTitle(*local);
  std::string destination;
  if (intoRow) {
    destination = MakeSendDestination(folder, *title);
    if (destination.size() > kSendDestinationMax) {
      c.ui.ShowMessage(texts::kDestinationTooLong, texts::kTooLongCaption, MessageIcon::kError);
      return then(false, false);
    }
  } else {
    if (!SetSendDestination(state, c.ui, *title)) return then(false, false);
    destination = state.sendDestination;
  }
  // Every send asks before it replaces a file: into the directory shown, into
  // a row's folder, into RAM:.
  const std::string into = folder.empty() ? std::string(kRamVolume) : folder;
  AmigaFolderHoldsFileThen(
      state, into, *title, c.sentInto,
      [&c, path = *local, name = *title, destination, into, intoRow, folder, then](bool holds) {
        // Stopped while the folder was listed: nothing is sent.
        if (c.state.portWorkStopped) return then(false, false);
        if (holds && !c.ui.AskYesNo(fmt::format(texts::kReplaceOnAmiga, c.state.localFileTitle,
                                                AmigaToUtf8(into)),
                                    texts::kReplaceOnAmigaCaption)) {
          return then(true, false);  // this one is left alone; the others go on
        }
        c.state.context.diskMode = 0;
        const JobEnd end = RunTransfer(c, {FileSendJob, path, destination, true});
        if (end != JobEnd::kComplete) {
          c.sentInto = {};  // what a failed or cancelled send left there is not known
        } else if (c.sentInto.folder == into) {
          c.sentInto.files.push_back(name);
        }
        const bool intoShown = end == JobEnd::kComplete && !intoRow && !folder.empty();
        then(end == JobEnd::kComplete || end == JobEnd::kFailed, intoShown);
      });
}

}  // namespace

void SendFileCommandThen(CommandContext& c, const std::optional<std::string>& droppedPath,
                         const std::optional<std::string>& intoFolder,
                         std::function<void(bool goOn, bool intoShown)> then) {
  // A dropped file's name is known at once: refused before the probe.
  if (droppedPath && !AmigaTitleOf(c, *droppedPath)) {
    then(false, false);
    return;
  }
  ProbeOrExplainThen(c.state, c.ui, texts::kNotConnectedSend,
                     [&c, droppedPath, intoFolder, then](bool connected) {
                       if (!connected) return then(false, false);
                       SendAfterProbe(c, droppedPath, intoFolder, then);
                     });
}

bool SendFileCommand(CommandContext& c, const std::optional<std::string>& droppedPath,
                     const std::optional<std::string>& intoFolder, bool* intoShown) {
  const PortWorkAtOnce atOnce(c.state);
  bool goOn = false;
  SendFileCommandThen(c, droppedPath, intoFolder, [&goOn, intoShown](bool on, bool shown) {
    goOn = on;
    if (intoShown) *intoShown = shown;
  });
  return goOn;
}

namespace {

// A job command after its probe (or without one): question, chooser, job.
void FileJobAfterProbe(CommandContext& c, const FileJobCommand* command) {
  ProgramState& state = c.state;
  const int identifier = command->id;
  if (command->warningWithRate) {
    // Formatted into statusText with the rate the port is set at now.
    state.statusText =
        CutText(command->warningWithRate(GetBaudRate(state.portHandle.get())), kStatusTextMax);
    std::string question = state.statusText;
    if (command->note)
      question += "\n\n" + fmt::format(fmt::runtime(command->note), kRawIdleMs / 1000);
    if (!c.ui.AskYesNo(question, command->caption)) return;
  } else if (command->question && !c.ui.AskYesNo(command->question, command->caption)) {
    return;
  }
  const std::optional<std::string> local =
      command->opens
          ? c.ui.ChooseOpenFile(command->kind)
          : c.ui.ChooseSaveFile(command->kind, command->extension, ProposedName(state, identifier));
  if (!local) return;
  if (identifier == kCommandAdfToDisk && !ImageFitForFloppy(c, *local)) return;
  if (identifier == kCommandRom) state.context.totalBytes = kRomBytes;
  if (identifier == kCommandReceiveFromSer) state.context.diskMode = 0;
  RunTransfer(c, {command->job, *local, {}, command->sends});
  if (command->stopAfterwards) state.context.cancelRequested = 1;
}

}  // namespace

void RunFileJobCommand(CommandContext& c, int identifier) {
  const FileJobCommand* command = FindFileJob(identifier);
  if (!command) return;
  if (!command->probe) {
    FileJobAfterProbe(c, command);
    return;
  }
  ProbeOrExplainThen(c.state, c.ui, texts::kNotConnected, [&c, command](bool connected) {
    if (connected) FileJobAfterProbe(c, command);
  });
}

void SendCompanionCommand(CommandContext& c) {
  ProgramState& state = c.state;
  const std::string source = state.companionFile.empty() ? FindCompanion() : state.companionFile;
  if (source.empty()) {
    c.ui.ShowMessage(texts::kCompanionMissing, texts::kSendCompanionCaption, MessageIcon::kError);
    return;
  }
  if (!c.ui.AskYesNo(
          fmt::format(texts::kSendCompanionQuestion, GetBaudRate(state.portHandle.get())),
          texts::kSendCompanionCaption)) {
    return;
  }
  const CompanionCopy copy(source, kDefaultAlignment);
  if (copy.file().empty()) {
    c.ui.ShowMessage(fmt::format(texts::kCannotOpenLocalFile, copy.error()),
                     texts::kSendCompanionCaption, MessageIcon::kError);
    return;
  }
  // The temporary copy is no file for the next chooser to offer.
  const std::string chosenLast = state.localFileName;
  const JobEnd end = RunTransfer(c, {RawSendJob, copy.file(), {}, true});
  state.localFileName = chosenLast;
  if (end == JobEnd::kComplete) {
    c.ui.ShowMessage(texts::kCompanionSent, texts::kSendCompanionCaption,
                     MessageIcon::kInformation);
  }
}

void SendAborts(ProgramState& state, int times) {
  StartPortWork(
      state,
      [&state, times] {
        for (int i = 0; i < times; ++i) SendCommandWord(state.portHandle.get(), words::kAbrt);
      },
      [&state, times] {
        // The sign that it went: a row below what the list shows (no entry,
        // so nothing opens it).
        if (StatusList* list = state.context.statusList) {
          const std::string row =
              !state.portHandle ? std::string(texts::kNoPortOpen)
              : times == 1      ? fmt::format(texts::kAbortSent, CurrentPortName(state))
                                : fmt::format(texts::kAbortsSent, times, CurrentPortName(state));
          list->Insert(list->Count(), row);
        }
      });
}

RowsToReceive SplitRowsToReceive(const ProgramState& state, const std::vector<int>& rows) {
  RowsToReceive split;
  for (int row : rows) {
    if (WhyNotReceivable(state, row).empty()) {
      split.files.push_back(AmigaNameOfRow(state, row));
    } else if (KindOfRow(state, row) == RowKind::kFolder) {
      split.folders.push_back(AmigaNameOfRow(state, row));
    }
  }
  return split;
}

namespace {

std::vector<std::string> ReceiveAfterProbe(CommandContext& c, const RowsToReceive& rows,
                                           const std::optional<std::string>& folder) {
  ProgramState& state = c.state;
  const std::vector<std::string>& names = rows.files;
  std::vector<std::string> received;
  const std::optional<std::string> into = folder ? folder : c.ui.ChooseFolder();
  if (!into) return received;
  const std::string shownInto = DisplayText(*into);
  std::string lines;
  const auto note = [&lines](const std::string& line) { lines += "\n" + line; };
  size_t notReplaced = 0;
  bool failed = false;  // a file did not come for a reason other than the user's choice
  for (const std::string& name : names) {
    if (c.runner.IsShutDown()) break;
    const std::string localName = LocalNameFor(name);
    const std::string local = Utf8Name(LocalPath(*into) / LocalPath(localName));
    std::error_code error;
    if (std::filesystem::exists(LocalPath(local), error) &&
        !c.ui.AskYesNo(fmt::format(texts::kReplaceLocal, localName, shownInto),
                       texts::kReplaceLocalCaption)) {
      note(fmt::format(texts::kSkippedFile, localName));
      ++notReplaced;
      continue;
    }
    const std::string amiga = JoinPath(state.remotePath, name);
    if (amiga.size() > kRemotePathMax) {
      note(fmt::format(texts::kFailedFile, AmigaToUtf8(name), texts::kPathTooLongToReceive));
      failed = true;
      continue;
    }
    std::string why;
    const JobEnd end = RunTransfer(c, {FileReceiveJob, local, amiga, false}, true, &why);
    if (end == JobEnd::kComplete) {
      received.push_back(local);
      continue;
    }
    const char* instead = end == JobEnd::kCancelled ? texts::kCancelledNote : texts::kNotReceived;
    note(fmt::format(texts::kFailedFile, AmigaToUtf8(name),
                     why.empty() ? std::string(instead) : why));
    if (end == JobEnd::kFailed) failed = true;
    if (end != JobEnd::kFailed) break;  // cancelled, or the program ends
  }
  // What the user chose to leave out is counted beside what came, and is no error.
  std::string chosen;
  if (notReplaced > 0) chosen += fmt::format(texts::kNotReplacedCount, notReplaced);
  if (rows.folders.size() == 1) chosen += texts::kFolderSkippedCount;
  if (rows.folders.size() > 1)
    chosen += fmt::format(texts::kFoldersSkippedCount, rows.folders.size());
  for (const std::string& skipped : rows.folders) {
    note(fmt::format(texts::kSkippedFolder, AmigaToUtf8(skipped)));
  }
  c.ui.ShowMessage(
      fmt::format(texts::kReceivedSummary, received.size(), names.size(), shownInto, chosen) +
          lines,
      texts::kReceiveCaption, failed ? MessageIcon::kError : MessageIcon::kInformation);
  return received;
}

}  // namespace

void ReceiveFilesThen(CommandContext& c, const RowsToReceive& rows,
                      const std::optional<std::string>& folder,
                      std::function<void(const std::vector<std::string>&)> then) {
  if (rows.files.empty()) {
    if (then) then({});
    return;
  }
  ProbeOrExplainThen(c.state, c.ui, texts::kNotConnected, [&c, rows, folder, then](bool connected) {
    const std::vector<std::string> received =
        connected ? ReceiveAfterProbe(c, rows, folder) : std::vector<std::string>{};
    if (then) then(received);
  });
}

std::vector<std::string> ReceiveFiles(CommandContext& c, const RowsToReceive& rows,
                                      const std::optional<std::string>& folder) {
  const PortWorkAtOnce atOnce(c.state);
  std::vector<std::string> received;
  ReceiveFilesThen(c, rows, folder,
                   [&received](const std::vector<std::string>& got) { received = got; });
  return received;
}

}  // namespace mivo
