// The user interface as the toolkit-free code sees it: message boxes,
// questions, file choosers, the title, the waits around work on the worker
// thread and the dialogs. The GUI implements it with Qt, the command line with
// the terminal, tests with a scripted double.
//
// Threads: every call of this interface comes on the user-interface thread,
// and every call a view makes into app/ or dialogs/ must come from there too.
// The exceptions are ProgressView::CloseProgress and Ui::PostToUiThread, below.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace mivo {

enum class MessageIcon { kNone, kInformation, kQuestion, kError };

// The kinds of local file a chooser offers.
enum class FileKind { kAny, kAdf, kRom };

struct PropertiesDialogModel;
struct SerialPortDialogModel;
struct FreeTestDialogModel;
struct AboutDialogModel;
struct AlignDialogModel;

// The view of a wait: the progress dialog of a job, or the busy indication
// while port work whose caller needs the answer at once (the negotiation, the
// rate search, a transfer command's probe) runs on the worker.
class ProgressView {
 public:
  virtual ~ProgressView() = default;
  // The work has ended (or, for the hold-back wait, the worker thread has
  // ended). May come on ANY thread, also more than once, also after the view
  // has ended its wait: it must not block and must not touch widgets directly;
  // post a queued event that ends the wait (Qt: QMetaObject::invokeMethod with
  // Qt::QueuedConnection). app/ guarantees no call reaches a view after the
  // WaitSession::Detach for it has returned.
  virtual void CloseProgress() = 0;
};

// What a view's wait talks to. All calls on the user-interface thread.
class WaitSession {
 public:
  virtual ~WaitSession() = default;
  // Call once the wait is up (the dialog shown). From here until Detach,
  // `view.CloseProgress()` may arrive. True: the work has already ended, end
  // the wait at once (the job that ends before its dialog shows).
  virtual bool Attach(ProgressView& view) = 0;
  // Call after the wait has ended, before the view goes away. Blocks only for
  // a CloseProgress call that is running at that moment (which never blocks).
  virtual void Detach(ProgressView& view) = 0;
  // The progress dialog's Cancel, the Escape key and the close box: asks the
  // job to stop. The view then ends its dialog at once, without waiting for
  // the worker (which may still write its cancel row afterwards).
  virtual void Cancel() = 0;
};

class Ui {
 public:
  virtual ~Ui() = default;
  virtual void ShowMessage(const std::string& text, const std::string& caption,
                           MessageIcon icon) = 0;
  // A Yes/No question with the question icon; true for Yes.
  virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
  // The chosen path, or nothing when the user cancelled.
  virtual std::optional<std::string> ChooseOpenFile(FileKind kind) = 0;
  // The save chooser. `proposedName` (a bare file name, UTF-8; may be empty)
  // is offered in the folder chosen last: the Amiga file's own name for a
  // receive, "kickstart.rom" for the ROM, the volume's name for a floppy.
  // Empty: the chooser offers the path chosen last, as before.
  virtual std::optional<std::string> ChooseSaveFile(FileKind kind,
                                                    const std::string& defaultExtension,
                                                    const std::string& proposedName) = 0;
  // A folder to put several received files into, starting in the folder
  // chosen last (by any chooser). The chosen folder, or nothing when the user
  // cancelled.
  virtual std::optional<std::string> ChooseFolder() = 0;
  virtual void SetTitle(const std::string& title) = 0;
  // The link's state changed in the middle of a command (a search of the
  // rates begins): the status bar may show it now rather than at the end.
  virtual void StatusChanged() {}

  // Port work without a wait (a listing, the probe before it): the worker
  // does it while the one event loop runs on, and its end comes back as a
  // call that runs the rest of the command. True for a Ui whose event loop
  // can take such calls; then PostToUiThread hands `call` to it, from ANY
  // thread, to run on the user-interface thread after everything posted
  // before it (the worker's rows among them). A Ui without an event loop of
  // its own (the command line, the tests' double) leaves both alone: the
  // work then runs behind RunBusy and the rest follows at once.
  virtual bool TakesPostedCalls() const { return false; }
  virtual void PostToUiThread(std::function<void()> call) { call(); }
  // Port work without a wait has started (true) or the command it belongs
  // to has ended (false): a busy look, the Stop entry live, other commands
  // refused meanwhile.
  virtual void PortWorkBusy(bool busy) { (void)busy; }

  // The modal progress dialog of a job ("Operation en cours...", "Cancel pour
  // Annuler", Cancel). Show it, then session.Attach(view) (true: end at once);
  // on Cancel, Escape or the close box call session.Cancel() and end; end when
  // view.CloseProgress() arrives; then session.Detach(view) and return. While
  // it runs, the GUI thread keeps taking the worker's StatusList calls (it
  // must never block on the worker). The default does nothing: a
  // front end that cannot show a dialog waits without one.
  virtual void RunProgress(WaitSession& session) { RunBusy(session); }

  // A wait without a dialog and without a Cancel: a busy cursor, no user
  // input to the main window (commands run one at a time), repaints and the
  // worker's StatusList calls taken. Only for port work whose caller needs
  // the answer before it goes on, and for the shutdown. A front end that
  // takes Escape meanwhile calls session.Cancel(): port work stops as Stop
  // stops it (ProgramState::portWorkStopped); the other waits ignore it. Same protocol as
  // RunProgress: Attach (true: return at once), wait for CloseProgress, Detach, return.
  virtual void RunBusy(WaitSession& session) = 0;

  // The dialogs, each modal over the main window. The view shows what the
  // model says, forwards the user's input to the model's functions (see
  // dialogs/*.h), and returns when the dialog has closed.
  virtual void RunPropertiesDialog(PropertiesDialogModel& model) = 0;
  virtual void RunSerialPortDialog(SerialPortDialogModel& model) = 0;
  virtual void RunFreeTestDialog(FreeTestDialogModel& model) = 0;
  virtual void RunAboutDialog(const AboutDialogModel& model) = 0;
  virtual void RunAlignDialog(AlignDialogModel& model) = 0;
};

}  // namespace mivo
