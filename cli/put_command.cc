#include "cli/checks.h"
#include "cli/cli_texts.h"
#include "cli/command.h"
#include "cli/transfer_run.h"
#include "files/local_name.h"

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
        ->check(AmigaName());
    AddVerifyFlag(command, verify_, noVerify_);
  }
  int Run(Session* session, Io& io) override {
    return RunTransfer(*session, io, {FileSendJob, [this](ProgramState& state) {
                                        state.localFileName = file_;
                                        state.verifyAfterTransfer = verify_;
                                        state.neverVerify = noVerify_;
                                        state.localFileTitle = LocalFileTitle(file_);
                                        state.sendDestination = amigaName_;
                                        const char last =
                                            amigaName_.empty() ? ':' : amigaName_.back();
                                        if (last == ':' || last == '/') {
                                          state.sendDestination += state.localFileTitle;
                                        }
                                        state.context.diskMode = 0;
                                        state.context.localName = state.localFileName.c_str();
                                        state.context.remoteName = state.sendDestination.c_str();
                                      }});
  }

 private:
  std::string file_;
  bool verify_ = false;
  bool noVerify_ = false;
  std::string amigaName_;
};

}  // namespace

std::unique_ptr<Command> MakePutCommand() { return std::make_unique<PutCommand>(); }

}  // namespace mivo::cli
