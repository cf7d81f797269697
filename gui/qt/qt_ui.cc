/*
 * Turns the program's requests to its user into Qt widgets. Message boxes, choosers and model
 * dialogs live on the stack and run with exec, so the caller waits in a nested event loop until
 * the user has answered. The open and save choosers share one routine, and they and the folder
 * chooser remember the last choice in two members, which decide where the next chooser starts. A
 * wait on a job goes to a dialog or busy wait made for that one session.
 */
#include "gui/qt/qt_ui.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMetaObject>
#include <QWidget>

#include "gui/qt/busy_wait.h"
#include "gui/qt/dialog_views.h"
#include "gui/qt/gui_texts.h"
#include "gui/qt/list_rows.h"
#include "gui/qt/progress_dialog.h"

namespace mivo::gui {
namespace {

// There is no default label, so a compiler that checks enum switches can point out a kind added
// later; a kind without a case of its own gets no icon.
QMessageBox::Icon QtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation:
      return QMessageBox::Information;
    case MessageIcon::kQuestion:
      return QMessageBox::Question;
    case MessageIcon::kError:
      return QMessageBox::Critical;
    case MessageIcon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}

// The default extension each kind's chooser starts with.
const char* KindExtension(FileKind kind) {
  switch (kind) {
    case FileKind::kAdf:
      return "*.adf";
    case FileKind::kRom:
      return "*.rom";
    case FileKind::kAny:
      break;
  }
  return "";
}

}  // namespace

QString FileFilter(FileKind kind) {
  switch (kind) {
    case FileKind::kAdf:
      return QString::fromUtf8(texts::kAdfFilter);
    case FileKind::kRom:
      return QString::fromUtf8(texts::kRomFilter);
    case FileKind::kAny:
      break;
  }
  return QString::fromUtf8(texts::kAllFilter);
}

QString DefaultSuffix(const std::string& defaultExtension) {
  // Strips only the front, one character at a time: "*.tar.gz" loses the star, then the dot, and
  // gives "tar.gz".
  QString suffix = QString::fromStdString(defaultExtension);
  while (suffix.startsWith('*') || suffix.startsWith('.')) suffix.remove(0, 1);
  return suffix;
}

QtUi::QtUi(QWidget* mainWindow, QWidget* clientArea, ListRows* rows)
    : mainWindow_(mainWindow), clientArea_(clientArea), rows_(rows) {}

QWidget* QtUi::Owner() const {
  // Before the window is shown (the start-up notices) a box stands alone.
  return mainWindow_ && mainWindow_->isVisible() ? mainWindow_ : nullptr;
}

void QtUi::ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
  if (quietInformation_ && icon == MessageIcon::kInformation) return;
  QMessageBox box(QtIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Ok, Owner());
  box.exec();
}

bool QtUi::AskYesNo(const std::string& text, const std::string& caption) {
  // The questions belong to no window; being modal to the whole program, the
  // box still keeps a second command from starting meanwhile.
  QMessageBox box(QMessageBox::Question, QString::fromStdString(caption),
                  QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No);
  // Escape and the box's close button count as No, so leaving without a choice returns false.
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

std::optional<std::string> QtUi::Choose(bool save, FileKind kind,
                                        const std::string& defaultExtension,
                                        const std::string& proposedName) {
  QFileDialog dialog(Owner());
  // Qt's own dialog: the same on every desktop, and the one the tests drive.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setNameFilter(FileFilter(kind));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(DefaultSuffix(defaultExtension));
  // A proposed name wins over the last path. The folder must be set first, because a bare name is
  // looked up in the dialog's current folder: after "/a/x.adf", proposing "y.adf" offers
  // "/a/y.adf".
  if (!proposedName.empty()) {
    if (!lastFolder_.isEmpty()) dialog.setDirectory(lastFolder_);
    dialog.selectFile(QString::fromStdString(proposedName));
  } else if (!lastPath_.isEmpty()) {
    dialog.selectFile(lastPath_);
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  // Reached only after a choice was accepted, so a cancelled chooser leaves the remembered path
  // and folder as they were.
  lastPath_ = files.first();
  lastFolder_ = QFileInfo(lastPath_).absolutePath();
  // encodeName gives the bytes that file calls expect, which need not be UTF-8 on every system.
  return QFile::encodeName(lastPath_).toStdString();
}

std::optional<std::string> QtUi::ChooseOpenFile(FileKind kind) {
  return Choose(false, kind, KindExtension(kind), {});
}

std::optional<std::string> QtUi::ChooseSaveFile(FileKind kind, const std::string& defaultExtension,
                                                const std::string& proposedName) {
  return Choose(true, kind, defaultExtension, proposedName);
}

std::optional<std::string> QtUi::ChooseFolder() {
  QFileDialog dialog(Owner());
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::Directory);
  // Takes effect only in the Directory mode set just above.
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (!lastFolder_.isEmpty()) dialog.setDirectory(lastFolder_);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList folders = dialog.selectedFiles();
  if (folders.isEmpty()) return std::nullopt;
  // lastPath_ stays, so an open chooser used next still starts at the last file, while a save with
  // a proposed name starts in this folder.
  lastFolder_ = QDir(folders.first()).absolutePath();
  return QFile::encodeName(lastFolder_).toStdString();
}

void QtUi::SetTitle(const std::string& title) {
  // The title holds the Amiga path's own bytes.
  if (mainWindow_) mainWindow_->setWindowTitle(RowDisplayText(title));
}

void QtUi::RunProgress(WaitSession& session) {
  // Run detaches the dialog from the session before it returns, and Qt drops a close still queued
  // for the dialog when it is destroyed.
  ProgressDialog dialog(clientArea_, rows_);
  dialog.Run(session);
}

void QtUi::RunBusy(WaitSession& session) {
  BusyWait wait;
  wait.Run(session);
}

void QtUi::PostToUiThread(std::function<void()> call) {
  // Queued even when called from the GUI thread, so the call never runs before this returns; it is
  // dropped if the main window is destroyed first.
  QMetaObject::invokeMethod(mainWindow_, std::move(call), Qt::QueuedConnection);
}

void QtUi::PortWorkBusy(bool busy) {
  if (busy) {
    mainWindow_->setCursor(Qt::BusyCursor);
  } else {
    // The cursor is set, not counted: one call with false ends the busy cursor however many calls
    // with true came before.
    mainWindow_->unsetCursor();
  }
}

void QtUi::RunPropertiesDialog(PropertiesDialogModel& model) {
  PropertiesView view(model, mainWindow_);
  view.exec();
}

void QtUi::RunSerialPortDialog(SerialPortDialogModel& model) {
  SerialPortView view(model, mainWindow_);
  view.exec();
}

void QtUi::RunFreeTestDialog(FreeTestDialogModel& model) {
  FreeTestView view(model, mainWindow_);
  view.exec();
}

void QtUi::RunAboutDialog(const AboutDialogModel& model) {
  AboutView view(model, mainWindow_);
  view.exec();
}

void QtUi::RunAlignDialog(AlignDialogModel& model) {
  // The view gets this object too, so a chooser it opens through it shares the remembered path and
  // folder.
  AlignView view(model, *this, mainWindow_);
  view.exec();
}

}  // namespace mivo::gui
