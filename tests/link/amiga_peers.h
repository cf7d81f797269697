// The Amiga's side of the block exchanges, scripted on a MemoryLine: each
// write of the PC is answered as the companion would, with faults on demand.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/memory_line.h"

namespace mivo::testing {

// What goes out for one attempt at one block (both counted from 1).
struct SendAttempt {
  uint32_t dataBytes = 0xFFFFFFFF;  // how much of the block (all of it by default)
  uint32_t sumBytes = 4;            // how much of the checksum
  bool wrongSum = false;
  // A noise byte that the line adds before byte `noiseAt` of the block (the
  // block then reaches the PC one byte longer), or after the checksum.
  uint32_t noiseAt = 0xFFFFFFFF;
  bool noiseAfterSum = false;
  uint8_t noise = 0x55;
};

// The Amiga sending `data` in full-length blocks, padded with zeros.
class AmigaSender {
 public:
  using Plan = std::function<SendAttempt(uint32_t block, uint32_t attempt)>;

  AmigaSender(MemoryLine& line, std::vector<uint8_t> data, uint32_t blockLength = 1024);
  void SetPlan(Plan plan) { plan_ = std::move(plan); }
  // The bytes that fill the last block beyond the data.
  void SetPadding(uint8_t padding) { padding_ = padding; }

  // The first block goes out now / when the PC writes `word` ("RROM") / after
  // the PC has named the file ("RFIL", path): then `answer` and the size go first.
  void StartNow();
  void StartOnWord(const std::string& word);
  void StartAfterName(const std::string& answer = "OKOK");

  const std::vector<std::string>& words() const { return words_; }  // the PC's, in order
  uint32_t attempts(uint32_t block) const;
  uint32_t blockChecksum(uint32_t block) const;  // over the full padded block
  bool stopped() const { return stopped_; }      // "TITI" came

 private:
  enum class Phase { kIdle, kWaitWord, kWaitCommand, kWaitName, kAfterBlock, kAfterSum, kDone };
  void OnWrite(const std::vector<uint8_t>& written);
  void SendBlock();
  std::vector<uint8_t> Block(uint32_t block) const;

  MemoryLine& line_;
  std::vector<uint8_t> data_;
  uint32_t blockLength_;
  uint32_t blockCount_;
  Plan plan_;
  uint8_t padding_ = 0;
  Phase phase_ = Phase::kIdle;
  std::string startWord_;
  std::string nameAnswer_;
  uint32_t block_ = 1;
  std::vector<uint32_t> attempts_;
  std::vector<std::string> words_;
  std::vector<uint8_t> pending_;
  bool stopped_ = false;
};

// The Amiga's answers to one attempt at one block: "" stays silent.
struct ReceiveReply {
  std::string afterData = "OKOK";
  std::string afterSum = "OKOK";
};

// The Amiga taking blocks: it answers each block and each checksum, checks
// the checksum over exactly the bytes it got, and keeps what it accepted.
class AmigaReceiver {
 public:
  using Plan = std::function<ReceiveReply(uint32_t block, uint32_t attempt)>;

  explicit AmigaReceiver(MemoryLine& line);
  void SetPlan(Plan plan) { plan_ = std::move(plan); }
  // Expect "SFIL", the name and the size first, answering them with these.
  void ExpectHandshake(const std::string& nameAnswer = "OKOK",
                       const std::string& sizeAnswer = "OKOK");
  // Expect one command word ("SDIS") first, then the blocks at once.
  void ExpectWord() { phase_ = Phase::kWord; }

  const std::vector<std::vector<uint8_t>>& attemptsSeen() const { return attempts_; }
  const std::vector<uint8_t>& accepted() const { return accepted_; }
  const std::vector<uint32_t>& sums() const { return sums_; }
  std::string name() const { return name_; }
  uint32_t announcedSize() const { return size_; }
  bool aborted() const { return aborted_; }

 private:
  enum class Phase { kWord, kCommand, kName, kSize, kData, kSum, kDone };
  void OnWrite(const std::vector<uint8_t>& written);
  void Answer(const std::string& word);

  MemoryLine& line_;
  Plan plan_;
  Phase phase_ = Phase::kData;
  std::string nameAnswer_, sizeAnswer_;
  std::string name_;
  uint32_t size_ = 0;
  uint32_t block_ = 1;
  uint32_t attempt_ = 1;
  std::vector<uint8_t> current_;
  std::vector<std::vector<uint8_t>> attempts_;
  std::vector<uint8_t> accepted_;
  std::vector<uint32_t> sums_;
  bool aborted_ = false;
};

std::vector<uint8_t> BigEndianBytes(uint32_t value);
std::vector<uint8_t> Bytes(const std::string& text);

}  // namespace mivo::testing
