// The five jobs' own parts: the exchange each starts, the values it sets, the
// local file it opens, and the part file that keeps the user's file safe.
#include "link/transfer_jobs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "link/block_texts.h"
#include "tests/link/transfer_fixture.h"

namespace mivo::testing {
namespace {

using Strings = std::vector<std::string>;

// Each test lays out the target file, arms a scripted Amiga on the in-memory line and then calls
// Run, which returns once the job has ended; the peer must be armed first because nothing can be
// set up while the job is running. The outcome is then read from four places: the context, the
// bytes written to the line, the status rows and the files left in the folder. Context, line and
// rows are shared by the jobs of one test, so a second job starts with what the first one left,
// and a test clears the written bytes before it looks for the next word.
class TransferJobTest : public TransferTest {
 protected:
  // 4096 and 16 replace the 1024 and 4 that the rig sets, so a later check for 1024 and 4 passes
  // only if the job itself put those values there.
  TransferJobTest() {
    // Whatever the Properties left: the jobs set their own.
    context.blockLength = 4096;
    context.maxErrors = 16;
    // The context keeps a bare pointer into this string, so target must not be reassigned once
    // localName is set; a new value could move the characters and leave the pointer dangling.
    target = dir.File("target.bin");
    context.localName = target.c_str();
  }
  void Run(TransferJob job) { RunTransferJob(job, context, report); }
  bool Exists(const std::string& path) { return std::filesystem::exists(path); }

  std::string target;
  JobReport report;
};

// Only the file jobs put names in their titles: a send shows the local name and then the remote
// one, a receive just the remote one. The ROM and disk titles stay the same although both names
// are set here.
TEST(JobTitle, NamesEachTransfer) {
  TransferContext c;
  c.localName = "/home/me/file.txt";
  c.remoteName = "DH0:Work/file.txt";
  EXPECT_EQ(JobTitle(TransferJob::kRomDump, c), "Reception de la ROM");
  EXPECT_EQ(JobTitle(TransferJob::kDiskReceive, c), "Reception d'une disquette en DF0:");
  EXPECT_EQ(JobTitle(TransferJob::kDiskSend, c),
            "Envoie d'un ADF Creation de la disquette en DF0:");
  EXPECT_EQ(JobTitle(TransferJob::kFileSend, c),
            "Envoie du fichier: /home/me/file.txt dans DH0:Work/file.txt");
  EXPECT_EQ(JobTitle(TransferJob::kFileReceive, c), "Reception du fichier: DH0:Work/file.txt");
}

// The old file is longer than the ROM on purpose: 600000 - 524288 = 75712 bytes of it would remain
// at the end if the job wrote over it without cutting it, and the comparison of the whole file
// would fail.
TEST_F(TransferJobTest, RomDumpWritesExactlyTheRomOverAnOlderLargerFile) {
  WriteFile(target, Pattern(600000, 1));
  const auto rom = Pattern(kRomBytes, 2);
  AmigaSender amiga(line, rom);
  amiga.StartOnWord("RROM");
  Run(TransferJob::kRomDump);
  EXPECT_EQ(context.result, Outcome::kComplete);
  EXPECT_EQ(Text(Slice4(line.written())), "RROM");
  EXPECT_EQ(context.blockLength, 1024u);
  EXPECT_EQ(context.maxErrors, 4u);
  EXPECT_EQ(context.totalBytes, kRomBytes);
  EXPECT_EQ(context.diskMode, 0);
  EXPECT_EQ(ReadFile(target), rom);
  EXPECT_FALSE(Exists(target + ".part"));
  EXPECT_EQ(rows.Rows(), (Strings{"title", "DONE: 524288 octets recu sur 524288"}));
  EXPECT_EQ(report.outcome.end, Outcome::kComplete);
  // After a complete receive the target holds the bytes and no part file remains, so the report
  // has none to name.
  EXPECT_TRUE(report.partFile.empty());
}

// The floppy's 901120 bytes are 80 cylinders of 2 sides, 11 sectors and 512 bytes. Unlike the ROM
// dump, which leaves diskMode at 0, the disk jobs set it to 1.
TEST_F(TransferJobTest, DiskReceiveTakesAWholeFloppy) {
  const auto adf = Pattern(kAdfBytes, 3);
  AmigaSender amiga(line, adf);
  amiga.StartOnWord("RDIS");
  Run(TransferJob::kDiskReceive);
  EXPECT_EQ(context.result, Outcome::kComplete);
  EXPECT_EQ(Text(Slice4(line.written())), "RDIS");
  EXPECT_EQ(context.totalBytes, kAdfBytes);
  EXPECT_EQ(context.diskMode, 1);
  EXPECT_EQ(ReadFile(target), adf);
}

// Here the target is the source: the job reads the image from it, and the receiver's accepted
// bytes show what would reach the floppy.
TEST_F(TransferJobTest, DiskSendWritesTheFloppyFromTheImage) {
  const auto adf = Pattern(kAdfBytes, 4);
  WriteFile(target, adf);
  AmigaReceiver amiga(line);
  amiga.ExpectWord();
  Run(TransferJob::kDiskSend);
  EXPECT_EQ(context.result, Outcome::kComplete);
  EXPECT_EQ(amiga.accepted(), adf);
  EXPECT_EQ(Text(Slice4(line.written())), "SDIS");
  EXPECT_EQ(context.diskMode, 1);
  // Row 0 is the title and row 1 the result line, so the note about the finished disk is the third
  // row.
  EXPECT_EQ(rows.Text(2), "Disquette cree ! Retirer la du lecteur");
}

TEST_F(TransferJobTest, FileJobsExchangeNameAndSize) {
  const auto data = Pattern(3000, 5);
  WriteFile(target, data);
  context.remoteName = "RAM:data";
  {
    // The inner block ends this receiver before the sender is built below, so the two peers are
    // never on the one line together.
    AmigaReceiver amiga(line);
    amiga.ExpectHandshake();
    Run(TransferJob::kFileSend);
    EXPECT_EQ(context.result, Outcome::kComplete);
    EXPECT_EQ(Text(Slice4(line.written())), "SFIL");
    EXPECT_EQ(amiga.accepted(), data);
    EXPECT_EQ(amiga.announcedSize(), 3000u);
  }
  // Without this the first four bytes would still be the send's SFIL, and the check for RFIL could
  // not see the second exchange.
  line.ClearWritten();
  // 1500 bytes make one full block of 1024 and a rest of 476, so the stored size has to follow the
  // announced one and not a multiple of the block. The target still holds 3000 bytes, so leftovers
  // of the longer file would show as well.
  const auto back = Pattern(1500, 6);
  AmigaSender amiga(line, back);
  amiga.StartAfterName();
  Run(TransferJob::kFileReceive);
  EXPECT_EQ(context.result, Outcome::kComplete);
  EXPECT_EQ(Text(Slice4(line.written())), "RFIL");
  EXPECT_EQ(ReadFile(target), back);
  EXPECT_EQ(context.blockLength, 1024u);
  EXPECT_EQ(context.maxErrors, 4u);
}

TEST_F(TransferJobTest, AFailedReceiveLeavesTheOldFileAndKeepsThePartNamed) {
  const auto old = Bytes("precious old contents");
  WriteFile(target, old);
  const auto rom = Pattern(kRomBytes, 7);
  AmigaSender amiga(line, rom);
  // The second argument is ignored, so block 3 is bad on every attempt and the job runs out of its
  // allowed errors. Blocks count from 1: blocks 1 and 2 arrive well, which gives the 2 * 1024 =
  // 2048 bytes expected in the part file.
  amiga.SetPlan([](uint32_t block, uint32_t) { return SendAttempt{.wrongSum = block == 3}; });
  amiga.StartOnWord("RROM");
  Run(TransferJob::kRomDump);
  EXPECT_EQ(context.result, Outcome::kFailed);
  // The received bytes go to the part file first, so a failure at any block leaves the user's old
  // file untouched.
  EXPECT_EQ(ReadFile(target), old);
  EXPECT_EQ(ReadFile(target + ".part"), std::vector<uint8_t>(rom.begin(), rom.begin() + 2048));
  EXPECT_EQ(report.partFile, target + ".part");
  EXPECT_EQ(rows.Rows().back(), "The bytes received so far are in " + target + ".part");
  EXPECT_EQ(rows.Text(1), "FAILED: too many bad blocks; 2048 of 524288 bytes received");
}

// Whatever is at "FILE.part" (the bytes of a receive that failed before, a
// link, a pipe) may be the only copy of something: the receive passes it by
// for a free name beside it, says so, and leaves it as it was.
TEST_F(TransferJobTest, WhatIsAtThePartNameIsLeftAloneAndAFreeNameTaken) {
  const auto old = Bytes("old");
  const auto earlier = Bytes("half of an earlier receive");
  WriteFile(target, old);
  WriteFile(target + ".part", earlier);
  // The link points to a file that does not exist. A test for a free name that follows links would
  // take .2.part as free and create "elsewhere" through it; the link itself has to count as taken,
  // which makes .3.part the first free name.
  std::filesystem::create_symlink(dir.File("elsewhere"), target + ".2.part");
  const auto rom = Pattern(kRomBytes, 9);
  {
    AmigaSender amiga(line, rom);
    amiga.SetPlan([](uint32_t block, uint32_t) { return SendAttempt{.wrongSum = block == 3}; });
    amiga.StartOnWord("RROM");
    Run(TransferJob::kRomDump);
  }
  EXPECT_EQ(context.result, Outcome::kFailed);
  EXPECT_EQ(ReadFile(target), old);
  EXPECT_EQ(ReadFile(target + ".part"), earlier);
  EXPECT_EQ(ReadFile(target + ".3.part"), std::vector<uint8_t>(rom.begin(), rom.begin() + 2048));
  EXPECT_EQ(report.partFile, target + ".3.part");
  const Strings shown = rows.Rows();
  // The next check indexes from the end, so the test has to stop here if there are fewer than two
  // rows.
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[shown.size() - 2], target +
                                         ".part was there already and is left alone; the "
                                         "bytes came in through " +
                                         target + ".3.part");
  EXPECT_EQ(shown.back(), "The bytes received so far are in " + target + ".3.part");

  // The second run finds .part, .2.part and .3.part all taken and must still succeed without
  // touching any of them.
  line.ClearWritten();
  AmigaSender amiga(line, rom);
  amiga.StartOnWord("RROM");
  Run(TransferJob::kRomDump);
  EXPECT_EQ(context.result, Outcome::kComplete);
  EXPECT_EQ(ReadFile(target), rom);
  EXPECT_EQ(ReadFile(target + ".part"), earlier);
  EXPECT_EQ(ReadFile(target + ".3.part").size(), 2048u);  // the failed one's, kept too
  // A complete receive leaves no part file of its own behind, so the next number in the series
  // must not exist afterwards.
  EXPECT_FALSE(std::filesystem::exists(target + ".4.part"));
  EXPECT_TRUE(std::filesystem::is_symlink(target + ".2.part"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("elsewhere")));
}

TEST_F(TransferJobTest, ACancelledReceiveLeavesTheOldFileToo) {
  const auto old = Bytes("old");
  WriteFile(target, old);
  AmigaSender amiga(line, Pattern(kAdfBytes, 8));
  // Setting the flag from the peer's plan puts the cancel at a known block. Block 4 itself is sent
  // without a fault but is not kept, so the part file holds blocks 1 to 3, 3 * 1024 = 3072 bytes.
  amiga.SetPlan([this](uint32_t block, uint32_t) {
    if (block == 4) context.cancelRequested = 1;
    return SendAttempt{};
  });
  amiga.StartOnWord("RDIS");
  Run(TransferJob::kDiskReceive);
  EXPECT_EQ(context.result, Outcome::kCancelled);
  EXPECT_EQ(report.outcome.end, Outcome::kCancelled);
  EXPECT_EQ(ReadFile(target), old);
  EXPECT_EQ(ReadFile(target + ".part").size(), 3072u);
  EXPECT_EQ(rows.Rows(),
            (Strings{"title", "CANCEL: 3072 octets recu sur 901120", "3072 octets recu sur 901120",
                     "The bytes received so far are in " + target + ".part"}));
}

// No peer is built, so no byte arrives. An empty part file would be of no use to anyone, so it
// must be gone and the report must not name it.
TEST_F(TransferJobTest, AReceiveThatGotNothingLeavesNoPartFile) {
  Run(TransferJob::kRomDump);  // the Amiga never answers "RROM"
  EXPECT_EQ(context.result, Outcome::kFailed);
  EXPECT_FALSE(Exists(target));
  EXPECT_FALSE(Exists(target + ".part"));
  EXPECT_TRUE(report.partFile.empty());
  EXPECT_EQ(Text(line.written()), "RROMTITI");
}

TEST_F(TransferJobTest, ALocalFileThatCannotBeOpenedStopsTheJobBeforeItsWord) {
  // Pipes without a writer or a reader: opening one must neither wait nor pass.
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::filesystem::create_symlink(fifo, dir.File("to-fifo"));
  // Each path is held as a string in the table because the context takes only a pointer to its
  // characters; the table outlives every run in the loop.
  const struct {
    const char* name;
    TransferJob job;
    std::string path;
  } cases[] = {
      {"rom into a missing folder", TransferJob::kRomDump, dir.File("no/such/x.rom")},
      {"disk into a folder", TransferJob::kDiskReceive, dir.path()},
      {"file into a missing folder", TransferJob::kFileReceive, dir.File("no/x")},
      {"disk from a missing image", TransferJob::kDiskSend, dir.File("missing.adf")},
      {"file that has vanished", TransferJob::kFileSend, dir.File("vanished")},
      {"rom into a FIFO", TransferJob::kRomDump, fifo},
      {"file into a link to a FIFO", TransferJob::kFileReceive, dir.File("to-fifo")},
      {"disk from a FIFO", TransferJob::kDiskSend, fifo},
      {"file from a link to a FIFO", TransferJob::kFileSend, dir.File("to-fifo")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The line and the result are reset for each case, so neither can pass on what the case before
    // it left. The rows are not reset: they must still hold just the title, which shows that no
    // case has added one.
    line.ClearWritten();
    context.localName = c.path.c_str();
    context.remoteName = "RAM:x";
    context.result = Outcome::kNotRun;
    Run(c.job);
    EXPECT_EQ(context.result, Outcome::kLocalFile);
    EXPECT_TRUE(line.written().empty());  // the Amiga is not set going for nothing
    EXPECT_EQ(rows.Rows(), Strings{"title"});
    EXPECT_NE(report.fileError.find(c.path), std::string::npos) << report.fileError;
  }
}

// The target is an ordinary file when the job starts and a pipe when the bytes are all in. The job
// has to look again before it replaces the target; it then fails with all 524288 bytes kept in the
// part file.
TEST_F(TransferJobTest, ATargetThatBecameAPipeMeanwhileIsNotReplaced) {
  WriteFile(target, Bytes("old"));
  AmigaSender amiga(line, Pattern(kRomBytes, 10));
  amiga.SetPlan([this](uint32_t block, uint32_t) {
    if (block == 2) {
      // The old file has to go first, since mkfifo fails on a path that exists.
      std::filesystem::remove(target);
      ::mkfifo(target.c_str(), 0644);
    }
    return SendAttempt{};
  });
  amiga.StartOnWord("RROM");
  Run(TransferJob::kRomDump);
  EXPECT_EQ(context.result, Outcome::kFailed);
  EXPECT_TRUE(std::filesystem::is_fifo(target));
  EXPECT_EQ(ReadFile(target + ".part"), Pattern(kRomBytes, 10));
  EXPECT_EQ(report.partFile, target + ".part");
  EXPECT_EQ(rows.Text(1), "FAILED: cannot write the local file; 524288 of 524288 bytes received");
}

TEST_F(TransferJobTest, AReadOnlyTargetIsNotReplaced) {
  // The mode bits do not stop root from writing, so the refusal cannot be provoked under that
  // user.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  // The folder stays writable, so renaming a part file over the target would succeed in spite of
  // its mode 0444. The job has to test the target's own permission, and does so before it needs a
  // peer, which is why none is built.
  WriteFile(target, Bytes("keep"));
  ::chmod(target.c_str(), 0444);
  Run(TransferJob::kRomDump);
  EXPECT_EQ(context.result, Outcome::kLocalFile);
  EXPECT_EQ(ReadFile(target), Bytes("keep"));
}

// A rename onto the link's own path would put a plain file in its place and leave real.rom old.
// The link must survive and the file behind it take the new bytes.
TEST_F(TransferJobTest, AReceiveThroughALinkWritesWhereItPoints) {
  const std::string real = dir.File("real.rom");
  WriteFile(real, Bytes("old"));
  std::filesystem::create_symlink(real, target);
  AmigaSender amiga(line, Pattern(kRomBytes, 9));
  amiga.StartOnWord("RROM");
  Run(TransferJob::kRomDump);
  EXPECT_EQ(context.result, Outcome::kComplete);
  EXPECT_TRUE(std::filesystem::is_symlink(target));
  EXPECT_EQ(ReadFile(real), Pattern(kRomBytes, 9));
}

// The image opens well, so the result is kFailed with a row that gives the reason, not kLocalFile
// with only the title as for a file that cannot be opened. It is 901120 - 900000 = 1120 bytes
// short, and the empty line shows that the size is tested before the word goes out.
TEST_F(TransferJobTest, AnAdfImageShorterThanAFloppyIsRefusedBeforeSdis) {
  WriteFile(target, Pattern(900000));
  AmigaReceiver amiga(line);
  Run(TransferJob::kDiskSend);
  EXPECT_EQ(context.result, Outcome::kFailed);
  EXPECT_TRUE(line.written().empty());
  EXPECT_EQ(rows.Rows(),
            (Strings{"title", "FAILED: the ADF image has 900000 bytes; a floppy needs 901120"}));
}

}  // namespace
}  // namespace mivo::testing
