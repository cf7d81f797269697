#include <algorithm>

#include "align/aligner.h"
#include "cli/cli_texts.h"
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "dialogs/align_dialog.h"
#include "files/local_file.h"

namespace mivo::cli {
namespace {

// The dialog's field reads "12abc" as 12 and "abc" as 0; a typed option is
// taken whole or not at all. The field's seven characters bound it too.
CLI::Validator WholeNumber() {
  return CLI::Validator(
      [](const std::string& text) -> std::string {
        const size_t digits = text.size() - (!text.empty() && text[0] == '-' ? 1 : 0);
        const bool whole =
            digits > 0 && std::all_of(text.end() - static_cast<long>(digits), text.end(),
                                      [](char c) { return c >= '0' && c <= '9'; });
        if (!whole) return "not a whole number of bytes: " + text;
        if (text.size() > kAlignFieldCharacters) return "far above 8192: " + text;
        return {};
      },
      "");
}

// The Align dialog from a shell: SOURCE and DEST stand for the two chosen
// files, --align for the text of the alignment field, read as the dialog
// reads it.
class AlignCommand final : public Command {
 public:
  const char* Name() const override { return "align"; }
  const char* Description() const override {
    return "pad an Amiga executable to a multiple of the alignment for sending to SER:";
  }
  bool NeedsPort() const override { return false; }
  void Configure(CLI::App& command) override {
    command.add_option("source", source_, "the Amiga executable to align")
        ->required()
        ->check(LocalFileName())
        ->type_name("SOURCE");
    command.add_option("dest", dest_, "the file to write (replaced when it exists)")
        ->required()
        ->check(LocalFileName())
        ->type_name("DEST");
    command
        .add_option("--align", alignText_,
                    "alignment in bytes, a multiple of 4 from 4 to 8192 (default 200)")
        ->check(WholeNumber())
        ->type_name("N");
  }
  int Run(Session*, Io& io) override {
    // A pipe or a device is refused as every command refuses it as a source.
    const LocalFacts source = FactsOf(source_);
    if (source.kind != LocalKind::kMissing && source.kind != LocalKind::kRegular) {
      io.err << "mivo: " << texts::kCannotOpenLocal << NotARegularFile(source_, source.kind)
             << "\n";
      return kExitLocalFile;
    }
    AlignDialogModel model = OpenAlignDialog();
    model.sourcePath = source_;
    model.destPath = dest_;
    const AlignOkOutcome outcome = AlignDialogOk(model, alignText_);
    if (outcome.alignerMessage) io.out << outcome.alignerMessage->text << "\n";
    io.out << outcome.message.text << "\n";
    return ExitCodeOf(outcome.result);
  }

 private:
  std::string source_;
  std::string dest_;
  std::string alignText_ = std::to_string(kDefaultAlignment);
};

}  // namespace

std::unique_ptr<Command> MakeAlignCommand() { return std::make_unique<AlignCommand>(); }

}  // namespace mivo::cli
