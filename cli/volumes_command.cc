/*
 * Lists the Amiga's drives and volumes by handing ListDrives to RunListing, which supplies the
 * state and the Ui and whose result becomes the exit code. The command keeps no fields and adds no
 * options of its own.
 */
#include "app/navigation.h"
#include "cli/cli_texts.h"
#include "cli/command.h"
#include "cli/listing_run.h"

namespace mivo::cli {
namespace {

class VolumesCommand final : public Command {
 public:
  const char* Name() const override { return "volumes"; }
  std::string StoppedText(Session&) const override { return texts::kStoppedListing; }
  const char* Description() const override {
    return "list the Amiga's drives and volumes (\"DINF\"), as the Drive button does";
  }
  void Configure(CLI::App&) override {}
  // The session is dereferenced unchecked, so the caller must pass one.
  int Run(Session* session, Io& io) override {
    return RunListing(*session, io, [](ProgramState& state, Ui& ui, Outcome* listed) {
      return ListDrives(state, ui, listed);
    });
  }
};

}  // namespace

std::unique_ptr<Command> MakeVolumesCommand() { return std::make_unique<VolumesCommand>(); }

}  // namespace mivo::cli
