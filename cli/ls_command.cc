/*
 * Lists one Amiga directory. The path is checked and converted while the arguments are parsed; the
 * run then gives RunListing a step that stores it in the program state, clears the port's input,
 * probes, and asks for the listing only after a good probe. RunListing prints the rows and gives
 * the exit code.
 */
#include "app/app_texts.h"
#include "app/connection.h"
#include "app/navigation.h"
#include "cli/cli_texts.h"
#include "cli/command.h"
#include "cli/listing_run.h"

namespace mivo::cli {
namespace {

class LsCommand final : public Command {
 public:
  const char* Name() const override { return "ls"; }
  std::string StoppedText(Session&) const override { return texts::kStoppedListing; }
  const char* Description() const override {
    return "list the Amiga directory AMIGA_DIR (\"DCMD\"); files end in \" [FILE]\" (a folder "
           "whose name ends so gets a '/')";
  }
  void Configure(CLI::App& command) override {
    // Checked before the port is opened: a usage error, not a failed listing.
    command.add_option("AMIGA_DIR", directory_, "the Amiga directory, such as DH0: or DH0:Work")
        ->required()
        ->transform(CLI::Validator(
            [](std::string& path) -> std::string {
              // CLI11 takes a returned text as the error and an empty one as success; the path
              // comes by reference, so that a transform can rewrite it.
              if (path.empty()) return texts::kNoAmigaDirectory;
              return ToAmigaPath(path);
            },
            "", "AMIGA_DIR"));
  }
  int Run(Session* session, Io& io) override {
    // The Update button on this path.
    return RunListing(*session, io, [this](ProgramState& state, Ui& ui, Outcome* listed) {
      state.remotePath = directory_;
      PrepareContext(state);
      DrainInput(state.portHandle.get(), state.transferBuffer.data());
      // On false `listed` stays untouched.
      if (!ProbeOrExplain(state, ui, mivo::texts::kNotConnected)) return false;
      *listed = ListCurrentPath(state);
      return true;
    });
  }

 private:
  std::string directory_;
};

}  // namespace

std::unique_ptr<Command> MakeLsCommand() { return std::make_unique<LsCommand>(); }

}  // namespace mivo::cli
