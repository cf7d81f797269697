/*
 * Plays the Amiga's half of a block transfer as two state machines without a thread of their own.
 * Each write of the PC on the MemoryLine calls OnWrite, which moves `phase_` on and delivers the
 * answer into the same line. AmigaSender cuts the PC's writes into four-byte words and answers
 * with blocks and checksums; AmigaReceiver takes each write as one whole item. Both ask the plan,
 * if one is set, how to distort an attempt, so the plan and the starting phase must be set before
 * the exchange begins.
 */
#include "tests/link/amiga_peers.h"

#include <algorithm>
#include <cstring>

#include "link/block_engine.h"

namespace mivo::testing {

std::vector<uint8_t> BigEndianBytes(uint32_t value) {
  return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// --- AmigaSender ---

AmigaSender::AmigaSender(MemoryLine& line, std::vector<uint8_t> data, uint32_t blockLength)
    : line_(line), data_(std::move(data)), blockLength_(blockLength) {
  // Rounds up: 2500 bytes in blocks of 1024 give 3523 / 1024 = 3. Empty data gives 0, raised to 1,
  // so an empty file still sends one block of padding.
  blockCount_ = std::max<uint32_t>(
      1, static_cast<uint32_t>((data_.size() + blockLength_ - 1) / blockLength_));
  // Blocks count from 1, so slot 0 stays unused.
  attempts_.assign(blockCount_ + 1, 0);
  // The callback holds `this`, so the line must not be written to through it once the sender is
  // gone.
  line_.OnWrite([this](MemoryLine&, const std::vector<uint8_t>& written) { OnWrite(written); });
}

void AmigaSender::StartNow() { SendBlock(); }

void AmigaSender::StartOnWord(const std::string& word) {
  startWord_ = word;
  phase_ = Phase::kWaitWord;
}

void AmigaSender::StartAfterName(const std::string& answer) {
  nameAnswer_ = answer;
  phase_ = Phase::kWaitCommand;
}

uint32_t AmigaSender::attempts(uint32_t block) const {
  return block < attempts_.size() ? attempts_[block] : 0;
}

// `block` must be at least 1. For 2500 bytes, block 3 starts at 2048 and holds 452 data bytes and
// 572 of padding.
std::vector<uint8_t> AmigaSender::Block(uint32_t block) const {
  std::vector<uint8_t> bytes(blockLength_, padding_);
  const size_t from = size_t{block - 1} * blockLength_;
  if (from < data_.size()) {
    const size_t n = std::min<size_t>(blockLength_, data_.size() - from);
    std::copy_n(data_.begin() + static_cast<long>(from), n, bytes.begin());
  }
  return bytes;
}

uint32_t AmigaSender::blockChecksum(uint32_t block) const {
  const auto bytes = Block(block);
  return ByteSum(bytes.data(), bytes.size());
}

// Counts the attempt before asking the plan, so the first try is attempt 1. The plan is asked
// again with the same numbers when the checksum is due, so it should give the same answer both
// times.
void AmigaSender::SendBlock() {
  const uint32_t attempt = ++attempts_[block_];
  const SendAttempt shape = plan_ ? plan_(block_, attempt) : SendAttempt{};
  auto bytes = Block(block_);
  bytes.resize(std::min<size_t>(bytes.size(), shape.dataBytes));
  // Measured after the cut: noise may follow the last byte sent, while the default position lies
  // beyond any block and adds none.
  if (shape.noiseAt <= bytes.size()) {
    bytes.insert(bytes.begin() + static_cast<long>(shape.noiseAt), shape.noise);
  }
  if (!bytes.empty()) line_.Deliver(bytes);
  phase_ = Phase::kAfterBlock;
}

void AmigaSender::OnWrite(const std::vector<uint8_t>& written) {
  // A path has no fixed length, so this write is handled before the split into words and is not
  // recorded in `words_`.
  if (phase_ == Phase::kWaitName) {
    // The path and its NUL, in one write.
    line_.Deliver(nameAnswer_);
    if (nameAnswer_ != "OKOK") {
      phase_ = Phase::kDone;
      return;
    }
    line_.Deliver(BigEndianBytes(static_cast<uint32_t>(data_.size())));
    SendBlock();
    return;
  }
  pending_.insert(pending_.end(), written.begin(), written.end());
  // An incomplete word waits for the next write: "OKOKOK" yields one "OKOK" and keeps "OK".
  while (pending_.size() >= 4) {
    const std::string word(pending_.begin(), pending_.begin() + 4);
    pending_.erase(pending_.begin(), pending_.begin() + 4);
    words_.push_back(word);
    if (word == "TITI") {
      stopped_ = true;
      phase_ = Phase::kDone;
      continue;
    }
    switch (phase_) {
      case Phase::kWaitWord:
        if (word == startWord_) SendBlock();
        break;
      case Phase::kWaitCommand:
        if (word == "RFIL") phase_ = Phase::kWaitName;
        // Leaves the loop, since what follows "RFIL" is a path, not a word.
        return;
      case Phase::kAfterBlock:
        if (word == "OKOK") {
          const SendAttempt shape = plan_ ? plan_(block_, attempts_[block_]) : SendAttempt{};
          // Sums the full padded block even when the plan sent it short or with noise, as a sender
          // unaware of the line's fault would.
          auto sum = BigEndianBytes(blockChecksum(block_) + (shape.wrongSum ? 1 : 0));
          sum.resize(std::min<size_t>(4, shape.sumBytes));
          if (shape.noiseAfterSum) sum.push_back(shape.noise);
          if (!sum.empty()) line_.Deliver(sum);
          phase_ = Phase::kAfterSum;
        } else if (word == "NONO") {
          // `block_` stays, so the same block goes out as a new attempt.
          SendBlock();
        }
        break;
      case Phase::kAfterSum:
        if (word == "OKOK") {
          if (block_ == blockCount_) {
            phase_ = Phase::kDone;
          } else {
            ++block_;
            SendBlock();
          }
        } else if (word == "NONO") {
          SendBlock();
        }
        break;
      default:
        break;
    }
  }
}

// --- AmigaReceiver ---

AmigaReceiver::AmigaReceiver(MemoryLine& line) : line_(line) {
  line_.OnWrite([this](MemoryLine&, const std::vector<uint8_t>& written) { OnWrite(written); });
}

void AmigaReceiver::ExpectHandshake(const std::string& nameAnswer, const std::string& sizeAnswer) {
  nameAnswer_ = nameAnswer;
  sizeAnswer_ = sizeAnswer;
  phase_ = Phase::kCommand;
}

void AmigaReceiver::Answer(const std::string& word) {
  if (!word.empty()) line_.Deliver(word);
}

void AmigaReceiver::OnWrite(const std::vector<uint8_t>& written) {
  // Compares the whole write, so a longer block that merely begins with these letters is no abort.
  const bool abrt = written.size() == 4 && std::memcmp(written.data(), "ABRT", 4) == 0;
  switch (phase_) {
    case Phase::kWord:
      // The word's content is not checked, here or for the command below; any write moves the
      // phase on.
      phase_ = Phase::kData;
      return;
    case Phase::kCommand:
      phase_ = Phase::kName;  // "SFIL"
      return;
    case Phase::kName:
      name_.assign(written.begin(), written.end());
      Answer(nameAnswer_);
      phase_ = nameAnswer_ == "OKOK" ? Phase::kSize : Phase::kDone;
      return;
    case Phase::kSize:
      if (abrt) {
        aborted_ = true;
        phase_ = Phase::kDone;
        return;
      }
      // Needs a write of at least four bytes, high byte first: 00 00 13 88 gives 5000.
      size_ = uint32_t{written[0]} << 24 | uint32_t{written[1]} << 16 | uint32_t{written[2]} << 8 |
              written[3];
      Answer(sizeAnswer_);
      phase_ = sizeAnswer_ == "OKOK" ? Phase::kData : Phase::kDone;
      return;
    case Phase::kData: {
      if (abrt) {
        aborted_ = true;
        phase_ = Phase::kDone;
        return;
      }
      current_ = written;
      attempts_.push_back(written);
      const ReceiveReply reply = plan_ ? plan_(block_, attempt_) : ReceiveReply{};
      Answer(reply.afterData);
      if (reply.afterData == "OKOK") {
        phase_ = Phase::kSum;
      } else {
        // A refusal or silence keeps the phase, so the next write is taken as the same block
        // again.
        ++attempt_;
      }
      return;
    }
    case Phase::kSum: {
      if (abrt) {
        aborted_ = true;
        phase_ = Phase::kDone;
        return;
      }
      const uint32_t sum = uint32_t{written[0]} << 24 | uint32_t{written[1]} << 16 |
                           uint32_t{written[2]} << 8 | written[3];
      sums_.push_back(sum);
      const ReceiveReply reply = plan_ ? plan_(block_, attempt_) : ReceiveReply{};
      const bool matches = sum == ByteSum(current_.data(), current_.size());
      // The plan can refuse a correct checksum but cannot accept a wrong one.
      const std::string answer = matches ? reply.afterSum : "NONO";
      Answer(answer);
      if (answer == "OKOK") {
        // Data is kept only once its checksum is confirmed, so a repeated block is stored once.
        accepted_.insert(accepted_.end(), current_.begin(), current_.end());
        ++block_;
        attempt_ = 1;
      } else {
        ++attempt_;
      }
      // Either way a block comes next: after a refusal the data is sent again, not just the
      // checksum. `size_` does not end the transfer here.
      phase_ = Phase::kData;
      return;
    }
    case Phase::kDone:
      // An abort is still noted after a refused handshake.
      if (abrt) aborted_ = true;
      return;
  }
}

}  // namespace mivo::testing
