/*
 * Turns the window's command identifiers into listings, dialogs and transfers, and keeps port work
 * to one worker thread at a time. A command enters through DispatchCommand, waits for a worker
 * that is still finishing, and goes on to a button or menu handler. Transfers fill the shared
 * ProgramState and its context first, then StartJob runs them on the worker while the Ui shows
 * progress; shorter port work arrives through the runPortWork hook. The context holds bare
 * pointers into strings of ProgramState, so those strings must stay unchanged while a job runs.
 * Shutdown silences the Ui first, then ends the worker, then closes the port.
 */
#include "shell/dispatch.h"

#include <algorithm>
#include <cstdio>

#include "app/app_texts.h"
#include "app/navigation.h"
#include "app/transfer_checks.h"
#include "browser/remote_path.h"
#include "dialogs/about_dialog.h"
#include "dialogs/align_dialog.h"
#include "dialogs/free_test_dialog.h"
#include "dialogs/properties_dialog.h"
#include "dialogs/serial_port_dialog.h"
#include "link/command_words.h"
#include "link/link_texts.h"
#include "serial/serial_ops.h"

namespace mivo {

// Built on the first call and kept for the whole run, so the reference stays valid. IsCommand
// searches this table: a new item also needs a case in RunMenuCommand and an identifier between
// kCommandAbout and kCommandVerify, or DispatchCommand drops it. The fourth value of an entry
// makes it checkable.
const std::vector<MenuPopup>& MainMenu() {
  static const std::vector<MenuPopup> menu = {
      {"File", {{false, "CMD DRIVE", kCommandCmdDrive}, {true, "", 0}, {false, "Exit", kCommandExit}}},
      {"Send",
       {{false, "File...", kCommandSendFile},
        {false, "Adf to Disk...", kCommandAdfToDisk},
        {true, "", 0},
        {false, "Send to SER:", kCommandSendToSer},
        {true, "", 0},
        {false, "Send Abort", kCommandSendAbort},
        {false, "Send 1024 Abort", kCommandSend1024Abort},
        {true, "", 0},
        {false, "Align File...", kCommandAlign},
        {true, "", 0},
        {false, "Free Test...", kCommandFreeTest}}},
      {"Receive",
       {{false, "Adf from Disk...", kCommandAdfFromDisk},
        {false, "Rom...", kCommandRom},
        {true, "", 0},
        {false, "Receive from SER:", kCommandReceiveFromSer}}},
      {"Options",
       {{false, "Properties...", kCommandProperties},
        {false, "Serial....", kCommandSerial},
        {true, "", 0},
        {false, texts::kVerifyMenuItem, kCommandVerify, true}}},
      {"Help", {{false, "About...", kCommandAbout}}},
  };
  return menu;
}

// IsButton tests a range, so these identifiers must stay consecutive, from kCommandDrive to
// kCommandUpdate. LayoutMainWindow places exactly four rectangles in this same order.
const std::vector<ButtonSpec>& MainButtons() {
  static const std::vector<ButtonSpec> buttons = {{texts::kDriveButton, kCommandDrive},
                                                  {texts::kParentButton, kCommandParent},
                                                  {texts::kReceiveButton, kCommandReceive},
                                                  {texts::kUpdateButton, kCommandUpdate}};
  return buttons;
}

// The list takes what is left above a 28-pixel strip. For 420 x 300 it is 420 x 272, and the
// buttons stand at x = 10, 110, 210 and 310, y = 275, leaving 3 pixels above them and 5 below. The
// max calls keep the list's size from going negative in a tiny window.
MainLayout LayoutMainWindow(int width, int height) {
  MainLayout layout;
  layout.listBox = {0, 0, std::max(width, 0), std::max(height - 28, 0)};
  for (int i = 0; i < 4; ++i) layout.buttons[i] = {10 + 100 * i, height - 25, 90, 20};
  return layout;
}

}  // namespace mivo

namespace mivo {
namespace {

// The wait for a running job: its end closes the view.
class JobWait final : public WaitSession {
 public:
  // This wait follows the job, not its thread: after a Cancel it can be over while the worker is
  // still finishing, which is why WorkerWait exists as well.
  explicit JobWait(ProgramState& state) : state_(state) {}
  bool Attach(ProgressView& view) override { return ShowProgress(state_, view); }
  void Detach(ProgressView& view) override { state_.progressWindow.Detach(&view); }
  void Cancel() override { CancelJob(state_); }

 private:
  ProgramState& state_;
};

// The wait for the worker thread itself to end.
class WorkerWait final : public WaitSession {
 public:
  WorkerWait(ProgramState& state, const JobThread& worker) : state_(state), worker_(worker) {}
  bool Attach(ProgressView& view) override {
    // Attached before Running is asked. The other way round, a worker ending between the two steps
    // would notify nobody and the view would wait on. True means there is nothing left to wait
    // for.
    state_.workerEndWaiters.Attach(&view);
    return !worker_.Running();
  }
  void Detach(ProgressView& view) override { state_.workerEndWaiters.Detach(&view); }
  // Empty because this wait cannot be cut short: the callers go on to reuse the worker or close
  // the port.
  void Cancel() override {}

 private:
  ProgramState& state_;
  const JobThread& worker_;
};

// `format` must hold a single %d, hence the cast to int. Text beyond 511 characters is cut.
std::string Formatted(const char* format, uint32_t value) {
  char text[512];
  std::snprintf(text, sizeof text, format, static_cast<int>(value));
  return text;
}

// Cuts after the last slash of either kind: "C:\work/a.adf" gives "a.adf". A path without one
// comes back whole, and a path ending in one gives an empty title.
std::string FileTitle(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsButton(int identifier) {
  return identifier >= kCommandDrive && identifier <= kCommandUpdate;
}

// Commands that never touch the port, so need not wait for a finishing worker.
bool LeavesThePortAlone(int identifier) {
  return identifier == kCommandAbout || identifier == kCommandAlign ||
         identifier == kCommandExit;
}

bool IsCommand(int identifier) {
  if (IsButton(identifier)) return true;
  for (const MenuPopup& popup : MainMenu()) {
    for (const MenuEntry& entry : popup.entries) {
      // Separators are skipped because they carry id 0, which is also kListBoxId; otherwise the
      // list box would count as a command.
      if (!entry.separator && entry.id == identifier) return true;
    }
  }
  // The short listing has no menu entry, so the search above cannot find it.
  return identifier == kCommandShortList;
}

}  // namespace

// After the shutdown the program asks nothing more and shows nothing more.
class Shell::GuardedUi final : public Ui {
 public:
  // Keeps a reference to the shell's flag, not a copy, so a command already under way is silenced
  // from the moment of the shutdown. Questions then answer No and choosers give no file, which the
  // commands treat as a refusal by the user and stop.
  GuardedUi(Ui& ui, const bool& shutDown) : ui_(ui), shutDown_(shutDown) {}
  void ShowMessage(const std::string& text, const std::string& caption,
                   MessageIcon icon) override {
    if (!shutDown_) ui_.ShowMessage(text, caption, icon);
  }
  bool AskYesNo(const std::string& text, const std::string& caption) override {
    return !shutDown_ && ui_.AskYesNo(text, caption);
  }
  std::optional<std::string> ChooseOpenFile(FileKind kind) override {
    if (shutDown_) return std::nullopt;
    return ui_.ChooseOpenFile(kind);
  }
  std::optional<std::string> ChooseSaveFile(FileKind kind,
                                            const std::string& defaultExtension) override {
    if (shutDown_) return std::nullopt;
    return ui_.ChooseSaveFile(kind, defaultExtension);
  }
  void SetTitle(const std::string& title) override {
    if (!shutDown_) ui_.SetTitle(title);
  }
  // Neither wait looks at the flag: Shutdown sets it and then itself waits in RunBusy for the
  // worker.
  void RunProgress(WaitSession& session) override { ui_.RunProgress(session); }
  void RunBusy(WaitSession& session) override { ui_.RunBusy(session); }
  void RunPropertiesDialog(PropertiesDialogModel& model) override {
    if (!shutDown_) ui_.RunPropertiesDialog(model);
  }
  void RunSerialPortDialog(SerialPortDialogModel& model) override {
    if (!shutDown_) ui_.RunSerialPortDialog(model);
  }
  void RunFreeTestDialog(FreeTestDialogModel& model) override {
    if (!shutDown_) ui_.RunFreeTestDialog(model);
  }
  void RunAboutDialog(const AboutDialogModel& model) override {
    if (!shutDown_) ui_.RunAboutDialog(model);
  }
  void RunAlignDialog(AlignDialogModel& model) override {
    if (!shutDown_) ui_.RunAlignDialog(model);
  }

 private:
  Ui& ui_;
  const bool& shutDown_;
};

// The order of the members in the class matters here: guarded_ must be declared before ui_, which
// is bound to the object it owns.
Shell::Shell(ProgramState& state, Ui& ui)
    : state_(state), guarded_(std::make_unique<GuardedUi>(ui, shutDown_)), ui_(*guarded_) {
  state_.runPortWork = [this](const std::function<void()>& work) { RunBlocking(work); };
}

Shell::~Shell() {
  // Runs while the worker and the guarded Ui still exist. The hook goes afterwards, since it
  // captures this shell and the state lives on without it.
  Shutdown();
  state_.runPortWork = nullptr;
}

// Waits in RunBusy first because the worker changes list rows by synchronous calls into this
// thread; blocking straight away in Wait would leave both threads waiting for each other. The
// final Wait also covers a worker that no longer counts as running but whose thread has not been
// joined.
void Shell::HoldBackWhileWorkerRuns() {
  if (worker_.Running()) {
    WorkerWait wait(state_, worker_);
    ui_.RunBusy(wait);
  }
  worker_.Wait();
}

void Shell::RunBlocking(const std::function<void()>& step) {
  // On the worker itself, the hold-back below would be the thread waiting for its own end.
  if (worker_.IsCurrentThread()) {
    step();  // port work that a job itself does needs no second worker
    return;
  }
  HoldBackWhileWorkerRuns();
  if (shutDown_) {
    // The port is closed: the step finds no port and ends at once.
    step();
    return;
  }
  worker_.Start(state_, [step](ProgramState& state) {
    step();
    state.context.worker.store(nullptr);
  });
  WorkerWait wait(state_, worker_);
  ui_.RunBusy(wait);
  worker_.Wait();
}

void Shell::StartJob(JobProcedure job) {
  HoldBackWhileWorkerRuns();
  // Asked after the hold-back, not before: the window can be closed during that wait, and no job
  // may start once the port is gone.
  if (shutDown_) return;
  if (!worker_.Start(state_, std::move(job))) return;
  JobWait wait(state_);
  // Returns at the end of the job or on a Cancel, so callers of StartJob must not take the worker
  // to be finished.
  ui_.RunProgress(wait);
  ForgetProgress(state_);
}

void Shell::Shutdown() {
  if (shutDown_) return;
  // Set before the waiting starts, so that a second close arriving during RunBusy returns at once
  // and a command still running cannot open another dialog.
  shutDown_ = true;
  if (worker_.Running()) {
    CancelJob(state_);  // as the progress dialog's Cancel does
    WorkerWait wait(state_, worker_);
    ui_.RunBusy(wait);
  }
  worker_.Wait();
  // A progress dialog still up around the job has had its close by now.
  state_.context.port = nullptr;
  // Only after Wait, since until then the worker may still be using the port.
  state_.portHandle.reset();
}

// Call only when no job is running: localName points into localFileName, and a new value may move
// or free the text a job is reading. Callers set diskMode, totalBytes or remoteName afterwards,
// then call StartJob.
void Shell::FillJob(const std::string& localPath) {
  PrepareContext(state_);
  state_.localFileName = localPath;
  state_.context.localName = state_.localFileName.c_str();
}

// Example: 40008 with kNotifyCommand is no button, so the title is refreshed and RunMenuCommand
// opens Properties. The list box's 0 with kNotifyDoubleClick opens the selected entry when
// listingState is 1, refreshes the title and stops at the range check. Only Exit gives false, and
// it does so after the shutdown too, so the view can still close.
bool Shell::DispatchCommand(int identifier, int notification) {
  if (shutDown_) return identifier != kCommandExit;
  if (IsCommand(identifier) && !LeavesThePortAlone(identifier)) HoldBackWhileWorkerRuns();
  if (notification == kNotifyCommand) {
    if (IsButton(identifier)) {
      RunButton(identifier);
      // Buttons refresh the title after their command, menu items before it.
      RefreshTitleAfter();
      return true;
    }
    RefreshTitle(state_, ui_);
  } else if (notification == kNotifyDoubleClick) {
    if (state_.listingState == 1) OpenSelectedEntry(state_, ui_);
    RefreshTitle(state_, ui_);
  }
  if (identifier < kCommandAbout || identifier > kCommandVerify || !IsCommand(identifier)) {
    return true;
  }
  return RunMenuCommand(identifier);
}

void Shell::RefreshTitleAfter() {
  if (!worker_.Running()) {
    RefreshTitle(state_, ui_);
    return;
  }
  // A cancelled job may still be using statusText for its title row.
  ui_.SetTitle(TitleText(state_.remotePath));
}

void Shell::DoubleClickStrip() {
  if (shutDown_) return;
  HoldBackWhileWorkerRuns();
  OpenSelectedEntry(state_, ui_);
}

void Shell::RunButton(int identifier) {
  switch (identifier) {
    case kCommandDrive:
      ListDrives(state_, ui_);
      break;
    case kCommandParent:
      GoToParent(state_, ui_);
      break;
    case kCommandReceive:
      ReceiveSelectedEntry(state_, ui_, [this](ProgramState& state, const std::string& local) {
        FillJob(local);
        // The job gets a copy of its own, so remoteName stays valid if remotePath changes while
        // the file is being received.
        state.receiveName = state.remotePath;
        state.context.remoteName = state.receiveName.c_str();
        StartJob(FileReceiveJob);
      });
      break;
    case kCommandUpdate:
      UpdateListing(state_, ui_);
      break;
    default:
      break;
  }
}

// Each check that fails ends the command before the context is touched. True means only that no
// step refused: a transfer that failed or was cancelled gives true as well, so SendDroppedFiles
// goes on to the next file.
bool Shell::SendFile(const std::optional<std::string>& droppedPath) {
  if (!ProbeLink(state_)) {
    ui_.ShowMessage(texts::kNotConnectedSend, texts::kConnectionErrorCaption, MessageIcon::kError);
    return false;
  }
  if (state_.remotePath.empty() && !ui_.AskYesNo(texts::kNoPathQuestion, texts::kNoPathCaption)) {
    return false;
  }
  const std::optional<std::string> local =
      droppedPath ? droppedPath : ui_.ChooseOpenFile(FileKind::kAny);
  if (!local) return false;
  state_.localFileTitle = FileTitle(*local);
  if (!SetSendDestination(state_, ui_, state_.localFileTitle)) return false;
  FillJob(*local);
  state_.context.diskMode = 0;
  state_.context.remoteName = state_.sendDestination.c_str();
  StartJob(FileSendJob);
  return true;
}

void Shell::SendDroppedFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    // Checked for each file, as the window can be closed during the transfer before it. The
    // hold-back then lets a cancelled transfer finish before SendFile overwrites the strings it
    // reads.
    if (shutDown_) return;
    HoldBackWhileWorkerRuns();
    if (!SendFile(path)) return;
  }
}

bool Shell::ProbeOrReport() {
  if (ProbeLink(state_)) return true;
  ReportNotConnected(ui_);
  return false;
}

void Shell::SendAbort(int times) {
  // The whole loop is handed over as one piece of port work, not one for each word.
  RunPortWork(state_, [this, times] {
    for (int i = 0; i < times; ++i) SendCommandWord(state_.portHandle.get(), words::kAbrt);
  });
}

namespace {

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

// The table is static, so the returned pointer stays valid. An entry with warningWithRate needs a
// %d in its question; a null question, as for the ROM, leads straight from the probe to the
// chooser.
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

}  // namespace

bool Shell::IsChecked(int identifier) const {
  return identifier == kCommandVerify && state_.verifyAfterTransfer;
}

// The chosen image's own check in the list; one that fails it goes onto the
// floppy only when the user says so.
bool Shell::ImageFitForFloppy(const std::string& path) {
  const media::ImageReport report = ShowImageCheck(state_.context.statusList, path);
  if (!report.damaged) return true;
  std::string question;
  for (const std::string& row : report.rows) question += row + "\n";
  question += texts::kWriteDamagedImage;
  // After a shutdown the guarded Ui answers No here, so a damaged image is not written.
  return ui_.AskYesNo(question, texts::kSendAdfCaption);
}

// Probe, question, chooser and image check come in this order, and each may end the command; the
// context is filled only once all have passed.
void Shell::RunFileJob(int identifier) {
  const FileJobCommand* command = FindFileJob(identifier);
  if (!command) return;
  if (command->probe && !ProbeOrReport()) return;
  if (command->question) {
    const char* question = command->question;
    if (command->warningWithRate) {
      // Formatted into statusText with the rate the port is set at now.
      CopyCut(state_.statusText.data(), state_.statusText.size(),
              Formatted(question, GetBaudRate(state_.portHandle.get())));
      // The question now lies in statusText, which must stay untouched until AskYesNo returns.
      question = state_.statusText.data();
    }
    if (!ui_.AskYesNo(question, command->caption)) return;
  }
  const std::optional<std::string> local = command->opens
                                               ? ui_.ChooseOpenFile(command->kind)
                                               : ui_.ChooseSaveFile(command->kind, command->extension);
  if (!local) return;
  // Asked while nothing is filled in yet, so a No leaves the context as it was.
  if (identifier == kCommandAdfToDisk && !ImageFitForFloppy(*local)) return;
  FillJob(*local);
  if (identifier == kCommandRom) state_.context.totalBytes = kRomBytes;
  if (identifier == kCommandReceiveFromSer) state_.context.diskMode = 0;
  StartJob(command->job);
  if (command->stopAfterwards) state_.context.cancelRequested = 1;
}

// Gives false for Exit alone, which tells the view to end its event loop; a refused or cancelled
// command still gives true.
bool Shell::RunMenuCommand(int identifier) {
  switch (identifier) {
    case kCommandAbout: {
      const AboutDialogModel model = OpenAboutDialog();
      ui_.RunAboutDialog(model);
      break;
    }
    case kCommandSendFile:
      SendFile(std::nullopt);
      break;
    case kCommandAdfToDisk:
    case kCommandAdfFromDisk:
    case kCommandRom:
      RunFileJob(identifier);
      break;
    case kCommandProperties: {
      if (!ProbeLink(state_)) {
        ui_.ShowMessage(texts::kNotConnectedProperties, texts::kConnectionErrorCaption,
                        MessageIcon::kError);
        break;
      }
      PropertiesDialogModel model = OpenPropertiesDialog(state_, ui_);
      ui_.RunPropertiesDialog(model);
      break;
    }
    case kCommandExit:
      Shutdown();
      return false;
    case kCommandSendAbort:
      SendAbort(1);
      break;
    case kCommandSend1024Abort:
      SendAbort(256);
      break;
    case kCommandSendToSer:
    case kCommandReceiveFromSer:
      RunFileJob(identifier);
      break;
    case kCommandCmdDrive:
      ListDrives(state_, ui_);
      break;
    case kCommandShortList:
      ListDirectoryShortHere(state_, ui_);
      break;
    case kCommandSerial: {
      SerialPortDialogModel model = OpenSerialPortDialog(state_, ui_);
      ui_.RunSerialPortDialog(model);
      break;
    }
    case kCommandAlign: {
      AlignDialogModel model = OpenAlignDialog();
      ui_.RunAlignDialog(model);
      break;
    }
    case kCommandFreeTest: {
      FreeTestDialogModel model = OpenFreeTestDialog(state_);
      ui_.RunFreeTestDialog(model);
      break;
    }
    case kCommandVerify:
      // Held back above while a worker runs, so no job reads it meanwhile.
      state_.verifyAfterTransfer = !state_.verifyAfterTransfer;
      break;
    default:
      break;
  }
  return true;
}

}  // namespace mivo
