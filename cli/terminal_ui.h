// The Ui of the command line: messages go to standard error as "mivo: TEXT",
// questions are asked on the terminal. Files are named on the command line, so
// the choosers never offer one.
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "app/ui.h"

namespace mivo::cli {

// A front end without dialogs: the command line names on its own command
// line what a dialog would ask for.
class NoDialogsUi : public Ui {
 public:
  void RunPropertiesDialog(PropertiesDialogModel&) override {}
  void RunSerialPortDialog(SerialPortDialogModel&) override {}
  void RunFreeTestDialog(FreeTestDialogModel&) override {}
  void RunAboutDialog(const AboutDialogModel&) override {}
  void RunAlignDialog(AlignDialogModel&) override {}
};

class TerminalUi final : public NoDialogsUi {
 public:
  // `canAsk`: whether `in` is a terminal a user answers on; without one every
  // question is answered No.
  TerminalUi(std::istream& in, std::ostream& err, bool canAsk)
      : in_(in), err_(err), canAsk_(canAsk) {}

  void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;
  // The question and " [y/N] "; y or yes (in any case) is Yes.
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  std::optional<std::string> ChooseOpenFile(FileKind kind) override;
  std::optional<std::string> ChooseSaveFile(FileKind kind, const std::string& defaultExtension,
                                            const std::string& proposedName) override;
  std::optional<std::string> ChooseFolder() override;
  void SetTitle(const std::string& title) override;
  // The command line waits without a view.
  void RunBusy(WaitSession& session) override;

 private:
  std::istream& in_;
  std::ostream& err_;
  bool canAsk_;
};

// The UI of a command run from the shell: standard input, standard error.
TerminalUi ShellUi(std::ostream& err);

}  // namespace mivo::cli
