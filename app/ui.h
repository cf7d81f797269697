// The user interface as the toolkit-free code sees it: message boxes,
// questions, file choosers and the title. The GUI implements it with Qt, the
// command line with the terminal, tests with a scripted double.
#pragma once

#include <optional>
#include <string>

namespace mivo {

enum class MessageIcon { kNone, kInformation, kQuestion, kError };

// The kinds of local file a chooser offers.
enum class FileKind { kAny, kAdf, kRom };

class Ui {
 public:
  virtual ~Ui() = default;
  virtual void ShowMessage(const std::string& text, const std::string& caption,
                           MessageIcon icon) = 0;
  // A Yes/No question with the question icon; true for Yes.
  virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
  // The chosen path, or nothing when the user cancelled.
  virtual std::optional<std::string> ChooseOpenFile(FileKind kind) = 0;
  virtual std::optional<std::string> ChooseSaveFile(FileKind kind,
                                                    const std::string& defaultExtension) = 0;
  virtual void SetTitle(const std::string& title) = 0;
};

}  // namespace mivo
