/*
 * Offers the short listing as a command without options; RunListing does the printing and chooses
 * the exit code, and DirCommand only supplies the step that asks the Amiga.
 */
#include "app/navigation.h"
#include "cli/cli_texts.h"
#include "cli/command.h"
#include "cli/listing_run.h"

namespace mivo::cli {
namespace {

class DirCommand final : public Command {
 public:
  const char* Name() const override { return "dir"; }
  std::string StoppedText(Session&) const override { return texts::kStoppedListing; }
  const char* Description() const override {
    return "the short listing (\"DDIR\"): bare names of the directory the Amiga lists for it";
  }
  void Configure(CLI::App&) override {}
  int Run(Session* session, Io& io) override {
    // The returned bool says whether the probe was answered, `listed` how the listing ended.
    return RunListing(*session, io, [](ProgramState& state, Ui& ui, Outcome* listed) {
      return ListDirectoryShortHere(state, ui, listed);
    });
  }
};

}  // namespace

std::unique_ptr<Command> MakeDirCommand() { return std::make_unique<DirCommand>(); }

}  // namespace mivo::cli
