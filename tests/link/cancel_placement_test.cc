// A cancel at every point of a send and a receive, against strict Amigas:
// each reads the PC's bytes in the order the companion does and fails the
// test on a word out of place ("ABRT" read as a checksum, "TITI" where no
// answer is due, anything after the end). Answers come after a latency, so
// that the cancel can fall while one is on its way.
#include <gtest/gtest.h>

#include <optional>

#include "link/block_engine.h"
#include "link/block_sender.h"
#include "link/file_transfer.h"
#include "link/transfer_jobs.h"
#include "tests/link/transfer_fixture.h"

namespace mivo::testing {
namespace {

// Longer than the link's slice between two looks at a cancel, so that the
// cancel is seen while the answer is still on its way.
constexpr uint32_t kLatencyMs = 300;
// A block of 1,024 bytes at 9,600 baud comes in eight pieces over about a second.
constexpr uint32_t kPieces = 8;
constexpr uint32_t kPieceMs = 133;

// Where the exchange stands when the cancel comes.
enum class Point {
  kBeforeTheStart,
  kNameAnswerDue,
  kSizeDue,        // the receive: the Amiga's size word is on its way
  kSizeAnswerDue,  // the send: the answer to the PC's size word
  kBlockArriving,  // the receive: block 2 is on the line
  kDataAnswerDue,  // answer to block 2's bytes (send) / block 2 itself after a NONO (receive)
  kChecksumDue,    // the receive: block 2's checksum is on its way
  kSumAnswerDue,   // the send: the answer to block 2's checksum
  kRefusalDue,     // the send: a "NONO" to block 2 is on its way
};

// The Amiga taking a file ("SFIL", name, size, blocks) as the companion does.
class StrictTaker {
 public:
  StrictTaker(MemoryLine& line, uint32_t total) : line_(line), total_(total) {
    line_.OnWrite([this](MemoryLine&, const std::vector<uint8_t>& w) { Take(w); });
  }
  // Refuse block 2's first attempt after its bytes.
  void RefuseSecondBlockOnce() { refuseSecond_ = true; }

  Point due() const { return due_; }
  uint32_t block() const { return block_; }
  bool aborted() const { return phase_ == Phase::kAborted; }
  std::optional<uint32_t> abortedAt() const { return abortedAt_; }
  const std::vector<uint8_t>& accepted() const { return accepted_; }

 private:
  enum class Phase { kCommand, kName, kSize, kBlock, kSum, kDone, kAborted };

  void Answer(const char* word, Point due) {
    line_.DeliverAfter(kLatencyMs, std::string(word));
    due_ = due;
  }
  bool IsAbrt() const { return input_.size() >= 4 && Text(Head(4)) == "ABRT"; }
  std::vector<uint8_t> Head(size_t n) const { return {input_.begin(), input_.begin() + n}; }
  void Drop(size_t n) { input_.erase(input_.begin(), input_.begin() + n); }

  void Take(const std::vector<uint8_t>& written) {
    input_.insert(input_.end(), written.begin(), written.end());
    for (;;) {
      switch (phase_) {
        case Phase::kCommand:
          if (input_.size() < 4) return;
          EXPECT_EQ(Text(Head(4)), "SFIL");
          Drop(4);
          phase_ = Phase::kName;
          break;
        case Phase::kName: {
          const auto nul = std::find(input_.begin(), input_.end(), 0);
          if (nul == input_.end()) return;
          Drop(static_cast<size_t>(nul - input_.begin()) + 1);
          Answer("OKOK", Point::kNameAnswerDue);
          phase_ = Phase::kSize;
          break;
        }
        case Phase::kSize:
          if (input_.size() < 4) return;
          EXPECT_FALSE(IsAbrt()) << "ABRT in place of the size";
          Drop(4);
          Answer("OKOK", Point::kSizeAnswerDue);
          phase_ = Phase::kBlock;
          break;
        case Phase::kBlock: {
          if (IsAbrt()) {
            Drop(4);
            abortedAt_ = line_.fakeClock().now();
            phase_ = Phase::kAborted;
            break;
          }
          const size_t n = std::min<size_t>(1024, total_ - accepted_.size());
          if (input_.size() < n || input_.empty()) return;
          current_ = Head(n);
          Drop(n);
          if (block_ == 2 && refuseSecond_) {
            refuseSecond_ = false;
            Answer("NONO", Point::kRefusalDue);
            break;
          }
          Answer("OKOK", Point::kDataAnswerDue);
          phase_ = Phase::kSum;
          break;
        }
        case Phase::kSum: {
          if (input_.size() < 4) return;
          EXPECT_FALSE(IsAbrt()) << "ABRT in place of the checksum of block " << block_;
          EXPECT_EQ(BigEndian32(input_.data()), ByteSum(current_.data(), current_.size()));
          Drop(4);
          accepted_.insert(accepted_.end(), current_.begin(), current_.end());
          ++block_;
          Answer("OKOK", Point::kSumAnswerDue);
          phase_ = accepted_.size() >= total_ ? Phase::kDone : Phase::kBlock;
          break;
        }
        case Phase::kDone:
        case Phase::kAborted:
          EXPECT_TRUE(input_.empty()) << "bytes after the end: " << Text(input_);
          input_.clear();
          return;
      }
    }
  }

  MemoryLine& line_;
  uint32_t total_;
  Phase phase_ = Phase::kCommand;
  Point due_ = Point::kBeforeTheStart;
  uint32_t block_ = 1;
  bool refuseSecond_ = false;
  std::vector<uint8_t> input_;
  std::vector<uint8_t> current_;
  std::vector<uint8_t> accepted_;
  std::optional<uint32_t> abortedAt_;
};

// The Amiga sending a file ("RFIL", name; "OKOK", size, blocks) as the companion does.
class StrictGiver {
 public:
  StrictGiver(MemoryLine& line, std::vector<uint8_t> data) : line_(line), data_(std::move(data)) {
    line_.OnWrite([this](MemoryLine&, const std::vector<uint8_t>& w) { Take(w); });
  }
  // Block 2's first checksum comes wrong, so the PC asks for the block again.
  void SpoilSecondChecksumOnce() { spoilSecond_ = true; }

  Point due() const { return due_; }
  uint32_t block() const { return block_; }
  bool stopped() const { return phase_ == Phase::kStopped; }
  std::optional<uint32_t> stoppedAt() const { return stoppedAt_; }
  std::optional<uint32_t> namedAt() const { return namedAt_; }

 private:
  enum class Phase { kCommand, kName, kAfterBlock, kAfterSum, kDone, kStopped };

  uint32_t Blocks() const { return static_cast<uint32_t>((data_.size() + 1023) / 1024); }
  std::vector<uint8_t> Block() const {
    std::vector<uint8_t> bytes(1024, 0);
    const size_t from = size_t{block_ - 1} * 1024;
    std::copy_n(data_.begin() + static_cast<long>(from),
                std::min<size_t>(1024, data_.size() - from), bytes.begin());
    return bytes;
  }
  // The block goes out piece by piece after `after` ms, as a real line carries it.
  void SendBlock(uint32_t after, bool resent) {
    const auto bytes = Block();
    for (uint32_t i = 0; i < kPieces; ++i) {
      const auto from = bytes.begin() + static_cast<long>(i * 1024 / kPieces);
      line_.DeliverAfter(after + i * kPieceMs, std::vector<uint8_t>(from, from + 1024 / kPieces));
    }
    due_ = block_ == 2 ? (resent ? Point::kDataAnswerDue : Point::kBlockArriving) : due_;
    phase_ = Phase::kAfterBlock;
  }
  void Take(const std::vector<uint8_t>& written) {
    input_.insert(input_.end(), written.begin(), written.end());
    for (;;) {
      if (phase_ == Phase::kName) {
        const auto nul = std::find(input_.begin(), input_.end(), 0);
        if (nul == input_.end()) return;
        input_.erase(input_.begin(), nul + 1);
        namedAt_ = line_.fakeClock().now();
        line_.DeliverAfter(kLatencyMs, std::string("OKOK"));
        due_ = Point::kNameAnswerDue;
        line_.DeliverAfter(3 * kLatencyMs, BigEndianBytes(static_cast<uint32_t>(data_.size())));
        SendBlock(4 * kLatencyMs, false);
        continue;
      }
      if (phase_ == Phase::kDone || phase_ == Phase::kStopped) {
        EXPECT_TRUE(input_.empty()) << "bytes after the end: " << Text(input_);
        input_.clear();
        return;
      }
      if (input_.size() < 4) return;
      const std::string word(input_.begin(), input_.begin() + 4);
      input_.erase(input_.begin(), input_.begin() + 4);
      if (phase_ == Phase::kCommand) {
        EXPECT_EQ(word, "RFIL");
        phase_ = Phase::kName;
        continue;
      }
      if (word == "TITI") {
        stoppedAt_ = line_.fakeClock().now();
        phase_ = Phase::kStopped;
        continue;
      }
      if (word == "NONO") {
        SendBlock(kLatencyMs, true);
        continue;
      }
      ASSERT_EQ(word, "OKOK") << "a word out of place after block " << block_;
      if (phase_ == Phase::kAfterBlock) {
        const auto bytes = Block();
        uint32_t sum = ByteSum(bytes.data(), bytes.size());
        if (block_ == 2 && spoilSecond_) {
          spoilSecond_ = false;
          sum += 1;
        }
        line_.DeliverAfter(kLatencyMs, BigEndianBytes(sum));
        if (block_ == 2) due_ = Point::kChecksumDue;
        phase_ = Phase::kAfterSum;
      } else if (block_ == Blocks()) {
        phase_ = Phase::kDone;
      } else {
        ++block_;
        SendBlock(kLatencyMs, false);
      }
    }
  }

  MemoryLine& line_;
  std::vector<uint8_t> data_;
  Phase phase_ = Phase::kCommand;
  Point due_ = Point::kBeforeTheStart;
  uint32_t block_ = 1;
  bool spoilSecond_ = false;
  std::vector<uint8_t> input_;
  std::optional<uint32_t> stoppedAt_;
  std::optional<uint32_t> namedAt_;
};

struct CancelCase {
  const char* name;
  Point point;
};

// Data that never begins a block with the bytes of "ABRT".
std::vector<uint8_t> Data() { return Pattern(3500, 7); }

class CancelASend : public TransferTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelASend, PutsAbrtWhereTheAmigaWaitsForABlock) {
  const auto data = Data();
  ReadFrom("out.bin", data);
  context.remoteName = "DH0:x";
  StrictTaker amiga(line, static_cast<uint32_t>(data.size()));
  if (GetParam().point == Point::kRefusalDue) amiga.RefuseSecondBlockOnce();
  std::optional<uint32_t> cancelAt;
  const auto cancel = [&] {
    context.cancelRequested = 1;
    cancelAt = line.fakeClock().now();
  };
  if (GetParam().point == Point::kBeforeTheStart) {
    cancel();
  } else {
    line.OnIdle([&](MemoryLine& l) {
      const Point p = GetParam().point;
      const bool blockPoint = p == Point::kNameAnswerDue || p == Point::kSizeAnswerDue ||
                              amiga.block() == (p == Point::kSumAnswerDue ? 3u : 2u);
      if (!cancelAt && l.Pending() > 0 && amiga.due() == GetParam().point && blockPoint) cancel();
    });
  }
  TransferOutcome outcome;
  EXPECT_EQ(SendFile(context, &outcome), Outcome::kCancelled);
  ASSERT_TRUE(cancelAt) << "the cancel never fell at its point";
  EXPECT_EQ(outcome.end, Outcome::kCancelled);
  if (GetParam().point == Point::kBeforeTheStart) {
    EXPECT_TRUE(line.written().empty());  // nothing to abort on the line
    return;
  }
  EXPECT_TRUE(amiga.aborted());
  ASSERT_TRUE(amiga.abortedAt());
  EXPECT_LE(*amiga.abortedAt() - *cancelAt, BlockTimeMs(&line, 1024));
  EXPECT_EQ(rows.Text(1).rfind("ABORT: ", 0), 0u) << rows.Text(1);
}

INSTANTIATE_TEST_SUITE_P(
    Points, CancelASend,
    ::testing::Values(CancelCase{"BeforeTheStart", Point::kBeforeTheStart},
                      CancelCase{"WhileTheNameIsAnswered", Point::kNameAnswerDue},
                      CancelCase{"WhileTheSizeIsAnswered", Point::kSizeAnswerDue},
                      CancelCase{"WhileABlockIsAnswered", Point::kDataAnswerDue},
                      CancelCase{"WhileAChecksumIsAnswered", Point::kSumAnswerDue},
                      CancelCase{"WhileARefusalIsOnItsWay", Point::kRefusalDue}),
    [](const ::testing::TestParamInfo<CancelCase>& param) { return param.param.name; });

class CancelAReceive : public TransferTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelAReceive, PutsTitiWhereTheAmigaWaitsForAnAnswer) {
  WriteInto("in.bin");
  context.remoteName = "DH0:x";
  StrictGiver amiga(line, Data());
  if (GetParam().point == Point::kDataAnswerDue) amiga.SpoilSecondChecksumOnce();
  std::optional<uint32_t> cancelAt;
  const auto cancel = [&] {
    context.cancelRequested = 1;
    cancelAt = line.fakeClock().now();
  };
  if (GetParam().point == Point::kBeforeTheStart) {
    cancel();
  } else {
    line.OnIdle([&](MemoryLine& l) {
      if (cancelAt || l.Pending() == 0) return;
      const uint32_t now = l.fakeClock().now();
      switch (GetParam().point) {
        case Point::kNameAnswerDue:
          if (amiga.namedAt() && now < *amiga.namedAt() + kLatencyMs) cancel();
          break;
        case Point::kSizeDue:
          if (amiga.namedAt() && now >= *amiga.namedAt() + kLatencyMs &&
              now < *amiga.namedAt() + 3 * kLatencyMs) {
            cancel();
          }
          break;
        default:
          if (amiga.due() == GetParam().point && amiga.block() == 2) cancel();
          break;
      }
    });
  }
  TransferOutcome outcome;
  EXPECT_EQ(ReceiveFile(context, &outcome), Outcome::kCancelled);
  ASSERT_TRUE(cancelAt) << "the cancel never fell at its point";
  EXPECT_EQ(outcome.end, Outcome::kCancelled);
  if (GetParam().point == Point::kBeforeTheStart) {
    EXPECT_TRUE(line.written().empty());
    return;
  }
  EXPECT_TRUE(amiga.stopped());
  ASSERT_TRUE(amiga.stoppedAt());
  EXPECT_LE(*amiga.stoppedAt() - *cancelAt, BlockTimeMs(&line, 1024));
  EXPECT_EQ(rows.Text(1).rfind("CANCEL: ", 0), 0u) << rows.Text(1);
}

INSTANTIATE_TEST_SUITE_P(
    Points, CancelAReceive,
    ::testing::Values(CancelCase{"BeforeTheStart", Point::kBeforeTheStart},
                      CancelCase{"WhileTheNameIsAnswered", Point::kNameAnswerDue},
                      CancelCase{"WhileTheSizeComes", Point::kSizeDue},
                      CancelCase{"WhileABlockComes", Point::kBlockArriving},
                      CancelCase{"WhileAChecksumComes", Point::kChecksumDue},
                      CancelCase{"WhileARefusedBlockComesAgain", Point::kDataAnswerDue}),
    [](const ::testing::TestParamInfo<CancelCase>& param) { return param.param.name; });

// An Amiga that has stopped answering: the cancel ends the send at once, not
// after a block's time and not at the stall.
TEST_F(TransferTest, ACancelEndsASendToASilentAmigaAtOnce) {
  ReadFrom("out.bin", Data());
  context.totalBytes = 3500;
  uint32_t cancelAt = 0;
  const uint32_t sentAt = line.fakeClock().now();
  line.OnIdle([&](MemoryLine& l) {
    if (cancelAt == 0 && l.fakeClock().now() - sentAt >= 2 * BlockTimeMs(&l, 1024)) {
      context.cancelRequested = 1;
      cancelAt = l.fakeClock().now();
    }
  });
  TransferOutcome outcome;
  EXPECT_EQ(SendBlocks(context, &outcome), Outcome::kCancelled);  // nobody answers the first block
  EXPECT_EQ(outcome.end, Outcome::kCancelled);
  EXPECT_EQ(Text(Slice4({line.written().end() - 4, line.written().end()})), "ABRT");
  EXPECT_LT(line.fakeClock().now() - cancelAt, BlockTimeMs(&line, 1024));
}

}  // namespace
}  // namespace mivo::testing
