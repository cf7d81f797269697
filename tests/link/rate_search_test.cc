// The search for the Amiga's rate against a companion that reads its input
// four bytes at a time: bytes sent at a wrong rate reach it as other bytes,
// in another number, and knock it out of step with the PC's words.
#include "link/rate_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "link/command_words.h"
#include "link/link_texts.h"
#include "serial/serial_ops.h"
#include "sim/line_model.h"
#include "tests/support/memory_line.h"

namespace mivo {
namespace {

using testing::MemoryLine;

// The companion's side of the line: it hears what the PC writes as a UART at
// its own rate hears it, takes the bytes as words of four and answers "?CON"
// alone, as the PC hears it at the PC's rate. `offset` bytes of noise have
// reached it before the test begins.
class WordCompanion {
 public:
  WordCompanion(MemoryLine& line, uint32_t rate, size_t offset) : rate_(rate) {
    heard_.assign(offset, 0x55);
    line.OnWrite([this](MemoryLine& l, const std::vector<uint8_t>& written) {
      const std::vector<uint8_t> heard =
          sim::AsHeardAt(written.data(), written.size(), l.GetBaudRate(), rate_);
      heard_.insert(heard_.end(), heard.begin(), heard.end());
      while (heard_.size() - taken_ >= 4) {
        const uint8_t* word = heard_.data() + taken_;
        taken_ += 4;
        if (!IsWord(word, words::kCon)) continue;  // a word it does not know goes by
        ++answers_;
        const std::vector<uint8_t> answer = sim::AsHeardAt(
            reinterpret_cast<const uint8_t*>(words::kCont), 4, rate_, l.GetBaudRate());
        l.DeliverAfter(2, answer);
      }
    });
  }
  // How far into a word the companion is.
  size_t Offset() const { return (heard_.size() - taken_) % 4; }
  int answers() const { return answers_; }

 private:
  uint32_t rate_;
  std::vector<uint8_t> heard_;
  size_t taken_ = 0;
  int answers_ = 0;
};

struct SearchRig {
  MemoryLine line;
  std::array<uint8_t, kTransferBufferSize> buffer{};
  TransferContext context;
  SearchRig() {
    context.port = &line;
    context.buffer = buffer.data();
    context.waitTimeMs = 800;
  }
};

TEST(RateSearch, TheProbeCarriesTheWordAtEachOfTheFourOffsets) {
  const std::vector<uint8_t> bytes = AlignedProbeBytes();
  const std::string expected = std::string("?CON") + std::string(1, '\0') + "?CON" +
                               std::string(2, '\0') + "?CON" + std::string(3, '\0') + "?CON";
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
  // A companion that is k bytes into a word reads exactly one of them whole.
  for (size_t k = 0; k < 4; ++k) {
    int whole = 0;
    for (size_t at = (4 - k) % 4; at + 4 <= bytes.size(); at += 4) {
      whole += IsWord(bytes.data() + at, words::kCon) ? 1 : 0;
    }
    EXPECT_EQ(whole, 1) << k;
  }
}

TEST(RateSearch, RatesAreTriedFromThePortsOwnThenInTheNegotiationsOrder) {
  EXPECT_EQ(RatesToSearch(9600),
            (std::vector<uint32_t>{9600, 19200, 21600, 24000, 26400, 28800, 31200}));
  EXPECT_EQ(RatesToSearch(28800),
            (std::vector<uint32_t>{28800, 9600, 19200, 21600, 24000, 26400, 31200}));
  EXPECT_EQ(RatesToSearch(115200),
            (std::vector<uint32_t>{115200, 9600, 19200, 21600, 24000, 26400, 28800, 31200}));
  EXPECT_EQ(RateAnswerMs(800), 400u);
  EXPECT_EQ(RateAnswerMs(0), 200u);
  EXPECT_EQ(RateAnswerMs(10000), 2000u);
}

// Whatever rate it runs at and however far out of step it is, the search finds
// the companion and leaves it in step: a plain probe at that rate answers.
TEST(RateSearch, FindsTheCompanionAndLeavesItInStep) {
  for (uint32_t amigaRate : {9600u, 19200u, 31200u}) {
    for (uint32_t pcRate : {9600u, 28800u}) {
      for (size_t offset : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE("Amiga at " + std::to_string(amigaRate) + ", PC at " + std::to_string(pcRate) +
                     ", " + std::to_string(offset) + " bytes in");
        SearchRig rig;
        rig.line.SetBaudRate(pcRate);
        WordCompanion amiga(rig.line, amigaRate, offset);
        const RateSearch search = SearchBaudRates(rig.context, RatesToSearch(pcRate));
        ASSERT_TRUE(search.found);
        EXPECT_EQ(search.rate, amigaRate);
        EXPECT_EQ(search.tried.back(), amigaRate);
        EXPECT_EQ(rig.line.GetBaudRate(), pcRate) << "the caller switches";
        EXPECT_EQ(amiga.Offset(), 0u);
        rig.line.SetBaudRate(amigaRate);
        const int before = amiga.answers();
        EXPECT_TRUE(ProbeConnection(rig.context));
        EXPECT_EQ(amiga.answers(), before + 1);
      }
    }
  }
}

// Nothing answers at any rate: every rate is tried once and the port is left
// at the rate it had. The search stays bounded: one wait of RateAnswerMs a
// rate, and the settling around it.
TEST(RateSearch, GivesUpCleanlyWhenNothingAnswers) {
  for (uint32_t pcRate : {9600u, 31200u}) {
    SearchRig rig;
    rig.line.SetBaudRate(pcRate);
    const uint32_t start = rig.line.fakeClock().NowMs();
    const RateSearch search = SearchBaudRates(rig.context, RatesToSearch(pcRate));
    EXPECT_FALSE(search.found);
    EXPECT_EQ(search.tried, RatesToSearch(pcRate));
    EXPECT_EQ(rig.line.GetBaudRate(), pcRate);
    const uint32_t took = rig.line.fakeClock().NowMs() - start;
    EXPECT_LE(took, 7u * (2 * RateAnswerMs(800) + 100));
  }
}

// A rate the port refuses is left out; the others are still tried.
TEST(RateSearch, ARateThePortRefusesIsLeftOut) {
  SearchRig rig;
  rig.line.RefuseRate(19200);
  WordCompanion amiga(rig.line, 21600, 2);
  const RateSearch search = SearchBaudRates(rig.context, RatesToSearch(9600));
  ASSERT_TRUE(search.found);
  EXPECT_EQ(search.rate, 21600u);
  EXPECT_EQ(search.tried, (std::vector<uint32_t>{9600, 21600}));
}

}  // namespace
}  // namespace mivo
