// The checks after a transfer against the simulated Amiga on a
// pseudo-terminal: the image's own check after a ROM dump or a floppy read,
// and the second reading that catches a byte the block checksums let through.
#include "app/transfer_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/jobs.h"
#include "app/program_state.h"
#include "app/status_rows.h"
#include "link/command_words.h"
#include "media/digests.h"
#include "sim/transfer_handlers.h"
#include "tests/media/image_fixtures.h"
#include "tests/support/file_bytes.h"
#include "tests/support/process.h"
#include "tests/support/sim_on_pty.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using testing::DosFloppy;
using testing::Pattern;
using testing::ReadFile;
using testing::WriteFile;

// The program state as the dispatch leaves it before a job, on the
// simulator's port; the job procedures run on the test's own thread.
class TransferChecksTest : public ::testing::Test {
 protected:
  // The volume DH0 is a plain folder, so "DH0:data" is the file dh0 + "/data". The floppy image
  // need not exist yet; some tests write it after the start. An ASSERT that fails in here returns
  // from this function only, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
  void Start(sim::Faults faults = {}) {
    fs::create_directories(dh0);
    sim::SimConfig config;
    config.volumes = {{"DH0", dh0}};
    config.adfImage = floppy;
    config.faults = faults;
    ASSERT_NO_FATAL_FAILURE(pty.Start(config));
    state.context.port = pty.port.get();
    state.context.statusList = &rows;
    state.context.waitTimeMs = 50;
    PrepareContext(state);
    // Set again after PrepareContext, so that the job talks to the simulator's port whatever the
    // preparation left there.
    state.context.port = pty.port.get();
  }
  // The names are first stored in the state, because the context only points at their characters
  // and the job reads them through it. Disk and ROM jobs have no Amiga name and leave remote
  // empty. When this returns the job has ended, so rows and reports can be checked at once.
  void Run(JobProcedure job, const std::string& local, const std::string& remote = "") {
    state.localFileName = local;
    state.sendDestination = remote;
    state.context.localName = state.localFileName.c_str();
    state.context.remoteName = state.sendDestination.c_str();
    job(state);
  }
  std::string LastRow() const { return rows.Rows().empty() ? "" : rows.Rows().back(); }
  // The rows from the verify title on.
  Strings VerifyRows() const {
    const Strings all = rows.Rows();
    auto at =
        std::find(all.begin(), all.end(), "VERIFY: reading the same bytes from the Amiga again");
    // If the title is missing, find gives the end and the result is empty, which is how a test
    // sees that no second reading took place. Otherwise element 0 is the title and element 1 the
    // verdict.
    return Strings(at, all.end());
  }

  // The order matters: dh0 and floppy are built from dir and must follow it. Members are destroyed
  // in reverse, so the simulator also goes before the folder it works in.
  testing::TempDir dir;
  const std::string dh0 = dir.File("dh0");
  const std::string floppy = dir.File("df0.adf");
  testing::SimOnPty pty;
  StatusRows rows;
  ProgramState state;
};

// One transfer with its verify. The flag same settles two expectations at once: how the verify
// ends and whether the whole job counts as complete or failed.
struct VerifyCase {
  const char* name;
  JobProcedure job;
  // Puts the data in place and gives the local and the Amiga name.
  std::function<std::pair<std::string, std::string>(TransferChecksTest&)> setUp;
  sim::Faults faults;
  bool same;
  std::string verdict;  // with "LOCAL" for the local name
};

// Replaces the first "LOCAL" only, and gives back a text without it unchanged. The real path lies
// in a temporary folder and is not known until the test runs.
std::string Replace(std::string text, const std::string& local) {
  const auto at = text.find("LOCAL");
  if (at != std::string::npos) text.replace(at, 5, local);
  return text;
}

class VerifyPassTest : public TransferChecksTest {
 protected:
  void RunCase(const VerifyCase& c) {
    ASSERT_NO_FATAL_FAILURE(Start(c.faults));
    // The data is put in place after Start, since Start creates the folder that stands for DH0.
    const auto [local, remote] = c.setUp(*this);
    state.verifyAfterTransfer = true;
    Run(c.job, local, remote);
    const Strings verify = VerifyRows();
    // Stops here if there is no verdict row, because the next line reads verify[1].
    ASSERT_EQ(verify.size() >= 2, true) << ::testing::PrintToString(rows.Rows());
    EXPECT_EQ(verify[1], Replace(c.verdict, local));
    EXPECT_EQ(state.checkReport.verify.end, c.same ? VerifyEnd::kSame : VerifyEnd::kDiffers);
    EXPECT_EQ(state.context.result, c.same ? Outcome::kComplete : Outcome::kFailed);
  }
};

// For sends: the simulator changes the byte at this offset in what it stores, so the local file is
// right and the copy on the Amiga is not.
sim::Faults StoredChanged(int64_t offset) {
  sim::Faults faults;
  faults.changeStoredByte = offset;
  return faults;
}
// For receives: the byte is changed on its way out, in one reading only. Pass 1 is the transfer
// itself and pass 2 the verify's reading. Were both changed alike, the comparison would find no
// difference.
sim::Faults ServedChanged(int64_t offset, uint32_t pass) {
  sim::Faults faults;
  faults.changeServedByte = offset;
  faults.changedPass = pass;
  return faults;
}

TEST_F(VerifyPassTest, ASecondReadingPassesACleanCopyAndCatchesOneChangedByte) {
  const std::string got = dir.File("got");
  const std::string sent = dir.File("sent");
  const std::string image = dir.File("write.adf");
  const std::string rom = dir.File("k.rom");
  const std::string read = dir.File("read.adf");
  // These helpers differ in which side gets the data: get and readDisk fill the Amiga's side, put
  // and writeDisk the local one. dumpRom writes nothing, as the simulator makes its own ROM image.
  auto get = [&](TransferChecksTest&) {
    WriteFile(dh0 + "/data", Pattern(5000, 21));
    return std::make_pair(got, std::string("DH0:data"));
  };
  auto put = [&](TransferChecksTest&) {
    WriteFile(sent, Pattern(5000, 22));
    return std::make_pair(sent, std::string("DH0:sent"));
  };
  auto writeDisk = [&](TransferChecksTest&) {
    WriteFile(image, DosFloppy(1, "Written"));
    return std::make_pair(image, std::string());
  };
  auto readDisk = [&](TransferChecksTest&) {
    WriteFile(floppy, DosFloppy(0, "Floppy"));
    return std::make_pair(read, std::string());
  };
  auto dumpRom = [&](TransferChecksTest&) { return std::make_pair(rom, std::string()); };
  // Offsets count from 0, so 4999 and 901119 are the last bytes of their files and show that the
  // comparison goes to the very end. A floppy verdict also names the place: one side of a track
  // holds 11 sectors of 512 bytes, 5632 in all, so byte 30000 lies in side number 5 counted from
  // 0, which is track 2, side 1. Byte 901119 lies in number 159: track 79, side 1.
  const std::vector<VerifyCase> cases = {
      {"get",
       FileReceiveJob,
       get,
       {},
       true,
       "VERIFY OK: the 5000 bytes read again from the Amiga match LOCAL"},
      {"get, first pass changed", FileReceiveJob, get, ServedChanged(1500, 1), false,
       "VERIFY FAILED: the bytes read again from the Amiga differ from LOCAL at byte 1500"},
      {"get, second pass changed", FileReceiveJob, get, ServedChanged(4999, 2), false,
       "VERIFY FAILED: the bytes read again from the Amiga differ from LOCAL at byte 4999"},
      {"put",
       FileSendJob,
       put,
       {},
       true,
       "VERIFY OK: the 5000 bytes read again from the Amiga match LOCAL"},
      {"put, stored changed", FileSendJob, put, StoredChanged(2000), false,
       "VERIFY FAILED: the bytes read again from the Amiga differ from LOCAL at byte 2000"},
      {"write-disk",
       DiskSendJob,
       writeDisk,
       {},
       true,
       "VERIFY OK: the 901120 bytes read again from the Amiga match LOCAL"},
      {"write-disk, stored changed", DiskSendJob, writeDisk, StoredChanged(30000), false,
       "VERIFY FAILED: the bytes read again from the Amiga differ from LOCAL at byte 30000 "
       "(track 2, side 1)"},
      {"read-disk",
       DiskReceiveJob,
       readDisk,
       {},
       true,
       "VERIFY OK: the 901120 bytes read again from the Amiga match LOCAL"},
      {"read-disk, second pass changed", DiskReceiveJob, readDisk, ServedChanged(901119, 2), false,
       "VERIFY FAILED: the bytes read again from the Amiga differ from LOCAL at byte 901119 "
       "(track 79, side 1)"},
      {"rom",
       RomDumpJob,
       dumpRom,
       {},
       true,
       "VERIFY OK: the 524288 bytes read again from the Amiga match LOCAL"},
      {"rom, first pass changed", RomDumpJob, dumpRom, ServedChanged(100, 1), false,
       "VERIFY FAILED: the bytes read again from the Amiga differ from LOCAL at byte 100"},
  };
  // All cases share one fixture, so each starts a simulator with its own faults and takes it down
  // again. The files stay in the folder: later cases run over what earlier ones left.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rows.Reset();
    RunCase(c);
    // The context would otherwise keep a pointer to the port destroyed on the next line.
    state.context.port = nullptr;
    pty.port.reset();  // the port closes before the simulator behind it stops
    pty.amiga.reset();
  }
}

TEST_F(TransferChecksTest, AReceiveThatFailsItsVerifyKeepsTheOldFileAndThePart) {
  // Byte 10 is changed in the second reading only. The received copy is in fact right, but the
  // verify cannot tell which reading was wrong and fails the job all the same.
  ASSERT_NO_FATAL_FAILURE(Start(ServedChanged(10, 2)));
  const auto data = Pattern(3000, 5);
  WriteFile(dh0 + "/data", data);
  const std::string target = dir.File("precious");
  WriteFile(target, {'o', 'l', 'd'});
  state.verifyAfterTransfer = true;
  Run(FileReceiveJob, target, "DH0:data");
  EXPECT_EQ(state.context.result, Outcome::kFailed);
  EXPECT_EQ(state.jobReport.outcome.end, Outcome::kFailed);
  EXPECT_EQ(ReadFile(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(ReadFile(target + ".part"), data);  // the first pass was the clean one
  EXPECT_EQ(state.jobReport.partFile, target + ".part");
  // The verdict names the target although the bytes are still in the .part file at that time; the
  // last row tells the user where they really are.
  EXPECT_EQ(rows.Rows(),
            (Strings{"Reception du fichier: DH0:data", "DONE: 3000 octets recu sur 3000",
                     "VERIFY: reading the same bytes from the Amiga again",
                     "VERIFY FAILED: the bytes read again from the Amiga differ from " + target +
                         " at byte 10",
                     "Every byte came but did not pass the check: they are in " + target +
                         ".part, not in " + target}));
  // The Amiga listens for commands again.
  EXPECT_TRUE(ProbeConnection(state.context));
}

TEST_F(TransferChecksTest, WithoutVerifyARomDumpAndAFloppyReadShowTheImageCheckOnly) {
  WriteFile(floppy, Pattern(901120, 8));  // no DOS disk: a game, say
  ASSERT_NO_FATAL_FAILURE(Start());
  Run(RomDumpJob, dir.File("k.rom"));
  const auto rom = sim::GeneratedRomImage();
  EXPECT_EQ(rows.Rows(),
            (Strings{"Reception de la ROM", "DONE: 524288 octets recu sur 524288",
                     "ROM: Kickstart 512 KiB, version 40.68, first longword 11144EF9, checksum "
                     "FFFFFFFF: good",
                     "CRC-32 " + media::Crc32Hex(rom) + "  SHA-1 " + media::Sha1Hex(rom)}));
  EXPECT_TRUE(state.checkReport.image.good);
  // No verify was asked for and no block was sent again, so there is no second reading. The image
  // check needs none: it works on the local file.
  EXPECT_EQ(state.checkReport.verify.end, VerifyEnd::kNotRun);

  Run(DiskReceiveJob, dir.File("game.adf"));
  EXPECT_EQ(state.context.result, Outcome::kComplete);
  // Rows 0 and 1 are the title and the DONE row, so the image check begins at row 2. Nothing here
  // empties the list between the jobs; the new job's rows replace the old ones.
  EXPECT_EQ(rows.Text(2), "ADF: not a DOS disk");
  EXPECT_FALSE(state.checkReport.image.good);
  // Neither good nor damaged is a third answer: without a DOS disk there are no checksums to judge
  // by, and the job still counts as complete.
  EXPECT_FALSE(state.checkReport.image.damaged);
  EXPECT_EQ(ReadFile(dir.File("game.adf")), Pattern(901120, 8));

  // A file transfer has no image to check.
  WriteFile(dh0 + "/f", Pattern(100));
  Run(FileReceiveJob, dir.File("f"), "DH0:f");
  EXPECT_EQ(rows.Count(), 2);
  // The reports of the two earlier jobs in this same state must not show through: the flag is
  // false again after a job that has no image.
  EXPECT_FALSE(state.checkReport.imageChecked);
}

TEST_F(TransferChecksTest, AFloppyReadWithAChangedRootBlockFailsItsCheckButIsKept) {
  // The root block is number 880, and 880 times 512 is 450560. Byte 100 after that is inside the
  // block, so its checksum no longer fits while the boot block stays good.
  WriteFile(floppy, DosFloppy(1, "Work"));
  // The root block is at byte 450560: changed in the one pass there is.
  ASSERT_NO_FATAL_FAILURE(Start(ServedChanged(450560 + 100, 1)));
  Run(DiskReceiveJob, dir.File("read.adf"));
  // A failed image check only reports. It neither changes the result nor holds back the file,
  // whereas a failed verify does both.
  EXPECT_EQ(state.context.result, Outcome::kComplete);
  EXPECT_EQ(rows.Text(2),
            "ADF check FAILED: DOS\\1 disk, FFS; boot block checksum good (bootable); root block "
            "at 880: checksum does not match");
  EXPECT_TRUE(state.checkReport.image.damaged);
  EXPECT_TRUE(fs::exists(dir.File("read.adf")));
}

struct LengthCase {
  const char* name;
  size_t amigaBytes;
  size_t localBytes;
  std::string verdict;
};

// Calls VerifyPass directly, since a transfer would leave both files equally long.
TEST_F(TransferChecksTest, FilesOfDifferentLengthsDifferWhereTheShorterEnds) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::vector<LengthCase> cases = {
      {"the Amiga's is longer", 3010, 3000,
       "VERIFY FAILED: the Amiga has 3010 bytes, LOCAL has 3000; they differ from byte 3000 on"},
      {"the local one is longer", 3000, 3010,
       "VERIFY FAILED: the Amiga has 3000 bytes, LOCAL has 3010; they differ from byte 3000 on"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are cut from one pattern and agree as far as the shorter one goes. The first
    // difference is therefore its length, 3000, whichever side is longer.
    const auto data = Pattern(std::max(c.amigaBytes, c.localBytes), 31);
    WriteFile(dh0 + "/x", {data.begin(), data.begin() + static_cast<long>(c.amigaBytes)});
    const std::string local = dir.File("x");
    WriteFile(local, {data.begin(), data.begin() + static_cast<long>(c.localBytes)});
    rows.Reset();
    // Stands for the rows a job has already shown: the verify must add its own below and leave
    // this one alone.
    rows.Insert(0, "title");
    state.context.localName = local.c_str();
    state.context.remoteName = "DH0:x";
    const VerifyOutcome outcome = VerifyPass(TransferJob::kFileSend, state.context, local);
    EXPECT_EQ(outcome.end, VerifyEnd::kDiffers);
    EXPECT_EQ(outcome.firstDifference, 3000u);
    EXPECT_EQ(rows.Rows(), (Strings{"title", "VERIFY: reading the same bytes from the Amiga again",
                                    Replace(c.verdict, local)}));
  }
}

TEST_F(TransferChecksTest, ASecondReadingThatIsRefusedDoesNotPass) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string local = dir.File("x");
  WriteFile(local, Pattern(10));
  rows.Insert(0, "title");
  state.context.localName = local.c_str();
  // No such file was created, so the simulator has nothing to send. The outcome is kIncomplete and
  // not kDiffers, because no bytes were compared, yet the user still reads a failure.
  state.context.remoteName = "DH0:gone";
  const VerifyOutcome outcome = VerifyPass(TransferJob::kFileReceive, state.context, local);
  EXPECT_EQ(outcome.end, VerifyEnd::kIncomplete);
  EXPECT_EQ(LastRow(), "VERIFY FAILED: the second reading did not complete");
}

TEST_F(TransferChecksTest, AnOverLongImageIsVerifiedOverWhatWentOntoTheFloppy) {
  ASSERT_NO_FATAL_FAILURE(Start());
  auto image = DosFloppy(1, "Long");
  // Copied before the resize, so it keeps the 901120 bytes that fit on a floppy. The 1024 bytes of
  // 0x55 added next must neither reach the disk nor count as a difference.
  const auto floppyPart = image;
  image.resize(901120 + 1024, 0x55);
  WriteFile(dir.File("long.adf"), image);
  state.verifyAfterTransfer = true;
  Run(DiskSendJob, dir.File("long.adf"));
  EXPECT_EQ(state.context.result, Outcome::kComplete);
  EXPECT_EQ(state.checkReport.verify.end, VerifyEnd::kSame);
  EXPECT_EQ(ReadFile(floppy), floppyPart);
  EXPECT_EQ(LastRow(),
            "VERIFY OK: the 901120 bytes read again from the Amiga match " + dir.File("long.adf"));
}

TEST_F(TransferChecksTest, ACancelledSecondReadingSendsNothingAndDoesNotPass) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string local = dir.File("k.rom");
  // The local file is exactly what the simulator would send, so a reading that took place would
  // end as kSame; only the cancel explains another outcome.
  WriteFile(local, sim::GeneratedRomImage());
  rows.Insert(0, "title");
  state.context.localName = local.c_str();
  // Raised before the call, so the request is already there when the first command would go out.
  state.context.cancelRequested = 1;
  const VerifyOutcome outcome = VerifyPass(TransferJob::kRomDump, state.context, local);
  EXPECT_EQ(outcome.end, VerifyEnd::kCancelled);
  EXPECT_EQ(rows.Rows(), (Strings{"title", "VERIFY: reading the same bytes from the Amiga again",
                                  "VERIFY CANCELLED"}));
  // No "RROM" went out: the Amiga sends no ROM bytes and answers the probe.
  state.context.cancelRequested = 0;
  EXPECT_TRUE(ProbeConnection(state.context));
}

TEST(ShowImageCheck, PutsTheRowsOfTheImageIntoAnEmptiedList) {
  testing::TempDir dir;
  const auto adf = DosFloppy(1, "Empty");
  WriteFile(dir.File("a.adf"), adf);
  StatusRows rows;
  // An old row that must be gone afterwards: the check replaces the list and does not add to it.
  rows.Insert(0, "an old listing");
  const media::ImageReport report = ShowImageCheck(&rows, dir.File("a.adf"));
  EXPECT_TRUE(report.good);
  EXPECT_EQ(rows.Rows(),
            (Strings{"ADF: DOS\\1 disk, FFS; boot block checksum good (bootable); root block at "
                     "880 good; volume \"Empty\"",
                     "CRC-32 " + media::Crc32Hex(adf) + "  SHA-1 " + media::Sha1Hex(adf)}));
  ShowImageCheck(&rows, dir.File("missing.adf"));
  ASSERT_EQ(rows.Count(), 1);
  // rfind with position 0 tests for a beginning only. What follows the path is left open and is
  // printed if the test fails.
  EXPECT_EQ(rows.Text(0).rfind("cannot read " + dir.File("missing.adf"), 0), 0u) << rows.Text(0);
}

}  // namespace
}  // namespace mivo

namespace mivo {
namespace {

// Without "Verify after transfer" (and without --no-verify) a transfer that
// needed blocks sent again is read back by itself: that is the line whose
// damage the byte sum can miss. A clean transfer costs nothing more.
struct ResendCase {
  // Also the name of the generated test, so it may hold letters, digits and underscores only.
  const char* name;
  bool sends;
  sim::Faults faults;
  bool neverVerify;
  VerifyEnd verified;
  Outcome result;
};

// Offsets count from 0, so -1 is the value for no changed byte, and 0 in the first two arguments
// asks for no resend. changedPass keeps its default here, unlike in ServedChanged.
sim::Faults Faults(uint32_t badChecksumOnce, uint32_t nonoAfterData, int64_t storedChanged,
                   int64_t servedChanged) {
  sim::Faults faults;
  faults.badChecksumOnce = badChecksumOnce;
  faults.nonoAfterData = nonoAfterData;
  faults.changeStoredByte = storedChanged;
  faults.changeServedByte = servedChanged;
  return faults;
}

class ResentBlocks : public TransferChecksTest, public ::testing::WithParamInterface<ResendCase> {};

TEST_P(ResentBlocks, AreReadBackByThemselves) {
  const ResendCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(c.faults));
  const auto data = Pattern(3000, 6);
  const std::string local = dir.File("local");
  // verifyAfterTransfer is left alone, so a second reading can only come from the job's own
  // decision.
  state.neverVerify = c.neverVerify;
  if (c.sends) {
    WriteFile(local, data);
    Run(FileSendJob, local, "DH0:data");
  } else {
    WriteFile(dh0 + "/data", data);
    Run(FileReceiveJob, local, "DH0:data");
  }
  EXPECT_EQ(state.checkReport.verify.end, c.verified) << ::testing::PrintToString(rows.Rows());
  EXPECT_EQ(state.context.result, c.result);
  const Strings all = rows.Rows();
  const bool said = std::find(all.begin(), all.end(),
                              "1 block(s) had to be sent again: the copy is read back to make "
                              "sure it is good") != all.end();
  // The notice and the verify rows must both appear exactly when a second reading ran. A reading
  // without its explanation fails here, and so does an announcement with nothing after it.
  EXPECT_EQ(said, c.verified != VerifyEnd::kNotRun) << ::testing::PrintToString(all);
  EXPECT_EQ(VerifyRows().empty(), c.verified == VerifyEnd::kNotRun);
}

// The cases differ in few values, so each shows one cause. NeverWhenTheUserSaysSo has the faults
// of the first case and only neverVerify set, which turns kDiffers into kNotRun.
// NotAfterACleanTransfer changes byte 10 without a resend and ends as complete: the resend starts
// the second reading, not the damage.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResentBlocks,
    ::testing::Values(ResendCase{"ReceiveWithDamageTheSumMissed", false, Faults(2, 0, -1, 10),
                                 false, VerifyEnd::kDiffers, Outcome::kFailed},
                      ResendCase{"SendWithDamageTheSumMissed", true, Faults(0, 2, 10, -1), false,
                                 VerifyEnd::kDiffers, Outcome::kFailed},
                      ResendCase{"ReceiveThatCameGoodInTheEnd", false, Faults(2, 0, -1, -1), false,
                                 VerifyEnd::kSame, Outcome::kComplete},
                      ResendCase{"NeverWhenTheUserSaysSo", false, Faults(2, 0, -1, 10), true,
                                 VerifyEnd::kNotRun, Outcome::kComplete},
                      ResendCase{"NotAfterACleanTransfer", false, Faults(0, 0, -1, 10), false,
                                 VerifyEnd::kNotRun, Outcome::kComplete}),
    [](const ::testing::TestParamInfo<ResendCase>& param) { return param.param.name; });

}  // namespace
}  // namespace mivo
