/*
 * Prints messages and asks yes-or-no questions on the streams its creator supplied, without any
 * dialogs. ShellUi ties it to standard input and lets questions through only when that is a
 * terminal. The file choosers return nothing and the window title is dropped.
 */
#include "cli/terminal_ui.h"

#include <cctype>
#include <iostream>

#include "app/jobs.h"
#include "cli/cli_texts.h"
#include "cli/platform.h"

namespace mivo::cli {
namespace {

bool IsYes(std::string answer) {
  // The cast matters: std::tolower is undefined for a negative char, which bytes above 127 can be.
  for (auto& ch : answer) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return answer == "y" || answer == "yes";
}

}  // namespace

void TerminalUi::ShowMessage(const std::string& text, const std::string&, MessageIcon) {
  // A box's paragraphs become lines of their own, each with the program's name.
  std::string lines = "mivo: ";
  for (size_t i = 0; i < text.size(); ++i) {
    // A run of newlines counts as one break, so two paragraphs A and B print as "mivo: A" and
    // "mivo: B" with no empty line between.
    if (text[i] != '\n') {
      lines += text[i];
      continue;
    }
    while (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    lines += "\nmivo: ";
  }
  err_ << lines << "\n" << std::flush;
}

bool TerminalUi::AskYesNo(const std::string& text, const std::string&) {
  if (!canAsk_) return false;
  err_ << text << texts::kYesNo << std::flush;
  std::string answer;
  // End of input makes getline fail and so counts as No.
  return std::getline(in_, answer) && IsYes(answer);
}

std::optional<std::string> TerminalUi::ChooseOpenFile(FileKind) { return std::nullopt; }

std::optional<std::string> TerminalUi::ChooseFolder() { return std::nullopt; }

std::optional<std::string> TerminalUi::ChooseSaveFile(FileKind, const std::string&,
                                                      const std::string&) {
  return std::nullopt;
}

void TerminalUi::SetTitle(const std::string&) {}

TerminalUi ShellUi(std::ostream& err) { return TerminalUi(std::cin, err, StdinIsTerminal()); }

void TerminalUi::RunBusy(WaitSession& session) { BlockUntilEnded(session); }

}  // namespace mivo::cli
