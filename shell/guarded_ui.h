// The Ui of the shell: after the shutdown the program asks nothing more and
// shows nothing more, whatever a command still running would say.
#pragma once

#include <functional>
#include <utility>

#include "app/ui.h"

namespace mivo {

class GuardedUi final : public Ui {
 public:
  // `shutDown` is read at every call.
  GuardedUi(Ui& ui, const bool& shutDown) : ui_(ui), shutDown_(shutDown) {}

  // Runs before every box and at StatusChanged: the status bar is up to date
  // whenever the user reads a box about the link.
  void OnStatusChanged(std::function<void()> statusChanged) {
    statusChanged_ = std::move(statusChanged);
  }

  void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override {
    if (shutDown_) return;
    StatusChanged();
    ui_.ShowMessage(text, caption, icon);
  }
  bool AskYesNo(const std::string& text, const std::string& caption) override {
    if (shutDown_) return false;
    StatusChanged();
    return ui_.AskYesNo(text, caption);
  }
  void StatusChanged() override {
    if (!shutDown_ && statusChanged_) statusChanged_();
  }
  std::optional<std::string> ChooseOpenFile(FileKind kind) override {
    if (shutDown_) return std::nullopt;
    return ui_.ChooseOpenFile(kind);
  }
  std::optional<std::string> ChooseSaveFile(FileKind kind, const std::string& defaultExtension,
                                            const std::string& proposedName) override {
    if (shutDown_) return std::nullopt;
    return ui_.ChooseSaveFile(kind, defaultExtension, proposedName);
  }
  std::optional<std::string> ChooseFolder() override {
    if (shutDown_) return std::nullopt;
    return ui_.ChooseFolder();
  }
  void SetTitle(const std::string& title) override {
    if (!shutDown_) ui_.SetTitle(title);
  }
  // The waits go on after the shutdown: the shutdown itself waits in RunBusy.
  void RunProgress(WaitSession& session) override { ui_.RunProgress(session); }
  void RunBusy(WaitSession& session) override { ui_.RunBusy(session); }
  bool TakesPostedCalls() const override { return ui_.TakesPostedCalls(); }
  void PostToUiThread(std::function<void()> call) override { ui_.PostToUiThread(std::move(call)); }
  void PortWorkBusy(bool busy) override {
    if (!shutDown_) ui_.PortWorkBusy(busy);
  }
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
  std::function<void()> statusChanged_;
};

}  // namespace mivo
