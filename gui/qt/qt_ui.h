// The Ui seam with Qt: message boxes, Yes/No questions, Qt's own file
// dialogs, the title, the progress dialog, the busy wait and the dialogs.
#pragma once

#include <QString>

#include "app/ui.h"

class QWidget;

namespace mivo::gui {

class ListRows;

class QtUi final : public Ui {
 public:
  // `mainWindow` owns the boxes and dialogs; `clientArea` places the progress
  // dialog; `rows` is the status list whose figures the progress dialog shows.
  QtUi(QWidget* mainWindow, QWidget* clientArea, ListRows* rows);

  void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  std::optional<std::string> ChooseOpenFile(FileKind kind) override;
  std::optional<std::string> ChooseSaveFile(FileKind kind, const std::string& defaultExtension,
                                            const std::string& proposedName) override;
  std::optional<std::string> ChooseFolder() override;
  void SetTitle(const std::string& title) override;

  void RunProgress(WaitSession& session) override;
  void RunBusy(WaitSession& session) override;
  // The end of port work comes back as a queued call on the main window.
  bool TakesPostedCalls() const override { return true; }
  void PostToUiThread(std::function<void()> call) override;
  // The main window shows the busy cursor meanwhile; it still scrolls,
  // selects and takes Escape.
  void PortWorkBusy(bool busy) override;

  void RunPropertiesDialog(PropertiesDialogModel& model) override;
  void RunSerialPortDialog(SerialPortDialogModel& model) override;
  void RunFreeTestDialog(FreeTestDialogModel& model) override;
  void RunAboutDialog(const AboutDialogModel& model) override;
  void RunAlignDialog(AlignDialogModel& model) override;

  // While set, a message with the information icon is not shown (the summary
  // of a receive that a drag out of the window follows); failures still are.
  void SetQuietInformation(bool quiet) { quietInformation_ = quiet; }

 private:
  std::optional<std::string> Choose(bool save, FileKind kind, const std::string& defaultExtension,
                                    const std::string& proposedName);
  QWidget* Owner() const;

  QWidget* mainWindow_;
  QWidget* clientArea_;
  ListRows* rows_;
  // Each chooser opens with the path chosen last, as the program keeps it,
  // or with its proposed name in the folder chosen last.
  QString lastPath_;
  QString lastFolder_;
  bool quietInformation_ = false;
};

// The chooser's filter for a kind of file: "All File (*)", "ADF File (*.adf)",
// "ROM File (*.rom)".
QString FileFilter(FileKind kind);
// The suffix a typed name without one gets: "*.adf", ".adf" and "adf" all give "adf".
QString DefaultSuffix(const std::string& defaultExtension);

}  // namespace mivo::gui
