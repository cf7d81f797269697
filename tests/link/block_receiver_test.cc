// Blocks from the Amiga: the exact answers on the line, the checksum over the
// full block, retries, the error limits, line errors, cancel and the stall.
#include "link/block_receiver.h"

#include <gtest/gtest.h>

#include "link/block_texts.h"
#include "tests/link/transfer_fixture.h"

namespace mivo::testing {
namespace {

using Strings = std::vector<std::string>;

class ReceiveBlocksTest : public TransferTest {
 protected:
  // A receive of `data` into "in.bin" from an Amiga sending `plan`.
  Outcome Receive(const std::vector<uint8_t>& data, AmigaSender::Plan plan = {}) {
    WriteInto("in.bin");
    context.totalBytes = static_cast<uint32_t>(data.size());
    sender = std::make_unique<AmigaSender>(line, data);
    sender->SetPadding(0xEE);
    sender->SetPlan(std::move(plan));
    sender->StartNow();
    return ReceiveBlocks(context, &outcome);
  }

  std::unique_ptr<AmigaSender> sender;
  TransferOutcome outcome;
};

TEST(ByteSum, AddsUnsignedBytesModuloTwoToThe32) {
  EXPECT_EQ(ByteSum(nullptr, 0), 0u);
  const std::vector<uint8_t> ones(1024, 0xFF);
  EXPECT_EQ(ByteSum(ones.data(), ones.size()), 1024u * 255u);
  const uint8_t high[] = {0x80, 0xFF, 0x01};
  EXPECT_EQ(ByteSum(high, 3), 128u + 255u + 1u);
  const std::vector<uint8_t> many(16843010, 0xFF);  // 255 x that passes 2^32
  EXPECT_EQ(ByteSum(many.data(), many.size()), static_cast<uint32_t>(uint64_t{16843010} * 255));
}

TEST_F(ReceiveBlocksTest, StoresTwoFullBlocksAndThePartOfTheThirdThatIsOwed) {
  const auto data = Pattern(2500);
  EXPECT_EQ(Receive(data), Outcome::kComplete);
  // Each block: "OKOK" for its bytes, "OKOK" for its checksum. The third
  // checksum covers all 1,024 bytes, padding included: a sum over the 452
  // stored bytes alone would not match and would draw a "NONO".
  EXPECT_EQ(line.WrittenText(), "OKOKOKOKOKOKOKOKOKOKOKOK");
  EXPECT_EQ(Stored("in.bin"), data);
  EXPECT_EQ(rows.Rows(), (Strings{"title", "DONE: 2500 octets recu sur 2500"}));
  EXPECT_EQ(RowHistory(1),
            (Strings{"1024 octets recu sur 2500", "2048 octets recu sur 2500",
                     "2500 octets recu sur 2500", "DONE: 2500 octets recu sur 2500"}));
  EXPECT_EQ(outcome.end, Outcome::kComplete);
  EXPECT_EQ(outcome.bytes, 2500u);
  EXPECT_TRUE(rows.Diagnostics().empty());
}

struct RetryCase {
  const char* name;
  SendAttempt secondBlockFirstTry;
  Strings words;  // the PC's words for the whole receive of three blocks
  bool diagnostic;
};

TEST_F(ReceiveBlocksTest, RefusedBlocksComeAgainAndAreStoredOnce) {
  const auto data = Pattern(3000, 7);
  // A noise byte equal to the byte it pushes out of block 2 leaves the sum of
  // the first 1,024 bytes as it was: only the byte over shows the shift.
  const uint8_t pushedOut = data[2047];
  const RetryCase cases[] = {
      {"wrong checksum",
       {.wrongSum = true},
       {"OKOK", "OKOK", "OKOK", "NONO", "OKOK", "OKOK", "OKOK", "OKOK"},
       true},
      {"block stops part-way",
       {.dataBytes = 500},
       {"OKOK", "OKOK", "NONO", "OKOK", "OKOK", "OKOK", "OKOK"},
       false},
      {"block stops in its last bytes",
       {.dataBytes = 1020},
       {"OKOK", "OKOK", "NONO", "OKOK", "OKOK", "OKOK", "OKOK"},
       false},
      {"checksum stops part-way",
       {.sumBytes = 2},
       {"OKOK", "OKOK", "OKOK", "NONO", "OKOK", "OKOK", "OKOK", "OKOK"},
       true},
      {"a byte over after the block: noise before it",
       {.noiseAt = 0, .noise = pushedOut},
       {"OKOK", "OKOK", "NONO", "OKOK", "OKOK", "OKOK", "OKOK"},
       false},
      {"a byte over after the block: noise inside it",
       {.noiseAt = 500, .noise = pushedOut},
       {"OKOK", "OKOK", "NONO", "OKOK", "OKOK", "OKOK", "OKOK"},
       false},
      {"a byte over after the checksum",
       {.noiseAfterSum = true},
       {"OKOK", "OKOK", "OKOK", "NONO", "OKOK", "OKOK", "OKOK", "OKOK"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    line.ClearWritten();
    const size_t diagnosticsBefore = rows.Diagnostics().size();
    const Outcome result = Receive(data, [&](uint32_t block, uint32_t attempt) {
      return block == 2 && attempt == 1 ? c.secondBlockFirstTry : SendAttempt{};
    });
    EXPECT_EQ(result, Outcome::kComplete);
    EXPECT_EQ(Words(line.written()), c.words);
    EXPECT_EQ(sender->attempts(2), 2u);
    EXPECT_EQ(Stored("in.bin"), data);
    EXPECT_EQ(rows.Text(1), "DONE: 3000 octets recu sur 3000");
    EXPECT_EQ(rows.Diagnostics().size() - diagnosticsBefore, c.diagnostic ? 1u : 0u);
  }
}

TEST_F(ReceiveBlocksTest, ABlockOrChecksumThatStopsPartWayIsRefusedAfterAShortGap) {
  const std::pair<const char*, SendAttempt> cases[] = {
      {"block stops part-way", {.dataBytes = 500}},
      {"checksum stops part-way", {.sumBytes = 2}},
  };
  const uint32_t gap = BlockGapMs(&line);
  ASSERT_LT(gap, kStallTimeoutMs / 10);
  for (const auto& [name, cut] : cases) {
    SCOPED_TRACE(name);
    const uint32_t start = line.fakeClock().now();
    const auto data = Pattern(3000, 13);
    const Outcome result = Receive(data, [&](uint32_t block, uint32_t attempt) {
      return block == 2 && attempt == 1 ? cut : SendAttempt{};
    });
    EXPECT_EQ(result, Outcome::kComplete);
    EXPECT_EQ(Stored("in.bin"), data);
    // The gap, then the pause after the "NONO"; the rest takes no time here.
    const uint32_t took = line.fakeClock().now() - start;
    EXPECT_GE(took, gap + context.waitTimeMs);
    EXPECT_LT(took, gap + context.waitTimeMs + 100);
  }
}

TEST_F(ReceiveBlocksTest, TheGapScalesWithTheLineRate) {
  ASSERT_TRUE(line.SetBaudRate(9600));
  const uint32_t slow = BlockGapMs(&line);
  ASSERT_TRUE(line.SetBaudRate(115200));
  const uint32_t fast = BlockGapMs(&line);
  EXPECT_GT(slow, fast);
  // 128 bytes of 10 bits: 134 ms at 9600 baud, 12 ms at 115,200, each above the slack.
  EXPECT_EQ(slow - fast, 134u - 12u);
}

TEST_F(ReceiveBlocksTest, AMismatchIsReportedAsADiagnosticWithTheChecksumReceived) {
  const auto data = Pattern(1024, 3);
  Receive(data, [](uint32_t, uint32_t attempt) { return SendAttempt{.wrongSum = attempt == 1}; });
  const uint32_t wrong = sender->blockChecksum(1) + 1;
  EXPECT_EQ(rows.Diagnostics(),
            (Strings{"Error Sum:" + std::to_string(static_cast<int32_t>(wrong)) + " \n"}));
}

struct LimitCase {
  const char* name;
  std::vector<SendAttempt> tries;  // block 2's attempts, in order; more give the block whole
  Strings wordsAfterBlockOne;
};

TEST_F(ReceiveBlocksTest, TheErrorLimitEndsTheReceiveAsAFailure) {
  const SendAttempt bad{.wrongSum = true};
  const SendAttempt cut{.dataBytes = 600};
  const LimitCase cases[] = {
      {"fourth mismatch in a row",
       {bad, bad, bad, bad},
       {"OKOK", "NONO", "OKOK", "NONO", "OKOK", "NONO", "OKOK", "TITI"}},
      {"fifth short block in a row",
       {cut, cut, cut, cut, cut},
       {"NONO", "NONO", "NONO", "NONO", "TITI"}},
      {"a mixed run shares the count",
       {cut, bad, cut, bad},
       {"NONO", "OKOK", "NONO", "NONO", "OKOK", "TITI"}},
      {"a short block stops only above the limit",
       {bad, bad, bad, cut, cut},
       {"OKOK", "NONO", "OKOK", "NONO", "OKOK", "NONO", "NONO", "TITI"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    line.ClearWritten();
    history.clear();
    const auto data = Pattern(4096, 9);
    const Outcome result = Receive(data, [&](uint32_t block, uint32_t attempt) {
      return block == 2 && attempt <= c.tries.size() ? c.tries[attempt - 1] : SendAttempt{};
    });
    EXPECT_EQ(result, Outcome::kFailed);
    Strings words = Words(line.written());
    ASSERT_GE(words.size(), 2u);
    EXPECT_EQ(Strings(words.begin() + 2, words.end()), c.wordsAfterBlockOne);
    EXPECT_EQ(outcome.end, Outcome::kFailed);
    EXPECT_EQ(rows.Rows(),
              (Strings{"title", "FAILED: too many bad blocks; 1024 of 4096 bytes received"}));
    for (const auto& r : RowHistory(1)) EXPECT_EQ(r.rfind("DONE", 0), std::string::npos) << r;
  }
}

TEST_F(ReceiveBlocksTest, AnAcceptedBlockStartsTheCountAgain) {
  const auto data = Pattern(3 * 1024, 4);
  const Outcome result = Receive(data, [](uint32_t block, uint32_t attempt) {
    return SendAttempt{.wrongSum = block != 3 && attempt <= 3};
  });
  EXPECT_EQ(result, Outcome::kComplete);
  EXPECT_EQ(sender->attempts(1), 4u);
  EXPECT_EQ(sender->attempts(2), 4u);
  EXPECT_EQ(Stored("in.bin"), data);
}

TEST_F(ReceiveBlocksTest, LineErrorsShowOverrunAreRefusedAndDoNotCount) {
  const auto data = Pattern(2048, 5);
  // Six line errors on block 1: more than the limit, had they counted.
  const Outcome result = Receive(data, [this](uint32_t block, uint32_t attempt) {
    if (block == 1 && attempt <= 6) line.InjectErrors(kLineOverrun);
    return SendAttempt{};
  });
  EXPECT_EQ(result, Outcome::kComplete);
  const Strings words = Words(line.written());
  ASSERT_GE(words.size(), 6u);
  EXPECT_EQ(Strings(words.begin(), words.begin() + 6), Strings(6, "NONO"));
  EXPECT_EQ(sender->attempts(1), 7u);
  EXPECT_EQ(Stored("in.bin"), data);
  // The next accepted block's progress row takes the place of "OVERRUN".
  EXPECT_EQ(RowHistory(1),
            (Strings{"OVERRUN", "1024 octets recu sur 2048", "2048 octets recu sur 2048",
                     "DONE: 2048 octets recu sur 2048"}));
}

TEST_F(ReceiveBlocksTest, AnOverflowAloneIsNoLineError) {
  const auto data = Pattern(1024, 6);
  line.InjectErrors(kLineRxOver);
  EXPECT_EQ(Receive(data), Outcome::kComplete);
  EXPECT_EQ(line.WrittenText(), "OKOKOKOK");
}

TEST_F(ReceiveBlocksTest, CancelBeforeTheStartSendsTitiAndStoresNothing) {
  context.cancelRequested = 1;
  const auto data = Pattern(2500);
  EXPECT_EQ(Receive(data), Outcome::kCancelled);
  EXPECT_EQ(line.WrittenText(), "TITI");
  // The first block, which the Amiga had sent already, is dropped after the
  // "TITI", not left for the next command to read.
  EXPECT_EQ(line.Pending(), 0u);
  EXPECT_TRUE(Stored("in.bin").empty());
  EXPECT_EQ(rows.Rows(), (Strings{"title", "CANCEL: 0 octets recu sur 2500"}));
  EXPECT_EQ(outcome.end, Outcome::kCancelled);
}

// What the Amiga still sends after a cancel is read and dropped until the line
// has been quiet for a block's gap, but never for longer than a whole block
// takes: an Amiga that does not stop cannot hold the program.
TEST(SettleAfterStop, DropsWhatIsOnItsWayUntilTheLineIsQuietAndNoLonger) {
  const uint32_t gap = 234;     // BlockGapMs at 9,600 baud: 128 byte times and 100 ms
  const uint32_t block = 1075;  // 1,032 bytes at 9,600 baud
  const struct {
    const char* name;
    uint32_t pieces;  // 100 bytes every 100 ms
    bool endless;     // a byte at every look, for ever
    uint32_t leastMs, mostMs;
  } cases[] = {
      {"nothing comes", 0, false, gap, gap},
      {"the rest of a block", 8, false, 700 + gap, 700 + gap},
      {"an Amiga that does not stop", 0, true, gap + block, gap + block + 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryLine line;
    TransferContext context;
    context.port = &line;
    context.blockLength = 1024;
    for (uint32_t i = 0; i < c.pieces; ++i) line.DeliverAfter(100 * i, Pattern(100, i));
    if (c.endless) line.OnIdle([](MemoryLine& l) { l.DeliverAfter(5, std::string("x")); });
    const uint32_t start = line.fakeClock().NowMs();
    SettleAfterStop(context);
    const uint32_t took = line.fakeClock().NowMs() - start;
    EXPECT_GE(took, c.leastMs);
    EXPECT_LE(took, c.mostMs);
    if (!c.endless) {
      EXPECT_EQ(line.Pending(), 0u);
    }
    EXPECT_TRUE(line.written().empty());
  }
}

TEST_F(ReceiveBlocksTest, CancelDuringTheTransferEndsAfterThePass) {
  const auto data = Pattern(3000);
  const Outcome result = Receive(data, [this](uint32_t block, uint32_t) {
    if (block == 2) context.cancelRequested = 1;  // pressed while block 1 was confirmed
    return SendAttempt{};
  });
  EXPECT_EQ(result, Outcome::kCancelled);
  EXPECT_EQ(line.WrittenText(), "OKOKOKOKTITI");
  EXPECT_EQ(rows.Rows(),
            (Strings{"title", "CANCEL: 1024 octets recu sur 3000", "1024 octets recu sur 3000"}));
  EXPECT_EQ(outcome.end, Outcome::kCancelled);
  EXPECT_EQ(outcome.bytes, 1024u);
}

TEST_F(ReceiveBlocksTest, CancelReachesAReceiveThatWaitsForASilentAmiga) {
  const auto data = Pattern(3000);
  const uint32_t start = line.fakeClock().now();
  line.OnIdle([&](MemoryLine& l) {
    if (l.fakeClock().now() - start >= 3000) context.cancelRequested = 1;
  });
  const Outcome result = Receive(data, [](uint32_t block, uint32_t) {
    return SendAttempt{.dataBytes = block == 2 ? 0u : 0xFFFFFFFFu};
  });
  EXPECT_EQ(result, Outcome::kCancelled);
  EXPECT_EQ(line.WrittenText(), "OKOKOKOKTITI");
  EXPECT_EQ(rows.Text(1), "CANCEL: 1024 octets recu sur 3000");
  EXPECT_LT(line.fakeClock().now() - start, kStallTimeoutMs);
}

struct StallCase {
  const char* name;
  SendAttempt silentAt;  // block 2's first attempt
  std::string wire;
};

TEST_F(ReceiveBlocksTest, AnAmigaThatStopsAnsweringEndsTheReceiveAtOnce) {
  const StallCase cases[] = {
      {"no block", {.dataBytes = 0}, "OKOKOKOKTITI"},
      {"no checksum", {.sumBytes = 0}, "OKOKOKOKOKOKTITI"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    line.ClearWritten();
    const uint32_t start = line.fakeClock().now();
    const Outcome result = Receive(Pattern(3000), [&](uint32_t block, uint32_t) {
      return block == 2 ? c.silentAt : SendAttempt{};
    });
    EXPECT_EQ(result, Outcome::kFailed);
    EXPECT_EQ(line.WrittenText(), c.wire);
    EXPECT_EQ(
        rows.Rows(),
        (Strings{"title", "FAILED: the Amiga stopped answering; 1024 of 3000 bytes received"}));
    EXPECT_EQ(outcome.end, Outcome::kFailed);
    // It waited the whole time-out once, and did not retry a silent line.
    EXPECT_GE(line.fakeClock().now() - start, kStallTimeoutMs);
    EXPECT_LT(line.fakeClock().now() - start, 2 * kStallTimeoutMs);
    EXPECT_EQ(sender->attempts(2), 1u);
  }
}

TEST_F(ReceiveBlocksTest, AFailedWriteToTheLocalFileStopsTheReceive) {
  ReadFrom("read-only.bin", {});  // open for reading only: every write fails
  context.totalBytes = 2048;
  AmigaSender amiga(line, Pattern(2048));
  amiga.StartNow();
  EXPECT_EQ(ReceiveBlocks(context, &outcome), Outcome::kFailed);
  EXPECT_EQ(line.WrittenText(), "OKOKTITI");
  EXPECT_EQ(rows.Rows(),
            (Strings{"title", "FAILED: cannot write the local file; 0 of 2048 bytes received"}));
  EXPECT_EQ(outcome.end, Outcome::kFailed);
}

TEST_F(ReceiveBlocksTest, AnEmptyFileTakesOneBlockAndStoresNothing) {
  EXPECT_EQ(Receive({}), Outcome::kComplete);
  EXPECT_EQ(line.WrittenText(), "OKOKOKOK");
  EXPECT_TRUE(Stored("in.bin").empty());
  EXPECT_EQ(rows.Text(1), "DONE: 0 octets recu sur 0");
}

TEST_F(ReceiveBlocksTest, AnEmptyFileIsDoneAlsoWhenTheAmigaSendsNoBlock) {
  WriteInto("in.bin");
  context.totalBytes = 0;
  EXPECT_EQ(ReceiveBlocks(context, &outcome), Outcome::kComplete);
  EXPECT_EQ(line.WrittenText(), "");
  EXPECT_EQ(rows.Text(1), "DONE: 0 octets recu sur 0");
  EXPECT_EQ(outcome.end, Outcome::kComplete);
}

// The port says the line is gone (an adapter pulled out, a connection
// closed) while the third block is awaited: the receive ends at once, with
// its own row and nothing more sent, and keeps the blocks accepted so far.
struct LineGoneCase {
  const char* name;
  SendAttempt third;  // what of block 3 came before the line went
  std::string wire;   // what the PC said to the Amiga
};

class ReceiveLineGone : public ReceiveBlocksTest,
                        public ::testing::WithParamInterface<LineGoneCase> {};

TEST_P(ReceiveLineGone, EndsTheReceiveAtOnce) {
  const auto data = Pattern(5000);
  const uint32_t start = line.fakeClock().now();
  const Outcome result = Receive(data, [&](uint32_t block, uint32_t) {
    if (block != 3) return SendAttempt{};
    line.HangUpAfter(10);
    return GetParam().third;
  });
  EXPECT_EQ(result, Outcome::kLineGone);
  EXPECT_EQ(outcome.end, Outcome::kLineGone);
  EXPECT_EQ(outcome.bytes, 2048u);
  EXPECT_EQ(rows.Rows(),
            (Strings{"title", "FAILED: the serial line went away; 2048 of 5000 bytes received"}));
  EXPECT_EQ(line.WrittenText(), GetParam().wire);
  EXPECT_EQ(Stored("in.bin"), std::vector<uint8_t>(data.begin(), data.begin() + 2048));
  EXPECT_LT(line.fakeClock().now() - start, 1000u) << "ended at the stall, not when the line went";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiveLineGone,
    ::testing::Values(LineGoneCase{"NoBlock", {.dataBytes = 0}, "OKOKOKOKOKOKOKOK"},
                      LineGoneCase{"PartOfABlock", {.dataBytes = 500}, "OKOKOKOKOKOKOKOK"},
                      LineGoneCase{"NoChecksum", {.sumBytes = 0}, "OKOKOKOKOKOKOKOKOKOK"},
                      LineGoneCase{"PartOfTheChecksum", {.sumBytes = 2}, "OKOKOKOKOKOKOKOKOKOK"}),
    [](const ::testing::TestParamInfo<LineGoneCase>& param) { return param.param.name; });

}  // namespace
}  // namespace mivo::testing
