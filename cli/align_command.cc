#include "align/aligner.h"
#include "cli/cli_texts.h"
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "dialogs/align_dialog.h"
#include "files/local_file.h"

namespace mivo::cli {
namespace {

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
        ->type_name("TEXT");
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
