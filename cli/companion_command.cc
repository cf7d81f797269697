#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "align/aligner.h"
#include "app/app_texts.h"
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "cli/platform.h"
#include "cli/transfer_run.h"
#include "files/local_file.h"

namespace mivo::cli {
namespace {

namespace fs = std::filesystem;

constexpr char kCompanionFile[] = "MivoTransPc";

// Where the companion is shipped, next to the program that runs: beside it
// (the Windows folder), in ../share/mivo (the Debian package), or in the
// build tree's amiga/.
std::vector<fs::path> CompanionCandidates() {
  const fs::path folder = fs::path(ProgramPath()).parent_path();
  return {folder / kCompanionFile, folder / ".." / "share" / "mivo" / kCompanionFile,
          folder / ".." / "amiga" / kCompanionFile};
}

// `mivo companion`: the Amiga's side of the link, for a user whose Amiga does
// not have it yet: written to a file, or sent raw into the Amiga shell's TYPE.
class CompanionCommand final : public Command {
 public:
  const char* Name() const override { return "companion"; }
  const char* Description() const override {
    return "write the Amiga companion MivoTransPc to a file, aligned for TYPE SER:, or --send it "
           "raw to an Amiga that runs TYPE SER: TO RAM:MivoTransPc";
  }
  bool NeedsPort() const override { return send_; }
  void Configure(CLI::App& command) override {
    command.add_option("--to", to_, "the file to write (default: MivoTransPc here)")
        ->check(LocalFileName())
        ->type_name("FILE");
    command
        .add_option("--align", align_,
                    "pad it to a multiple of N bytes: 200 for Kickstart 1.3's TYPE, 196 for 2.x "
                    "and 3.x, 0 to keep it as built (default 200)")
        ->type_name("N");
    command.add_flag("--send", send_,
                     "stream it raw on the serial port, after saying what to type on the Amiga");
  }
  int Run(Session* session, Io& io) override {
    std::string source;
    for (const fs::path& candidate : CompanionCandidates()) {
      std::error_code error;
      if (fs::is_regular_file(candidate, error)) {
        source = candidate.lexically_normal().string();
        break;
      }
    }
    if (source.empty()) {
      io.err << "mivo: the Amiga companion " << kCompanionFile
             << " is not installed beside mivo (it is built where m68k-linux-gnu-gcc is found)\n";
      return kExitLocalFile;
    }
    if (!send_) return Write(source, to_.empty() ? std::string(kCompanionFile) : to_, io);

    std::string error;
    const std::string folder = MakeTemporaryFolder("mivo-companion-", &error);
    if (folder.empty()) {
      io.err << "mivo: " << error << "\n";
      return kExitLocalFile;
    }
    const std::string file = folder + "/" + kCompanionFile;
    int code = Write(source, file, io, false);
    if (code == kExitOk) code = Send(*session, file, io);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return code;
  }

 private:
  int Write(const std::string& source, const std::string& to, Io& io, bool say = true) {
    if (align_ % 4 != 0 || align_ > 8192) {
      io.err << "mivo: --align takes a multiple of 4 from 0 to 8192\n";
      return kExitUsage;
    }
    if (align_ == 0) {
      std::error_code error;
      fs::copy_file(source, to, fs::copy_options::overwrite_existing, error);
      if (error) {
        io.err << "mivo: cannot write " << to << ": " << error.message() << "\n";
        return kExitLocalFile;
      }
    } else {
      const AlignFileResult result = AlignExecutable(source, to, align_);
      if (result.result != Outcome::kComplete) {
        io.err << "mivo: cannot write " << to
               << (result.message.empty() ? "" : ": " + result.message) << "\n";
        return kExitLocalFile;
      }
    }
    if (say) {
      io.out << "Wrote " << to << " (" << fs::file_size(to) << " bytes"
             << (align_ ? ", a multiple of " + std::to_string(align_) : std::string()) << ")\n";
    }
    return kExitOk;
  }

  int Send(Session& session, const std::string& file, Io& io) {
    const uint32_t baud = GetBaudRate(session.state().portHandle.get());
    io.err << "On the Amiga, with the serial line at " << baud
           << " baud, 8 bits, no parity, 1 stop bit and RTS/CTS, type in a shell:\n"
           << "  TYPE SER: TO RAM:" << kCompanionFile << "\n";
    if (StdinIsTerminal()) {
      io.err << "then press Enter here.\n";
      std::string line;
      std::getline(std::cin, line);
    }
    TransferRequest request{RawSendJob, [file](ProgramState& s) {
                              s.localFileName = file;
                              s.context.localName = s.localFileName.c_str();
                            }};
    request.probe = false;
    const int code = RunTransfer(session, io, request);
    if (code == kExitOk) {
      io.err << "Done. On the Amiga, press Ctrl-C to end TYPE, then start the companion with:\n"
             << "  RAM:" << kCompanionFile << "\n";
    }
    return code;
  }

  std::string to_;
  uint32_t align_ = kDefaultAlignment;
  bool send_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeCompanionCommand() { return std::make_unique<CompanionCommand>(); }

}  // namespace mivo::cli
