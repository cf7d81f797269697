// Blocks to the Amiga: block sizes and checksums on the line, retries, the
// track row, unexpected answers, cancel, the stall and a file that ends early.
#include "link/block_sender.h"

#include <gtest/gtest.h>

#include "link/block_texts.h"
#include "tests/link/transfer_fixture.h"

namespace mivo::testing {
namespace {

using Strings = std::vector<std::string>;

// Each test scripts an Amiga through a plan that picks the replies for a block and attempt, both
// counted from 1, runs the real SendBlocks against it, then compares what went over the line, what
// the Amiga accepted, the rows on screen and the reported outcome.
class SendBlocksTest : public TransferTest {
 protected:
  // Writes `data` to a local file, puts a fresh receiver on the line and runs the send to its end.
  // `total` is the size announced to the sender; the default 0xFFFFFFFF stands for the real size
  // of `data`, and another value makes the announced size and the file disagree. An empty plan
  // leaves the receiver to its own default replies.
  Outcome Send(const std::vector<uint8_t>& data, AmigaReceiver::Plan plan = {},
               uint32_t total = 0xFFFFFFFF) {
    ReadFrom("out.bin", data);
    context.totalBytes = total == 0xFFFFFFFF ? static_cast<uint32_t>(data.size()) : total;
    amiga = std::make_unique<AmigaReceiver>(line);
    amiga->SetPlan(std::move(plan));
    return SendBlocks(context, &outcome);
  }

  // What the line carries for `blocks` sent once each: bytes, then checksum.
  static std::vector<uint8_t> Wire(const std::vector<std::vector<uint8_t>>& blocks) {
    std::vector<uint8_t> wire;
    for (const auto& block : blocks) {
      wire.insert(wire.end(), block.begin(), block.end());
      // The checksum is the byte sum of this block alone, sent as four big-endian bytes, so a full
      // block takes 1024 + 4 = 1028 bytes on the line.
      const auto sum = BigEndianBytes(ByteSum(block.data(), block.size()));
      wire.insert(wire.end(), sum.begin(), sum.end());
    }
    return wire;
  }
  // Copies `n` bytes starting at `from`. The range must lie inside `data`, as nothing is clamped
  // here; callers shorten the last block themselves.
  static std::vector<uint8_t> Slice(const std::vector<uint8_t>& data, size_t from, size_t n) {
    return {data.begin() + static_cast<long>(from), data.begin() + static_cast<long>(from + n)};
  }

  // Replaced by each Send, so its attempts and sums cover one send only. It stays null in tests
  // that call SendBlocks directly.
  std::unique_ptr<AmigaReceiver> amiga;
  TransferOutcome outcome;
};

TEST_F(SendBlocksTest, TheLastBlockCarriesOnlyWhatIsLeftAndItsOwnChecksum) {
  const auto data = Pattern(2500);
  EXPECT_EQ(Send(data), Outcome::kComplete);
  // 2500 bytes split as 1024 + 1024 + 452. The last block is not padded, so its checksum covers
  // 452 bytes.
  EXPECT_EQ(line.written(),
            Wire({Slice(data, 0, 1024), Slice(data, 1024, 1024), Slice(data, 2048, 452)}));
  EXPECT_EQ(amiga->accepted(), data);
  EXPECT_EQ(rows.Rows(), (Strings{"title", "2500 octets envoyees sur 2500"}));
  // Row 1 is rewritten in place after each accepted block. The closing text differs from the last
  // progress text only in "envoyees", so both appear in the history.
  EXPECT_EQ(RowHistory(1),
            (Strings{"1024 octets envoyes sur 2500", "2048 octets envoyes sur 2500",
                     "2500 octets envoyes sur 2500", "2500 octets envoyees sur 2500"}));
  EXPECT_EQ(outcome.end, Outcome::kComplete);
  EXPECT_EQ(outcome.bytes, 2500u);
}

TEST_F(SendBlocksTest, ARefusedBlockGoesAgainUnchangedWithTheSameChecksum) {
  const struct {
    const char* name;
    ReceiveReply refusal;
    // Block numbers from 1, in the order written: {1, 2, 2, 3} means that block 2 went out twice
    // and its neighbours once.
    std::vector<size_t> blockOfEachAttempt;  // which block each write of data was
  } cases[] = {
      {"after its bytes", {.afterData = "NONO"}, {1, 2, 2, 3}},
      {"after its checksum", {.afterSum = "NONO"}, {1, 2, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both records outlive a pass of the loop, so they are emptied here; otherwise the second case
    // would be compared with the rows of the first as well.
    history.clear();
    line.ClearWritten();
    const auto data = Pattern(2500, 2);
    EXPECT_EQ(Send(data,
                   [&](uint32_t block, uint32_t attempt) {
                     // Only the first attempt at block 2 is refused. The default reply accepts, so
                     // the second attempt goes through.
                     return block == 2 && attempt == 1 ? c.refusal : ReceiveReply{};
                   }),
              Outcome::kComplete);
    ASSERT_EQ(amiga->attemptsSeen().size(), c.blockOfEachAttempt.size());
    for (size_t i = 0; i < c.blockOfEachAttempt.size(); ++i) {
      // Block 3 starts at (3 - 1) * 1024 = 2048, where min(1024, 2500 - 2048) leaves 452 bytes and
      // keeps Slice within the data.
      const size_t from = (c.blockOfEachAttempt[i] - 1) * 1024;
      EXPECT_EQ(amiga->attemptsSeen()[i], Slice(data, from, std::min<size_t>(1024, 2500 - from)));
    }
    if (std::string(c.name) == "after its checksum") {
      // A refusal after the checksum means that block 2 had already sent one, which makes four
      // sums for three blocks; entries 1 and 2 are the two for block 2.
      ASSERT_EQ(amiga->sums().size(), 4u);
      EXPECT_EQ(amiga->sums()[1], amiga->sums()[2]);
    }
    EXPECT_EQ(amiga->accepted(), data);
    // No progress row for the refused attempt.
    EXPECT_EQ(RowHistory(1),
              (Strings{"1024 octets envoyes sur 2500", "2048 octets envoyes sur 2500",
                       "2500 octets envoyes sur 2500", "2500 octets envoyees sur 2500"}));
  }
}

TEST_F(SendBlocksTest, AnAdfImageShowsItsTracksFrom0To80ThenTheDiskIsMade) {
  // 901,120 bytes are 880 blocks of 1,024, or 80 steps of 11 blocks, which is why the track row
  // runs from 0 to 80 and takes 81 values.
  const auto image = Pattern(901120, 3);
  context.diskMode = 1;
  EXPECT_EQ(Send(image), Outcome::kComplete);
  EXPECT_EQ(amiga->attemptsSeen().size(), 880u);
  EXPECT_EQ(amiga->accepted(), image);
  Strings tracks;
  for (int t = 0; t <= 80; ++t) tracks.push_back(std::to_string(t) + " track sur 80 restants.");
  tracks.push_back("Disquette cree ! Retirer la du lecteur");
  EXPECT_EQ(RowHistory(2), tracks);
  // The row turns 1 once 11 blocks (11,264 bytes) are accepted.
  size_t firstOne = 0;
  // Each history entry is a snapshot of all rows. Early ones may not have a track row yet, so the
  // size is tested before index 2 is read.
  while (firstOne < history.size() &&
         (history[firstOne].size() < 3 || history[firstOne][2] != "1 track sur 80 restants.")) {
    ++firstOne;
  }
  ASSERT_LT(firstOne, history.size());
  // The snapshot that first shows track 1 must already show 11 * 1024 = 11264 bytes, so the byte
  // row may not lag behind the track row.
  EXPECT_EQ(history[firstOne][1], "11264 octets envoyes sur 901120");
  EXPECT_EQ(rows.Rows(), (Strings{"title", "901120 octets envoyees sur 901120",
                                  "Disquette cree ! Retirer la du lecteur"}));
}

TEST_F(SendBlocksTest, ALongerImageSendsOnlyTheBytesOfAFloppy) {
  const auto image = Pattern(901120 + 1000, 4);
  context.diskMode = 1;
  // The announced total is 901,120 although the file holds 1,000 bytes more. The send has to stop
  // at the total and not at the end of the file.
  EXPECT_EQ(Send(image, {}, 901120), Outcome::kComplete);
  EXPECT_EQ(amiga->accepted(), Slice(image, 0, 901120));
}

TEST_F(SendBlocksTest, AnUnexpectedAnswerAbortsKeepingTheProgressRowAndSaysWhy) {
  const struct {
    const char* name;
    ReceiveReply reply;
    // Bytes written before "ABRT": block 1 with its checksum (1028), then block 2 with or without
    // its own, giving 2052 or 2056. It also serves as the offset at which the abort word is looked
    // for.
    size_t wireBeforeAbort;
  } cases[] = {
      {"to the bytes", {.afterData = "OKOX"}, 1024 + 4 + 1024},
      {"to the checksum", {.afterSum = "NONo"}, 1024 + 4 + 1024 + 4},
      {"in lower case", {.afterData = "okok"}, 1024 + 4 + 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    line.ClearWritten();
    while (rows.Count() > 1) rows.Delete(1);
    EXPECT_EQ(Send(Pattern(3000),
                   [&](uint32_t block, uint32_t) { return block == 2 ? c.reply : ReceiveReply{}; }),
              Outcome::kFailed);
    // The exact size shows that block 2 was not sent again and that nothing follows the four bytes
    // of "ABRT". An answer that is neither "OKOK" nor "NONO", case included, is not treated as a
    // refusal.
    ASSERT_EQ(line.written().size(), c.wireBeforeAbort + 4);
    EXPECT_EQ(Text(Slice(line.written(), c.wireBeforeAbort, 4)), "ABRT");
    // The reason is added below the progress row, which still shows the last accepted count.
    EXPECT_EQ(rows.Rows(), (Strings{"title", "1024 octets envoyes sur 3000", texts::kOutOfTurn}));
    EXPECT_EQ(outcome.end, Outcome::kFailed);
  }
}

// A line too noisy for a block to pass: the Amiga refuses it for ever. The
// send gives up after `maxErrors` refusals of one block, as the receiver does.
TEST_F(SendBlocksTest, ABlockRefusedMaxErrorsTimesEndsTheSend) {
  const struct {
    const char* name;
    ReceiveReply refusal;
    size_t wirePerAttempt;  // bytes the PC writes for one refused attempt
  } cases[] = {
      {"after its bytes", {.afterData = "NONO"}, 1024},
      {"after its checksum", {.afterSum = "NONO"}, 1024 + 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    line.ClearWritten();
    EXPECT_EQ(
        Send(Pattern(3000),
             [&](uint32_t block, uint32_t) { return block == 2 ? c.refusal : ReceiveReply{}; }),
        Outcome::kFailed);
    // The limit in force here is 4, and it counts attempts and not repeats: the fourth refusal
    // ends the send without a fifth try.
    EXPECT_EQ(amiga->attemptsSeen().size(), 1 + 4u);  // block 1, then block 2 four times
    // Block 1 takes 1028 bytes, the refused attempts 4 * 1024 or 4 * 1028, and "ABRT" 4, so 5128
    // or 5144 in all.
    EXPECT_EQ(line.written().size(), 1028 + 4 * c.wirePerAttempt + 4);
    EXPECT_EQ(Text(Slice(line.written(), line.written().size() - 4, 4)), "ABRT");
    EXPECT_TRUE(amiga->aborted());
    // Unlike an unexpected answer, this failure replaces the progress row, so the byte count is
    // repeated in its text.
    EXPECT_EQ(
        rows.Rows(),
        (Strings{"title",
                 "FAILED: the Amiga refused the same block 4 times; 1024 of 3000 bytes sent"}));
    EXPECT_EQ(outcome.end, Outcome::kFailed);
    // Only accepted bytes count; the four attempts at block 2 add nothing.
    EXPECT_EQ(outcome.bytes, 1024u);
  }
}

TEST_F(SendBlocksTest, TheRefusalCountStartsAgainWithEveryAcceptedBlock) {
  const auto data = Pattern(3000);
  // Three refusals of every block, one short of the limit, alternating sides.
  EXPECT_EQ(Send(data,
                 [](uint32_t, uint32_t attempt) {
                   // Attempts 1 and 3 are refused after the bytes, attempt 2 after the checksum,
                   // and attempt 4 passes. Over three blocks that makes nine refusals, so a count
                   // carried from block to block would reach the limit of 4 at the first refusal
                   // of block 2.
                   if (attempt > 3) return ReceiveReply{};
                   return attempt % 2 == 1 ? ReceiveReply{.afterData = "NONO"}
                                           : ReceiveReply{.afterSum = "NONO"};
                 }),
            Outcome::kComplete);
  EXPECT_EQ(amiga->accepted(), data);
  EXPECT_EQ(amiga->attemptsSeen().size(), 3 * 4u);
  EXPECT_EQ(outcome.end, Outcome::kComplete);
}

TEST_F(SendBlocksTest, CancelBeforeTheStartAbortsWithoutReadingTheFile) {
  context.cancelRequested = 1;
  context.file = nullptr;  // any read would end the send as a file that ended early
  context.totalBytes = 100;
  // Built by hand because Send would open a file and so undo the null `file` above.
  AmigaReceiver receiver(line);
  EXPECT_EQ(SendBlocks(context, &outcome), Outcome::kCancelled);
  EXPECT_EQ(line.WrittenText(), "ABRT");
  EXPECT_EQ(rows.Rows(), (Strings{"title", "ABORT: 0 octets envoyes sur 100"}));
  EXPECT_EQ(outcome.end, Outcome::kCancelled);
}

TEST_F(SendBlocksTest, CancelDuringTheTransferAbortsAfterThePass) {
  const auto data = Pattern(2500);
  EXPECT_EQ(Send(data,
                 [this](uint32_t block, uint32_t) {
                   // The flag goes up while block 1 is still being handled. The expected line
                   // content shows that the block and its checksum are finished first and "ABRT"
                   // takes the place of block 2, where the Amiga cannot mistake it for a checksum.
                   if (block == 1) context.cancelRequested = 1;
                   return ReceiveReply{};
                 }),
            Outcome::kCancelled);
  auto wire = Wire({Slice(data, 0, 1024)});
  wire.insert(wire.end(), {'A', 'B', 'R', 'T'});
  EXPECT_EQ(line.written(), wire);
  // The abort text is inserted as row 1 and pushes the progress row down to row 2; it does not
  // overwrite it.
  EXPECT_EQ(rows.Rows(), (Strings{"title", "ABORT: 1024 octets envoyes sur 2500",
                                  "1024 octets envoyes sur 2500"}));
  EXPECT_TRUE(amiga->aborted());
}

TEST_F(SendBlocksTest, CancelReachesASendThatWaitsForASilentAmiga) {
  const uint32_t start = line.fakeClock().now();
  // The hook runs while the sender waits, which is the only chance to cancel here: the Amiga stays
  // silent after block 2, so no plan call could do it.
  line.OnIdle([&](MemoryLine& l) {
    if (l.fakeClock().now() - start >= 2000) context.cancelRequested = 1;
  });
  EXPECT_EQ(Send(Pattern(2500),
                 [](uint32_t block, uint32_t) {
                   return block == 2 ? ReceiveReply{.afterData = ""} : ReceiveReply{};
                 }),
            Outcome::kCancelled);
  EXPECT_EQ(Text(Slice(line.written(), line.written().size() - 4, 4)), "ABRT");
  EXPECT_EQ(rows.Text(1), "ABORT: 1024 octets envoyes sur 2500");
  // Ending before the stall time-out proves that the cancel stopped the wait.
  EXPECT_LT(line.fakeClock().now() - start, kStallTimeoutMs);
}

TEST_F(SendBlocksTest, AnAmigaThatStopsAnsweringEndsTheSendAtOnce) {
  const uint32_t start = line.fakeClock().now();
  EXPECT_EQ(Send(Pattern(2500),
                 [](uint32_t block, uint32_t) {
                   return block == 2 ? ReceiveReply{.afterSum = ""} : ReceiveReply{};
                 }),
            Outcome::kFailed);
  // Both blocks went out with their checksums, 2 * 1028 = 2056 bytes, and the silence is met with
  // "ABRT" and not with another copy of block 2.
  EXPECT_EQ(line.written().size(), 2 * (1024 + 4) + 4u);
  EXPECT_EQ(Text(Slice(line.written(), 2 * 1028, 4)), "ABRT");
  EXPECT_EQ(rows.Rows(),
            (Strings{"title", "FAILED: the Amiga stopped answering; 1024 of 2500 bytes sent"}));
  // The two bounds together say that the stall time-out is waited out in full, but only once.
  EXPECT_GE(line.fakeClock().now() - start, kStallTimeoutMs);
  EXPECT_LT(line.fakeClock().now() - start, 2 * kStallTimeoutMs);
}

TEST_F(SendBlocksTest, AnAnswerThatStopsPartWayIsAnUnexpectedAnswer) {
  const uint32_t start = line.fakeClock().now();
  EXPECT_EQ(Send(Pattern(2500),
                 [](uint32_t block, uint32_t) {
                   // Two of the four answer bytes arrive. Total silence would be reported as a
                   // stalled Amiga; a partial word counts as a wrong answer and gets that row
                   // instead.
                   return block == 2 ? ReceiveReply{.afterData = "OK"} : ReceiveReply{};
                 }),
            Outcome::kFailed);
  EXPECT_EQ(Text(Slice(line.written(), line.written().size() - 4, 4)), "ABRT");
  EXPECT_EQ(rows.Rows(), (Strings{"title", "1024 octets envoyes sur 2500", texts::kOutOfTurn}));
  // Given up after the gap inside an answer, not after the stall time-out.
  EXPECT_LT(line.fakeClock().now() - start, BlockGapMs(&line) + 100);
}

TEST_F(SendBlocksTest, AFileThatEndsEarlyAbortsInsteadOfLeavingTheAmigaWaiting) {
  const auto data = Pattern(2500);
  // The sender expects 3000 bytes, so its third block should hold 3000 - 2048 = 952, but the file
  // has only 452 left.
  EXPECT_EQ(Send(data, {}, 3000), Outcome::kFailed);
  auto wire = Wire({Slice(data, 0, 1024), Slice(data, 1024, 1024)});
  wire.insert(wire.end(), {'A', 'B', 'R', 'T'});
  EXPECT_EQ(line.written(), wire);  // the short third piece never goes out
  EXPECT_EQ(rows.Rows(),
            (Strings{"title", "FAILED: the local file ended early; 2048 of 3000 bytes sent"}));
  EXPECT_EQ(outcome.end, Outcome::kFailed);
}

TEST_F(SendBlocksTest, AnEmptyFileGoesAsOneEmptyBlockWithChecksumZero) {
  EXPECT_EQ(Send({}), Outcome::kComplete);
  // The empty block puts nothing on the line, yet it is still answered, and the checksum of no
  // bytes is four zero bytes.
  EXPECT_EQ(line.written(), (std::vector<uint8_t>{0, 0, 0, 0}));  // no data, then the checksum
  EXPECT_EQ(amiga->sums(), (std::vector<uint32_t>{0}));
  EXPECT_EQ(rows.Rows(), (Strings{"title", "0 octets envoyees sur 0"}));
  EXPECT_EQ(outcome.end, Outcome::kComplete);
}

TEST_F(SendBlocksTest, AnEmptyFileIsSentWhenTheAmigaDoesNotAnswerItsEmptyBlock) {
  ReadFrom("out.bin", {});
  context.totalBytes = 0;
  // Silence after the empty block counts as success here, whereas it fails the send of a block
  // with data. The checksum waits for the answer to the block, so without one nothing is written,
  // not even "ABRT".
  EXPECT_EQ(SendBlocks(context, &outcome), Outcome::kComplete);  // nobody answers on the line
  EXPECT_TRUE(line.written().empty());
  EXPECT_EQ(rows.Rows(), (Strings{"title", "0 octets envoyees sur 0"}));
  EXPECT_EQ(outcome.end, Outcome::kComplete);
}

TEST_F(SendBlocksTest, ALineErrorOnlyDelaysTheNextBlock) {
  const auto data = Pattern(2048);
  // The error is pending before the first block. The expected line content holds each block once,
  // so it causes neither a repeat nor an abort.
  line.InjectErrors(kLineFrame);
  EXPECT_EQ(Send(data), Outcome::kComplete);
  EXPECT_EQ(line.written(), Wire({Slice(data, 0, 1024), Slice(data, 1024, 1024)}));
}

// The port says the line is gone while the Amiga's answer to the second
// block is awaited: the send ends at once, with its own row and no "ABRT".
struct LineGoneCase {
  const char* name;
  ReceiveReply second;  // what of the answers to block 2 came before the line went
  // Two blocks and the checksum of the first make 2052 bytes; where block 2's checksum went out
  // too, 2056.
  size_t wire;          // bytes the PC wrote
};

class SendLineGone : public SendBlocksTest, public ::testing::WithParamInterface<LineGoneCase> {};

TEST_P(SendLineGone, EndsTheSendAtOnce) {
  const uint32_t start = line.fakeClock().now();
  EXPECT_EQ(Send(Pattern(3000),
                 [&](uint32_t block, uint32_t) {
                   if (block != 2) return ReceiveReply{};
                   // Armed from within the plan, so that block 1 has passed and block 2 is already
                   // written when the line goes.
                   line.HangUpAfter(10);
                   return GetParam().second;
                 }),
            Outcome::kLineGone);
  // A lost line has its own outcome, apart from kFailed, even when half an answer had arrived,
  // which on a live line would count as an unexpected answer.
  EXPECT_EQ(outcome.end, Outcome::kLineGone);
  EXPECT_EQ(outcome.bytes, 1024u);
  EXPECT_EQ(rows.Rows(),
            (Strings{"title", "FAILED: the serial line went away; 1024 of 3000 bytes sent"}));
  // Matching the exact size also rules out an "ABRT", which would add four bytes.
  EXPECT_EQ(line.written().size(), GetParam().wire) << "nothing after the last block or checksum";
  EXPECT_FALSE(amiga->aborted());
  EXPECT_LT(line.fakeClock().now() - start, 1000u) << "ended at the stall, not when the line went";
}

// The case names become part of the test names, so they may hold only letters, digits and
// underscores, unlike the free text given to SCOPED_TRACE above.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendLineGone,
    ::testing::Values(LineGoneCase{"NoAnswerToTheBlock", {.afterData = ""}, 2 * 1024 + 4},
                      LineGoneCase{"PartOfTheAnswer", {.afterData = "OK"}, 2 * 1024 + 4},
                      LineGoneCase{"NoAnswerToTheChecksum", {.afterSum = ""}, 2 * 1024 + 8}),
    [](const ::testing::TestParamInfo<LineGoneCase>& param) { return param.param.name; });

}  // namespace
}  // namespace mivo::testing
