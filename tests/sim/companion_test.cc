#include "sim/companion.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace mivo::sim {
namespace {

// A link fed from a script: it stops once the PC's bytes are used up.
class ScriptLink final : public PeerLink {
 public:
  explicit ScriptLink(const std::string& fromPc) : input_(fromPc.begin(), fromPc.end()) {}
  size_t Read(uint8_t* dst, size_t count, uint32_t) override {
    size_t n = 0;
    while (n < count && !input_.empty()) {
      dst[n++] = input_.front();
      input_.pop_front();
    }
    return n;
  }
  bool Write(const uint8_t* src, size_t count) override {
    output.append(reinterpret_cast<const char*>(src), count);
    return true;
  }
  uint32_t PcBaudRate() override { return 9600; }
  // True as soon as the last byte is taken, so a word that ends the script must still be answered
  // after this turns true.
  bool Stopping() const override { return input_.empty(); }
  std::string output;

 private:
  std::deque<uint8_t> input_;
};

std::string Serve(const std::string& fromPc, SimConfig config = {}) {
  ScriptLink link(fromPc);
  Companion(std::move(config)).Serve(link);
  return link.output;
}

TEST(Companion, AnswersTheProbe) { EXPECT_EQ(Serve("?CON"), "CONT"); }

TEST(Companion, FindsItsWordsAgainAfterJunk) {
  struct Case {
    std::string fromPc;
    std::string answer;
  };
  // In ?CO?CON the second ? breaks off one word and must itself start the next. The explicit
  // length, 3 junk bytes plus 2 words of 4, keeps the leading zero byte from ending the string.
  const Case cases[] = {
      {"x?CON", "CONT"},
      {"?CO?CON", "CONT"},
      {std::string("\0\xff\x13?CON?CON", 11), "CONTCONT"},
      {"??CONCON?CON", "CONTCONT"},
      {"?CONx", "CONT"},
  };
  for (const auto& c : cases) EXPECT_EQ(Serve(c.fromPc), c.answer) << c.fromPc;
}

TEST(Companion, IgnoresWordsItHasNoExchangeFor) {
  EXPECT_EQ(Serve("OKOKTITIABRTNONO?CON"), "CONT");
}

TEST(Companion, AProbeRightBehindACancelledSendIsAnswered) {
  // The PC cancels a write-disk after its first block, and its next command
  // probes at once: "?CON" comes right behind the "ABRT" that stands where the
  // second block was due.
  std::string fromPc = "SDIS" + std::string(1024, 'x');
  fromPc += std::string("\x00\x01\xE0\x00", 4);  // the block's byte sum
  fromPc += "ABRT?CON";
  EXPECT_EQ(Serve(fromPc), "OKOKOKOKCONT");
}

TEST(Companion, AProbeWhereABlockWasDueEndsTheReceiveAndIsAnswered) {
  // The PC's adapter was pulled after the first block and plugged back: the
  // command that follows probes where the second block was due.
  std::string fromPc = "SDIS" + std::string(1024, 'x');
  fromPc += std::string("\x00\x01\xE0\x00", 4);
  fromPc += "?CON";
  EXPECT_EQ(Serve(fromPc), "OKOKOKOKCONT");
}

TEST(Companion, SilentFaultAnswersNothing) {
  SimConfig config;
  config.faults.silent = true;
  EXPECT_EQ(Serve("?CON?CON", config), "");
}

}  // namespace
}  // namespace mivo::sim
