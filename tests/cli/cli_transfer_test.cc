// The transfer commands of mivo against mivo-amiga-sim on a pseudo-terminal,
// run as a user would run them: every byte arrives, faults are recovered or
// end the transfer cleanly, and a failed receive leaves the old file alone.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <memory>

#include "link/block_texts.h"
#include "media/digests.h"
#include "sim/transfer_handlers.h"
#include "tests/support/file_bytes.h"
#include "tests/support/process.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;
using testing::BackgroundProcess;
using testing::Pattern;
using testing::ProcessResult;
using testing::ReadFile;
using testing::RunProcess;
using testing::TempDir;
using testing::WriteFile;

// compare() throws when its start lies beyond the end of the text, and the unsigned subtraction
// would wrap to such a start for a text shorter than the end. The size test before it turns that
// case into a plain false.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A test first writes what the Amiga is to hold, calls StartSim() with the faults it wants and
// then runs commands through Mivo(). The folders dh0 and ram are the simulated volumes seen from
// the host, so a test can check what arrived without asking the Amiga.
class MivoTransfer : public ::testing::Test {
 protected:
  MivoTransfer() {
    fs::create_directories(dh0);
    fs::create_directories(ram);
  }
  // The simulated Amiga with DH0:, RAM: and a floppy, and these faults.
  void StartSim(const std::vector<std::string>& faults = {}) {
    std::vector<std::string> args = {MIVO_SIM_BINARY, "--path-file", dir.File("device"),
                                     "--volume",      "DH0=" + dh0,  "--volume",
                                     "RAM=" + ram,    "--adf",       adf};
    // The faults come last on the command line, after the volumes and the floppy that all the
    // tests of this fixture share.
    args.insert(args.end(), faults.begin(), faults.end());
    sim = std::make_unique<BackgroundProcess>(args);
    device = testing::WaitForFileLine(dir.File("device"));
    ASSERT_FALSE(device.empty()) << "the simulator did not say where it listens";
  }
  // Kept apart from Mivo() because the terminal test needs the same words for RunOnTerminal(). The
  // device is read here, so StartSim() must have run before.
  std::vector<std::string> Args(const std::vector<std::string>& command) {
    std::vector<std::string> args = {MIVO_BINARY, "--port", device};
    args.insert(args.end(), command.begin(), command.end());
    return args;
  }
  // whileRunning receives the process id while the command is at work, which lets a test send it a
  // signal. A command that hangs is given up after 60000 ms.
  ProcessResult Mivo(const std::vector<std::string>& command,
                     const std::function<void(pid_t)>& whileRunning = {}) {
    return RunProcess(Args(command), 60000, "", whileRunning);
  }

  // dir has to be declared before the paths made from it, since members are initialised in this
  // order.
  TempDir dir;
  const std::string dh0 = dir.File("dh0");
  const std::string ram = dir.File("ram");
  const std::string adf = dir.File("df0.adf");
  std::unique_ptr<BackgroundProcess> sim;
  std::string device;
};

TEST_F(MivoTransfer, DumpsTheRom) {
  StartSim();
  const auto run = Mivo({"rom", dir.File("k.rom")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dir.File("k.rom")), sim::GeneratedRomImage());
  // rfind() with position 0 can match just at the very start, so this checks that the title is the
  // first row.
  EXPECT_EQ(run.out.rfind("Reception de la ROM\n", 0), 0u) << run.out;
  const auto rom = sim::GeneratedRomImage();
  // The newline at the front makes sure that the DONE row begins a line of its own and is not
  // joined to a progress row. 524288 is 512 x 1024. The digests are computed from the generated
  // image, so they follow it if it changes.
  EXPECT_TRUE(EndsWith(run.out,
                       "\nDONE: 524288 octets recu sur 524288\n"
                       "ROM: Kickstart 512 KiB, version 40.68, first longword 11144EF9, checksum "
                       "FFFFFFFF: good\n"
                       "CRC-32 " +
                           media::Crc32Hex(rom) + "  SHA-1 " + media::Sha1Hex(rom) + "\n"))
      << run.out;
}

TEST_F(MivoTransfer, ReadsAndWritesTheFloppy) {
  // 901120 bytes are a double-density Amiga floppy: 80 tracks, 2 sides and 11 sectors of 512
  // bytes.
  const auto floppy = Pattern(901120, 2);
  WriteFile(adf, floppy);
  StartSim();
  auto run = Mivo({"read-disk", dir.File("read.adf")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dir.File("read.adf")), floppy);

  // The new image differs from the floppy in place, so a write that changed nothing would fail the
  // comparison.
  const auto image = Pattern(901120, 3);
  WriteFile(dir.File("write.adf"), image);
  run = Mivo({"write-disk", dir.File("write.adf"), "--yes"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(adf), image);
  EXPECT_TRUE(EndsWith(run.out,
                       "901120 octets envoyees sur 901120\n"
                       "Disquette cree ! Retirer la du lecteur\n"))
      << run.out;

  WriteFile(dir.File("again.adf"), floppy);
  run = Mivo({"write-disk", "--yes", dir.File("again.adf")});  // --yes before FILE too
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(adf), floppy);
}

TEST_F(MivoTransfer, FilesOfEverySizeGoBothWaysByteForByte) {
  StartSim();
  // The sizes surround the block of 1024 bytes: nothing at all, a single byte, one less than a
  // block, exactly one block and one byte more. 300000 makes 292 full blocks and a last one of 992
  // bytes.
  for (const size_t size : {0, 1, 1023, 1024, 1025, 300000}) {
    SCOPED_TRACE(size);
    // The size goes into the pattern number, so each size gets its own pattern.
    const auto data = Pattern(size, static_cast<uint32_t>(size) + 5);
    const std::string name = "f" + std::to_string(size);
    WriteFile(dir.File(name), data);
    auto run = Mivo({"put", dir.File(name), "DH0:" + name});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(dh0 + "/" + name), data);
    run = Mivo({"get", "DH0:" + name, dir.File(name + ".back")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(dir.File(name + ".back")), data);
    // For the size 0 a comparison of contents cannot show much, so the file itself must be there.
    // The .part name, under which the bytes are collected, must be gone after a success.
    EXPECT_TRUE(fs::exists(dir.File(name + ".back")));
    EXPECT_FALSE(fs::exists(dir.File(name + ".back.part")));
  }
}

TEST_F(MivoTransfer, APutToAFolderKeepsTheFilesOwnName) {
  StartSim();
  fs::create_directories(dh0 + "/Work");
  const auto data = Pattern(2000);
  WriteFile(dir.File("notes.txt"), data);
  auto run = Mivo({"put", dir.File("notes.txt"), "RAM:"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The title shows the complete target with the file name already added to "RAM:", so the user
  // sees where the file goes.
  EXPECT_EQ(
      run.out.rfind("Envoie du fichier: " + dir.File("notes.txt") + " dans RAM:notes.txt\n", 0), 0u)
      << run.out;
  EXPECT_EQ(ReadFile(ram + "/notes.txt"), data);
  // A folder inside a volume is marked by the slash at its end, and the name is added after it in
  // the same way.
  run = Mivo({"put", dir.File("notes.txt"), "DH0:Work/"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dh0 + "/Work/notes.txt"), data);
}

TEST_F(MivoTransfer, FaultsOnTheLineAreRecovered) {
  StartSim({"--bad-checksum-once", "2", "--nono-after-data", "2", "--nono-after-checksum", "3",
            "--stall-after", "4", "--stall-ms", "1000"});
  // 6000 bytes make six blocks, five full ones and one of 880 bytes, so the fault numbers 2 to 4
  // fall inside the transfer and there is still data to move after the last of them.
  const auto data = Pattern(6000, 9);
  WriteFile(dh0 + "/data", data);
  auto run = Mivo({"get", "DH0:data", dir.File("got")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dir.File("got")), data);
  // This shows that the fault really happened. Without it the test would also pass if the
  // simulator had ignored the option.
  EXPECT_NE(run.out.find("Error Sum:"), std::string::npos) << run.out;  // the refused checksum

  WriteFile(dir.File("send"), data);
  run = Mivo({"put", dir.File("send"), "DH0:sent"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dh0 + "/sent"), data);
}

TEST_F(MivoTransfer, AFailedReceiveLeavesTheOldFileAndNamesThePart) {
  // The second block is refused each time it comes, so the retries run out with one good block
  // received. That is where the 1024 in the checks below comes from.
  StartSim({"--bad-checksum-always", "2"});
  const auto data = Pattern(5000, 4);
  WriteFile(dh0 + "/data", data);
  const std::string target = dir.File("precious");
  WriteFile(target, {'k', 'e', 'e', 'p'});
  const auto run = Mivo({"get", "DH0:data", target});
  EXPECT_EQ(run.exitCode, 1);
  // The receive collects its bytes under the .part name, so the old four bytes must still be in
  // the target after the failure.
  EXPECT_EQ(ReadFile(target), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  // The bytes of the refused block must not be in the part: it ends exactly after the first 1024
  // bytes.
  EXPECT_EQ(ReadFile(target + ".part"), std::vector<uint8_t>(data.begin(), data.begin() + 1024));
  EXPECT_TRUE(EndsWith(run.out,
                       "FAILED: too many bad blocks; 1024 of 5000 bytes received\n"
                       "The bytes received so far are in " +
                           target + ".part\n"))
      << run.out;
  EXPECT_NE(run.err.find("the transfer failed"), std::string::npos) << run.err;
}

TEST_F(MivoTransfer, RefusalsAndAGarbledAnswerFailTheTransfer) {
  // The first block is acknowledged properly and the answer to the second is garbled. The progress
  // therefore stops at 1024 of 3000, and the incomplete file must not appear on the volume.
  StartSim({"--garble-answer", "2"});
  WriteFile(dir.File("x"), Pattern(3000));
  auto run = Mivo({"put", dir.File("x"), "DH0:x"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_FALSE(fs::exists(dh0 + "/x"));
  EXPECT_TRUE(
      EndsWith(run.out, "\n1024 octets envoyes sur 3000\n" + std::string(texts::kOutOfTurn) + "\n"))
      << run.out;

  // A path out of the served folders is refused with "NONO": the title stays alone.
  run = Mivo({"get", "DH0:../ram/x", dir.File("y")});
  EXPECT_EQ(run.exitCode, 1);
  // The comparison is exact, so a progress or result row after the title would fail it. The
  // simulator is still the one that garbled the put, which shows that it serves the next command
  // after a failed one.
  EXPECT_EQ(run.out, "Reception du fichier: DH0:../ram/x\n");
  EXPECT_NE(run.err.find("the Amiga refused the transfer"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir.File("y")));
}

// An Amiga that refuses every name: neither direction moves a byte, and both
// say that the Amiga refused, not that the transfer failed.
TEST_F(MivoTransfer, ARefusedNameMovesNothingEitherWay) {
  StartSim({"--refuse-paths"});
  WriteFile(dh0 + "/data", Pattern(10));
  auto run = Mivo({"get", "DH0:data", dir.File("y")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "Reception du fichier: DH0:data\n");
  EXPECT_NE(run.err.find("the Amiga refused the transfer"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir.File("y")));
  // A refusal comes before the first byte, so unlike a transfer that failed midway it leaves no
  // part behind.
  EXPECT_FALSE(fs::exists(dir.File("y.part")));

  // The local file has other bytes and another length than the 10 on the volume, so the last check
  // would notice if the refused put had replaced or emptied the file.
  WriteFile(dir.File("x"), Pattern(30, 4));
  run = Mivo({"put", dir.File("x"), "DH0:data"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("the Amiga refused the transfer"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(dh0 + "/data"), Pattern(10));
}

TEST_F(MivoTransfer, CtrlCCancelsAReceiveThatWaitsForASilentAmiga) {
  StartSim({"--stall-after", "2"});
  const auto data = Pattern(5000, 6);
  WriteFile(dh0 + "/data", data);
  const std::string target = dir.File("got");
  bool sent = false;
  const auto run = Mivo({"get", "DH0:data", target}, [&](pid_t pid) {
    std::error_code ec;
    // The part grows as blocks are accepted, and the stall after two of them holds it at 2 x 1024
    // = 2048 bytes, so the check cannot miss that size. Until the file exists file_size() reports
    // its error through ec, where the form without ec would throw.
    if (!sent && fs::file_size(target + ".part", ec) == 2048 && !ec) {
      kill(pid, SIGINT);
      sent = true;
    }
  });
  ASSERT_TRUE(sent);
  // Cancelled, not timed out: the cancel reached the job inside its wait.
  EXPECT_EQ(run.exitCode, 5) << run.out << run.err;
  EXPECT_NE(run.out.find("CANCEL: 2048 octets recu sur 5000\n"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(target));
  // The cancel keeps the two blocks under the .part name, while the check above makes sure that
  // nothing has taken the final name.
  EXPECT_EQ(ReadFile(target + ".part"), std::vector<uint8_t>(data.begin(), data.begin() + 2048));
}

TEST_F(MivoTransfer, WriteDiskAsksOnATerminalAndRefusesWithoutOne) {
  const auto floppy = Pattern(901120, 7);
  WriteFile(adf, floppy);
  WriteFile(dir.File("new.adf"), Pattern(901120, 8));
  StartSim();

  auto run = Mivo({"write-disk", dir.File("new.adf")});  // standard input is no terminal
  // Without a terminal there is nobody to ask, so the command ends as a usage error, and its
  // message names the option that takes the place of the answer.
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("--yes"), std::string::npos) << run.err;

  // The answer no counts as a cancel and gives exit 5. The comparison after it covers this run and
  // the refused one before: neither may have touched the floppy.
  run = testing::RunOnTerminal(Args({"write-disk", dir.File("new.adf")}), "n\n");
  EXPECT_EQ(run.exitCode, 5) << run.out;
  EXPECT_NE(run.out.find("Please insert a empty DISK into DF0:"), std::string::npos) << run.out;
  EXPECT_EQ(ReadFile(adf), floppy);

  run = testing::RunOnTerminal(Args({"write-disk", dir.File("new.adf")}), "y\n");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(ReadFile(adf), Pattern(901120, 8));
  // The progress line is drawn in place, then the final rows stand on their own lines.
  EXPECT_NE(run.out.find("\r"), std::string::npos);
  // The terminal turns each newline into a carriage return and a newline, which is why the rows
  // here end in \r\n and those of the other tests in \n.
  EXPECT_NE(run.out.find("Envoie d'un ADF Creation de la disquette en DF0:\r\n"), std::string::npos)
      << run.out;
  EXPECT_TRUE(EndsWith(run.out, "Disquette cree ! Retirer la du lecteur\r\n")) << run.out;
}

// The simulator is running and answers, so exit 4 comes from the local file and not from the
// connection.
TEST_F(MivoTransfer, ALocalFileThatCannotBeOpenedExitsFour) {
  StartSim();
  auto run = Mivo({"rom", dir.File("no/such/folder/k.rom")});
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_NE(run.err.find("cannot open " + dir.File("no/such/folder/k.rom")), std::string::npos)
      << run.err;
  run = Mivo({"put", dir.File("missing"), "RAM:"});
  EXPECT_EQ(run.exitCode, 4);
  WriteFile(dir.File("short.adf"), Pattern(1000));
  // The short image can be opened, so this is exit 1 and not 4. Even --force does not let it
  // through, because 1000 bytes cannot fill a floppy.
  run = Mivo({"write-disk", "--yes", "--force", dir.File("short.adf")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("a floppy needs 901120"), std::string::npos) << run.out;
}

TEST_F(MivoTransfer, WithoutTheCompanionNothingIsTransferred) {
  StartSim({"--silent"});
  const auto run = Mivo({"rom", dir.File("k.rom")});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_NE(run.err.find("Amiga is not connected"), std::string::npos) << run.err;
  // A command that found no Amiga must not leave an empty local file behind that could be taken
  // for a ROM.
  EXPECT_FALSE(fs::exists(dir.File("k.rom")));
}

// Each run is a process of its own with its own demo Amiga. The put can use ReadMe.txt because the
// get before it stored the file in the local folder.
TEST(MivoDemo, ServesARomAFloppyAndAVolume) {
  TempDir dir;
  auto run = RunProcess({MIVO_BINARY, "--demo", "rom", dir.File("k.rom")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dir.File("k.rom")), sim::GeneratedRomImage());
  run = RunProcess({MIVO_BINARY, "--demo", "read-disk", dir.File("f.adf")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(fs::file_size(dir.File("f.adf")), 901120u);
  run = RunProcess({MIVO_BINARY, "--demo", "get", "DH0:ReadMe.txt", dir.File("ReadMe.txt")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_GT(fs::file_size(dir.File("ReadMe.txt")), 0u);
  run = RunProcess({MIVO_BINARY, "--demo", "put", dir.File("ReadMe.txt"), "RAM:"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

}  // namespace
}  // namespace mivo
