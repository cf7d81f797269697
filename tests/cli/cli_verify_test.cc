// --verify, the image checks and mivo info, run as a user would run them
// against mivo-amiga-sim on a pseudo-terminal: a clean copy passes, a byte
// that the simulated Amiga changes where the block checksums cannot see it
// fails the command and is named.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "media/digests.h"
#include "tests/cli/sim_process.h"
#include "tests/media/image_fixtures.h"
#include "tests/support/file_bytes.h"
#include "tests/support/process.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;
using testing::DosFloppy;
using testing::KickstartImage;
using testing::Pattern;
using testing::ProcessResult;
using testing::ReadFile;
using testing::RunProcess;
using testing::SimProcess;
using testing::TempDir;
using testing::WriteFile;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// dh0 and adf are the host's view of what the simulated Amiga holds, so a test can prepare or
// inspect both sides of a copy. Mivo() goes through sim, which is null until StartSim() has run.
class MivoVerify : public ::testing::Test {
 protected:
  MivoVerify() { fs::create_directories(dh0); }
  void StartSim(const std::vector<std::string>& faults = {}) {
    std::vector<std::string> args = {"--volume", "DH0=" + dh0, "--adf", adf};
    args.insert(args.end(), faults.begin(), faults.end());
    // The new simulator is built before the assignment lets the old one go, so for a moment both
    // would use the same folder. A test that starts several must call sim.reset() in between.
    sim = std::make_unique<SimProcess>(dir, args);
  }
  ProcessResult Mivo(const std::vector<std::string>& command) { return sim->Mivo(command); }

  TempDir dir;
  const std::string dh0 = dir.File("dh0");
  const std::string adf = dir.File("df0.adf");
  std::unique_ptr<SimProcess> sim;
};

TEST_F(MivoVerify, CleanCopiesPassTheSecondReading) {
  WriteFile(adf, DosFloppy(0, "Floppy"));
  StartSim();
  const auto data = Pattern(7000, 41);
  WriteFile(dh0 + "/data", data);
  auto run = Mivo({"get", "--verify", "DH0:data", dir.File("got")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dir.File("got")), data);
  // The three rows must follow each other directly: the transfer is reported as done first, and
  // the second reading comes after it. A match names the local file that was compared.
  EXPECT_TRUE(Has(run.out,
                  "DONE: 7000 octets recu sur 7000\n"
                  "VERIFY: reading the same bytes from the Amiga again\n"
                  "VERIFY OK: the 7000 bytes read again from the Amiga match " +
                      dir.File("got") + "\n"))
      << run.out;

  WriteFile(dir.File("send"), data);
  // Here --verify stands after the file names and in the get above before them. Both places must
  // work.
  run = Mivo({"put", dir.File("send"), "DH0:sent", "--verify"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dh0 + "/sent"), data);
  EXPECT_TRUE(Has(run.out, "VERIFY OK: the 7000 bytes read again from the Amiga match")) << run.out;

  const auto image = DosFloppy(1, "Written");
  WriteFile(dir.File("w.adf"), image);
  run = Mivo({"write-disk", "--yes", "--verify", dir.File("w.adf")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(adf), image);
  EXPECT_TRUE(Has(run.out, "VERIFY OK: the 901120 bytes read again from the Amiga match"))
      << run.out;

  run = Mivo({"rom", "--verify", dir.File("k.rom")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Has(run.out, "VERIFY OK: the 524288 bytes read again from the Amiga match"))
      << run.out;

  // This reads back the floppy that write-disk has just written. The volume name must therefore be
  // "Written" and no longer the "Floppy" that was there at the start.
  run = Mivo({"read-disk", "--verify", dir.File("r.adf")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dir.File("r.adf")), image);
  EXPECT_TRUE(Has(run.out, "volume \"Written\"")) << run.out;
}

TEST_F(MivoVerify, AKickstartReplacementPassesTheRomCheck) {
  // A replacement image has its own wording in the check, and it must pass as a good ROM rather
  // than be reported as a damaged Kickstart.
  const auto rom = testing::KickstartReplacementImage();
  WriteFile(dir.File("aros.bin"), rom);
  StartSim({"--rom", dir.File("aros.bin")});
  const auto run = Mivo({"rom", "--verify", dir.File("k.rom")});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(ReadFile(dir.File("k.rom")), rom);
  EXPECT_TRUE(Has(run.out, "ROM: Kickstart replacement 512 KiB")) << run.out;
  EXPECT_TRUE(Has(run.out, "VERIFY OK")) << run.out;
  EXPECT_FALSE(Has(run.out, "FAILED")) << run.out;
}

// The first word of the command also decides how the test prepares the local file and whether it
// expects a part afterwards.
struct FaultCase {
  const char* name;
  std::vector<std::string> faults;
  std::vector<std::string> command;  // "LOCAL" for the local file
  std::string verdictEnd;            // what follows the local name in the verdict
};

TEST_F(MivoVerify, AByteChangedOnTheAmigaSideFailsTheCommandAndIsNamed) {
  WriteFile(adf, DosFloppy(0, "Floppy"));
  const auto data = Pattern(7000, 42);
  // Offsets count from 0, so 6999 is the last of the 7000 bytes. A change in the first pass spoils
  // the stored copy and one in the second pass just the comparison, but the command cannot tell
  // which reading was right and must fail in both cases. For the floppy, one side of a track holds
  // 11 x 512 = 5632 bytes. Byte 30000 lies in the sixth such piece, number 5, which is track 2,
  // side 1.
  const std::vector<FaultCase> cases = {
      {"get, first pass",
       {"--change-served-byte", "1500"},
       {"get", "--verify", "DH0:data", "LOCAL"},
       " at byte 1500"},
      {"get, second pass",
       {"--change-served-byte", "6999", "--changed-pass", "2"},
       {"get", "--verify", "DH0:data", "LOCAL"},
       " at byte 6999"},
      {"put",
       {"--change-stored-byte", "2000"},
       {"put", "--verify", "LOCAL", "DH0:sent"},
       " at byte 2000"},
      {"write-disk",
       {"--change-stored-byte", "30000"},
       {"write-disk", "--yes", "--verify", "LOCAL"},
       " at byte 30000 (track 2, side 1)"},
      {"rom, second pass",
       {"--change-served-byte", "100", "--changed-pass", "2"},
       {"rom", "--verify", "LOCAL"},
       " at byte 100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartSim(c.faults);
    WriteFile(dh0 + "/data", data);
    // The two get cases share the name local-get. The file and its part are removed first, so that
    // remains of one case cannot decide the checks of the next.
    const std::string local = dir.File(std::string("local-") + c.command[0]);
    fs::remove(local);
    fs::remove(local + ".part");
    // A command that sends needs its local file beforehand. For get and rom it must be missing,
    // because the test checks later that the name was not created.
    if (c.command[0] == "put") WriteFile(local, data);
    if (c.command[0] == "write-disk") WriteFile(local, DosFloppy(1, "New"));
    std::vector<std::string> command = c.command;
    // The table is constant and the local path is known only now, so the placeholder is replaced
    // in a copy of the command.
    for (auto& word : command)
      if (word == "LOCAL") word = local;
    const auto run = Mivo(command);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(Has(run.out, "VERIFY FAILED: the bytes read again from the Amiga differ from " +
                                 local + c.verdictEnd + "\n"))
        << run.out;
    EXPECT_TRUE(Has(run.err, "the bytes read again from the Amiga differ from the local file"))
        << run.err;
    // Only the commands that receive have a local result to hold back. For put and write-disk the
    // local file is the source and stays where it is.
    const bool receive = c.command[0] == "get" || c.command[0] == "rom";
    if (receive) {
      // Not taken for the file: it stays where a failed receive leaves its bytes.
      EXPECT_FALSE(fs::exists(local));
      EXPECT_TRUE(fs::exists(local + ".part"));
      EXPECT_TRUE(Has(run.out, "The bytes received so far are in " + local + ".part\n")) << run.out;
    }
    // The old simulator has to end before StartSim() in the next round starts one in the same
    // folder.
    sim.reset();
  }
}

TEST_F(MivoVerify, ADamagedFloppyFailsOnlyWithVerify) {
  auto floppy = DosFloppy(0, "Broken");
  // Block 880 starts at byte 450560, so this flips a single bit at byte 450760. It is part of the
  // image itself, which means that the transfer carries it faithfully.
  floppy[880 * 512 + 200] ^= 0x01;  // the root block no longer sums to 0
  WriteFile(adf, floppy);
  StartSim();
  auto run = Mivo({"read-disk", dir.File("r.adf")});
  EXPECT_EQ(run.exitCode, 0) << run.err;  // the transfer itself went well
  EXPECT_TRUE(Has(run.out, "ADF check FAILED: DOS\\0 disk, OFS;")) << run.out;
  EXPECT_EQ(ReadFile(dir.File("r.adf")), floppy);

  run = Mivo({"read-disk", "--verify", dir.File("r2.adf")});
  EXPECT_EQ(run.exitCode, 1);
  // Both readings match, since the floppy really holds the damaged block. Exit 1 therefore comes
  // from the check of the image and not from the comparison.
  EXPECT_TRUE(Has(run.out, "VERIFY OK")) << run.out;
  EXPECT_TRUE(Has(run.err, "the image failed its own check")) << run.err;
  EXPECT_EQ(ReadFile(dir.File("r2.adf")), floppy);  // kept: it is what the floppy holds

  // A disk that is not a DOS disk can be right: games often are.
  WriteFile(adf, Pattern(901120, 43));
  // The image was replaced under the running simulator, so this reading must show the new
  // contents. A disk without a DOS format counts as no failure here, even with --verify.
  run = Mivo({"read-disk", "--verify", dir.File("game.adf")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Has(run.out, "ADF: not a DOS disk\n")) << run.out;
}

TEST_F(MivoVerify, AFloppyWriteShowsTheImageCheckBeforeTheQuestion) {
  WriteFile(adf, Pattern(901120, 44));
  StartSim();
  const auto image = DosFloppy(3, "Workbench");
  WriteFile(dir.File("wb.adf"), image);
  // The question needs a terminal, so the command line is put together here instead of going
  // through Mivo(). The answer no lets the test see the question without anything being written.
  const auto run = testing::RunOnTerminal(
      {MIVO_BINARY, "--port", sim->device(), "write-disk", dir.File("wb.adf")}, "n\n");
  EXPECT_EQ(run.exitCode, 5) << run.out;
  const auto check = run.out.find(
      "ADF: DOS\\3 disk, FFS, international; boot block checksum good (bootable); root block at "
      "880 good; volume \"Workbench\"\r\nCRC-32 " +
      media::Crc32Hex(image) + "  SHA-1 " + media::Sha1Hex(image));
  const auto question = run.out.find("Please insert a empty DISK into DF0:");
  // Both positions must be real before they are compared. npos is the largest value of its type,
  // so a missing question would otherwise count as coming after the check.
  ASSERT_NE(check, std::string::npos) << run.out;
  ASSERT_NE(question, std::string::npos) << run.out;
  EXPECT_LT(check, question);
  EXPECT_EQ(ReadFile(adf), Pattern(901120, 44));
}

// One choice of options, tried on each of the damaged images. When written is false, the floppy
// must be left exactly as it was.
struct DamagedWriteCase {
  const char* name;
  std::vector<std::string> options;
  int exitCode;
  bool written;  // the floppy then holds the image's first 901,120 bytes
};

TEST_F(MivoVerify, AnImageThatFailsItsCheckIsWrittenOnlyWithForce) {
  auto brokenRoot = DosFloppy(1, "Broken");
  brokenRoot[880 * 512 + 200] ^= 0x01;
  auto twice = DosFloppy(1, "Twice");
  // The first 901120 bytes are a good floppy and the rest is filled with one value, so it is the
  // length alone that fails the check.
  twice.resize(2 * 901120, 0x5A);  // 1,802,240 bytes
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> images = {
      {"broken root block", brokenRoot}, {"1,802,240 bytes", twice}};
  const std::vector<DamagedWriteCase> cases = {
      {"--yes", {"--yes"}, 1, false},
      {"--yes --verify", {"--yes", "--verify"}, 1, false},
      {"--yes --force", {"--yes", "--force"}, 0, true},
  };
  // One simulator serves all six runs, two images with three sets of options each. The loop
  // therefore writes the floppy and the image file anew before each run.
  StartSim();
  for (const auto& [imageName, image] : images) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(imageName) + ", " + c.name);
      const auto floppy = Pattern(901120, 46);
      WriteFile(adf, floppy);
      WriteFile(dir.File("image.adf"), image);
      std::vector<std::string> command = {"write-disk"};
      command.insert(command.end(), c.options.begin(), c.options.end());
      command.push_back(dir.File("image.adf"));
      const auto run = Mivo(command);
      EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
      // The failed check is reported in the forced runs too: --force changes what happens next,
      // not what the user is told.
      EXPECT_TRUE(Has(run.out, "ADF check FAILED: ")) << run.out;
      if (c.written) {
        // From the image of double length just the first half may reach the floppy. For the broken
        // root block this range is the whole image.
        EXPECT_EQ(ReadFile(adf),
                  std::vector<uint8_t>(image.begin(), image.begin() + 901120));
      } else {
        // The message must also name --force, so the user learns how to write the image
        // regardless. Without the option --verify makes no difference, as there is nothing to read
        // again.
        EXPECT_TRUE(Has(run.err, "the image failed its own check: nothing written (--force"))
            << run.err;
        EXPECT_FALSE(Has(run.out, "Disquette cree")) << run.out;
        EXPECT_EQ(ReadFile(adf), floppy);
      }
    }
  }
}

// firstLine needs to hold only the beginning of the output. The row for the broken checksum uses
// this and stops before the value that was found.
struct InfoCase {
  const char* name;
  std::vector<uint8_t> image;
  const char* file;
  int exitCode;
  std::string firstLine;
};

// The bytes are taken by value, so the caller's image keeps its full length. The test still uses
// rom for another row of the table.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

TEST(MivoInfo, ChecksImagesOnDiskWithoutAPort) {
  TempDir dir;
  const auto rom = KickstartImage(media::kRom512Bytes, 40, 68);
  auto nonDos = Pattern(901120, 45);
  // A DOS disk starts with the letters DOS. Setting the first byte to 0 makes sure that the
  // pattern cannot be taken for one by chance.
  nonDos[0] = 0;
  // Exit 0 is kept for images that were recognised and found good. A disk without a DOS format
  // gives 1 here, although read-disk --verify accepts it. The over-long image has 901120 + 1024 =
  // 902144 bytes, and the cut ROM is still judged as a ROM, with both valid sizes in its message.
  const std::vector<InfoCase> cases = {
      {"512 KiB ROM", rom, "k.rom", 0,
       "ROM: Kickstart 512 KiB, version 40.68, first longword 11144EF9, checksum FFFFFFFF: good"},
      {"256 KiB ROM", KickstartImage(media::kRom256Bytes, 34, 5), "k13.bin", 0,
       "ROM: Kickstart 256 KiB, version 34.5, first longword 11114EF9, checksum FFFFFFFF: good"},
      {"512 KiB Kickstart replacement", testing::KickstartReplacementImage(), "aros.rom", 0,
       "ROM: Kickstart replacement 512 KiB, version 46.11, first longword 11114EF9, checksum "
       "FFFFFFFF: good"},
      {"ROM with a broken checksum", KickstartImage(media::kRom512Bytes, 40, 68, false), "bad.rom",
       1, "ROM check FAILED: the checksum is "},
      {"truncated ROM", Cut(rom, 200000), "cut.rom", 1,
       "ROM check FAILED: the image has 200000 bytes, a Kickstart ROM 262144 or 524288"},
      {"OFS floppy", DosFloppy(0, "Workbench1.3"), "wb.adf", 0,
       "ADF: DOS\\0 disk, OFS; boot block checksum good (bootable); root block at 880 good; "
       "volume \"Workbench1.3\""},
      {"FFS floppy", DosFloppy(1, "Data"), "data.adf", 0,
       "ADF: DOS\\1 disk, FFS; boot block checksum good (bootable); root block at 880 good; "
       "volume \"Data\""},
      {"not a DOS disk", nonDos, "game.adf", 1, "ADF: not a DOS disk"},
      {"over-long floppy",
       [] {
         auto bytes = DosFloppy(1, "Long");
         bytes.resize(901120 + 1024);
         return bytes;
       }(),
       "long.adf", 1, "ADF check FAILED: the image has 902144 bytes, an ADF image 901120"},
      {"something else", Pattern(1234), "notes.txt", 1,
       "neither a Kickstart ROM nor an ADF image: 1234 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir.File(c.file), c.image);
    // No port and no simulator are involved: info works on the local file alone.
    const auto run = RunProcess({MIVO_BINARY, "info", dir.File(c.file)});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_EQ(run.out.rfind(c.firstLine, 0), 0u) << run.out;
    // The digests are expected for each row of the table, including images that fail and the file
    // of 1234 bytes that is neither kind. They cover the whole file, not just the part a ROM or
    // floppy would use.
    EXPECT_TRUE(Has(run.out, "\nCRC-32 " + media::Crc32Hex(c.image) + "  SHA-1 " +
                                 media::Sha1Hex(c.image) + "\n"))
        << run.out;
  }
  const auto run = RunProcess({MIVO_BINARY, "info", dir.File("missing.rom")});
  // A file that cannot be opened gives 4, so a script can tell it from an image that was read and
  // failed its check, which gives 1.
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_TRUE(Has(run.err, "cannot open " + dir.File("missing.rom"))) << run.err;
}

}  // namespace
}  // namespace mivo
