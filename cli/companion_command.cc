/*
 * Brings the companion program to the Amiga, either as a local file or straight over the serial
 * line. Run finds the built file and checks the alignment, then calls Write, which needs no port,
 * or makes an aligned CompanionCopy and streams it with Send. The --send flag chooses the way and,
 * through NeedsPort, also whether RunMivo opens a session.
 */
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "align/aligner.h"
#include "app/app_texts.h"
#include "app/companion_file.h"
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "cli/platform.h"
#include "cli/transfer_run.h"
#include "files/local_file.h"

namespace mivo::cli {
namespace {

namespace fs = std::filesystem;

// `mivo companion`: the Amiga's side of the link, for a user whose Amiga does
// not have it yet: written to a file, or sent raw into the Amiga shell's TYPE.
class CompanionCommand final : public Command {
 public:
  const char* Name() const override { return "companion"; }
  const char* Description() const override {
    return "write the Amiga companion MivoTransPc to a file, aligned for TYPE SER:, or --send it "
           "raw to an Amiga that runs TYPE SER: TO RAM:MivoTransPc";
  }
  // Asked after the parse, when the flag is settled. Run may use its session pointer only when
  // this is true.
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
    const std::string source = FindCompanion();
    if (source.empty()) {
      io.err << "mivo: the Amiga companion " << kCompanionFile
             << " is not installed beside mivo (it is built where m68k-linux-gnu-gcc is found)\n";
      return kExitLocalFile;
    }
    if (!AlignmentValid(io)) return kExitUsage;
    // An empty to_ means that --to was not given, since LocalFileName refuses an empty name.
    if (!send_) return Write(source, to_.empty() ? std::string(kCompanionFile) : to_, io);

    // Send gets only the file's name, so the copy is kept until the transfer is over.
    const CompanionCopy copy(source, align_);
    if (copy.file().empty()) {
      io.err << "mivo: cannot write " << kCompanionFile << ": " << copy.error() << "\n";
      return kExitLocalFile;
    }
    return Send(*session, copy.file(), io);
  }

 private:
  bool AlignmentValid(Io& io) const {
    // 0 passes because 0 % 4 is 0, and so do 196 and 200; 198 leaves 2 and is refused, and 8196 is
    // a multiple of 4 but above the limit.
    if (align_ % 4 == 0 && align_ <= 8192) return true;
    io.err << "mivo: --align takes a multiple of 4 from 0 to 8192\n";
    return false;
  }

  int Write(const std::string& source, const std::string& to, Io& io) {
    const std::string error = WriteCompanion(source, to, align_);
    if (!error.empty()) {
      io.err << "mivo: cannot write " << to << ": " << error << "\n";
      return kExitLocalFile;
    }
    // The size is read from the file just written, so it includes the padding.
    io.out << "Wrote " << to << " (" << fs::file_size(LocalPath(to)) << " bytes"
           << (align_ ? ", a multiple of " + std::to_string(align_) : std::string()) << ")\n";
    return kExitOk;
  }

  int Send(Session& session, const std::string& file, Io& io) {
    const uint32_t baud = GetBaudRate(session.state().portHandle.get());
    io.err << "On the Amiga, with the serial line at " << baud
           << " baud, 8 bits, no parity, 1 stop bit and RTS/CTS, type in a shell:\n"
           << "  TYPE SER: TO RAM:" << kCompanionFile << "\n";
    // TYPE has to be running before the first byte goes out. Without a terminal nobody can press
    // Enter, so the stream starts at once.
    if (StdinIsTerminal()) {
      io.err << "then press Enter here.\n";
      std::string line;
      std::getline(std::cin, line);
    }
    // The name goes into the state first, because context.localName points into that string and
    // not into the lambda's copy.
    TransferRequest request{RawSendJob, [file](ProgramState& s) {
                              s.localFileName = file;
                              s.context.localName = s.localFileName.c_str();
                            }};
    // No companion runs on the Amiga yet to answer a probe, and TYPE would write the probe's bytes
    // into the file.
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
