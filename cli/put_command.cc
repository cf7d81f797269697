/*
 * Sends one local file to the Amiga. The full destination name is worked out before the session,
 * so a name the Amiga cannot take ends the run with a usage error and the port stays closed. Run
 * then only copies the names and the verify choice into the program state, from where FileSendJob
 * takes them.
 */
#include <fmt/format.h>

#include "cli/checks.h"
#include "cli/cli_texts.h"
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "cli/transfer_run.h"
#include "files/local_name.h"
#include "names/amiga_names.h"

namespace mivo::cli {
namespace {

class PutCommand final : public Command {
 public:
  const char* Name() const override { return "put"; }
  std::string StoppedText(Session&) const override { return texts::kStoppedTransfer; }
  const char* Description() const override {
    return "send FILE to the Amiga as AMIGA_NAME; a name ending in ':' or '/' (RAM:, DH0:Work/) "
           "keeps the file's own name; --verify receives it back and compares";
  }
  void Configure(CLI::App& command) override {
    command.add_option("FILE", file_, "the local file to send")->required()->check(LocalFileName());
    command.add_option("AMIGA_NAME", amigaName_, "where the Amiga stores it")
        ->required()
        ->transform(AmigaName());
    AddVerifyFlag(command, verify_, noVerify_);
  }
  // The Amiga name is complete before the port opens: a file's own name that
  // Latin-1 cannot hold, or a path grown too long by it, sends no word.
  int BeforeSession(Io& io) override {
    destination_ = amigaName_;
    // An empty name is treated like one ending in ':', so the destination becomes the file's own
    // name alone.
    const char last = amigaName_.empty() ? ':' : amigaName_.back();
    NameRefusal why;
    // With FILE /tmp/a.txt, "RAM:" becomes "RAM:a.txt", while "RAM:b" is kept as it is.
    if (last == ':' || last == '/') {
      const std::optional<std::string> title = Utf8ToAmiga(LocalFileTitle(file_), &why);
      if (!title) return Refuse(io, why);
      destination_ += *title;
    }
    // Checked after the title is added, because a folder that fits by itself can become too long
    // with it.
    if (!FitsAmigaPath(destination_, &why)) return Refuse(io, why);
    return -1;
  }
  int Run(Session* session, Io& io) override {
    return RunTransfer(*session, io, {FileSendJob, [this](ProgramState& state) {
                                        state.localFileName = file_;
                                        state.verifyAfterTransfer = verify_;
                                        state.neverVerify = noVerify_;
                                        state.localFileTitle = LocalFileTitle(file_);
                                        state.sendDestination = destination_;
                                        state.context.diskMode = 0;
                                        // These pointers lead into the state's own strings, so the
                                        // strings are set first and must not change while the job
                                        // runs.
                                        state.context.localName = state.localFileName.c_str();
                                        state.context.remoteName = state.sendDestination.c_str();
                                      }});
  }

 private:
  // Returns the exit code so that BeforeSession can pass it straight on.
  int Refuse(Io& io, const NameRefusal& why) const {
    io.err << "mivo: " << fmt::format(texts::kCannotSendName, file_, RefusalText(why)) << "\n";
    return kExitUsage;
  }

  std::string file_;
  bool verify_ = false;
  bool noVerify_ = false;
  std::string amigaName_;
  std::string destination_;  // amigaName_ with the file's own name, in Latin-1
};

}  // namespace

std::unique_ptr<Command> MakePutCommand() { return std::make_unique<PutCommand>(); }

}  // namespace mivo::cli
