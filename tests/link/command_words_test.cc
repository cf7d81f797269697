/*
 * Checks how four-byte command words are written, how a yes is awaited and how the PC probes for
 * its companion. Everything runs on an in-memory line with a fake clock, so time limits can be
 * compared without real waiting. The waiting tests use a bare line, while most probe tests use a
 * rig that joins line, buffer and context and scripts the answer. That script must be installed
 * before the probe starts, because the write of the probe word triggers it. Failed probes, like
 * successful ones, are expected to leave all read timeouts at zero.
 */
#include "link/command_words.h"

#include <gtest/gtest.h>

#include "link/link_texts.h"
#include "serial/serial_ops.h"
#include "tests/support/memory_line.h"

namespace mivo {
namespace {

using testing::MemoryLine;

// A context on the in-memory line, as the program fills it before a command.
struct Rig {
  MemoryLine line;
  std::array<uint8_t, kTransferBufferSize> buffer{};
  TransferContext context;
  // The context points into this same object, so a copied rig would still refer to the line and
  // buffer of the original.
  Rig() {
    context.port = &line;
    context.buffer = buffer.data();
  }
  // The companion: answers the PC's "?CON" with `answer`, split as given.
  void AnswerProbe(std::vector<std::pair<uint32_t, std::string>> pieces) {
    // The pieces are captured by value because the callback runs after AnswerProbe has returned.
    line.OnWrite([pieces, this](MemoryLine& l, const std::vector<uint8_t>& written) {
      // Recorded at the moment of the write, since the probe has set the timeouts back to zero by
      // the time it returns.
      probeTimeouts = l.GetReadTimeouts();
      if (std::string(written.begin(), written.end()) != words::kCon) return;
      for (const auto& [afterMs, text] : pieces) l.DeliverAfter(afterMs, text);
    });
  }
  ReadTimeouts probeTimeouts;
};

TEST(SendCommandWord, WritesTheFourBytesAlone) {
  MemoryLine line;
  SendCommandWord(&line, words::kRrom);
  EXPECT_EQ(line.WrittenText(), "RROM");
}

TEST(WaitForOkok, OnlyTheExactWordIsAYes) {
  struct Case {
    std::string answer;
    bool yes;
  };
  // The near misses differ from the yes in a single letter or only in case. "CONT" is the right
  // answer to a probe but not here.
  const Case cases[] = {{"OKOK", true},  {"NONO", false}, {"okok", false}, {"OKOk", false},
                        {"XKOK", false}, {"OKXK", false}, {"CONT", false}};
  for (const auto& c : cases) {
    MemoryLine line;
    line.Deliver(c.answer);
    EXPECT_EQ(WaitForOkok(&line), c.yes) << c.answer;
    EXPECT_EQ(line.QueuedBytes(), 0u) << "the four bytes are consumed: " << c.answer;
  }
}

TEST(WaitForOkok, ReadsFourOfSixQueuedBytesAndLeavesTwo) {
  MemoryLine line;
  // The two extra bytes must stay queued, since whatever reads the line next would otherwise lose
  // its beginning.
  line.Deliver("OKOKAB");
  EXPECT_TRUE(WaitForOkok(&line));
  EXPECT_EQ(line.QueuedBytes(), 2u);
  uint8_t rest[2] = {};
  ASSERT_EQ(line.Read(rest, 2), 2u);
  EXPECT_EQ(rest[0], 'A');
  EXPECT_EQ(rest[1], 'B');
}

TEST(WaitForOkok, WaitsForASlowAnswerAndClearsLineErrorsMeanwhile) {
  MemoryLine line;
  line.InjectErrors(kLineFrame, 10);
  line.DeliverAfter(1500, "OK");
  // The second half comes 2500 ms after the first, so a pause that long must not use up the stall
  // time.
  line.DeliverAfter(4000, "OK");
  EXPECT_TRUE(WaitForOkok(&line));
  EXPECT_FALSE(line.starved());
}

TEST(WaitForOkok, ASilentCompanionIsARefusalAfterTheStallTime) {
  MemoryLine line;
  const uint32_t start = line.fakeClock().now();
  EXPECT_FALSE(WaitForOkok(&line));
  EXPECT_GE(line.fakeClock().now() - start, kReplyStallMs);
  EXPECT_LT(line.fakeClock().now() - start, kReplyStallMs + 100);
}

TEST(WaitForOkok, AnAnswerThatStopsPartWayIsARefusal) {
  MemoryLine line;
  line.DeliverAfter(100, "OK");
  EXPECT_FALSE(WaitForOkok(&line));
  // The stall time starts again with the two bytes at 100 ms; it does not run from the start of
  // the wait.
  EXPECT_GE(line.fakeClock().now(), 100 + kReplyStallMs);
}

TEST(WaitForOkok, ACancelEndsTheWait) {
  MemoryLine line;
  std::atomic<uint8_t> cancel{1};
  EXPECT_FALSE(WaitForOkok(&line, &cancel));
  EXPECT_LT(line.fakeClock().now(), 100u);
}

TEST(WaitForOkok, ALineThatGoesAwayIsARefusalAtOnce) {
  for (const char* before : {"", "OK"}) {
    SCOPED_TRACE(before);
    MemoryLine line;
    line.DeliverAfter(100, before);
    line.HangUpAfter(200);
    EXPECT_FALSE(WaitForOkok(&line));
    EXPECT_LT(line.fakeClock().now(), 1000u) << "waited for an answer that cannot come";
  }
}

TEST(ProbeConnection, ALineThatIsGoneFailsAtOnce) {
  Rig rig;
  rig.line.HangUp();
  EXPECT_FALSE(ProbeConnection(rig.context));
  EXPECT_LT(rig.line.fakeClock().now(), 100u);
  EXPECT_TRUE(rig.line.GetReadTimeouts().AllZero());
}

TEST(WaitForOkok, WithoutAPortItIsARefusal) { EXPECT_FALSE(WaitForOkok(nullptr)); }

TEST(ProbeConnection, SendsConAndTakesCont) {
  Rig rig;
  // Starts from timeouts that are not zero, so the last check proves that the probe itself reset
  // them.
  rig.line.SetReadTimeouts({ReadTimeouts::kNoWait, 0, 0});
  rig.AnswerProbe({{0, "CONT"}});
  EXPECT_TRUE(ProbeConnection(rig.context));
  EXPECT_EQ(rig.line.WrittenText(), "?CON");
  // At most 100 ms between bytes, and in total 1024 ms plus 1024 ms for each byte asked for.
  EXPECT_EQ(rig.probeTimeouts, (ReadTimeouts{100, 1024, 1024}));
  EXPECT_TRUE(rig.line.GetReadTimeouts().AllZero());
}

TEST(ProbeConnection, AnyOtherAnswerFailsAndStillLeavesZeroTimeouts) {
  for (const char* answer : {"CONX", "cont", "OKOK", "NONO"}) {
    Rig rig;
    rig.AnswerProbe({{0, answer}});
    EXPECT_FALSE(ProbeConnection(rig.context)) << answer;
    EXPECT_TRUE(rig.line.GetReadTimeouts().AllZero()) << answer;
  }
}

TEST(ProbeConnection, APauseOfMoreThan100MsInsideTheAnswerFails) {
  Rig rig;
  // The 150 ms pause breaks the 100 ms limit between bytes, although the whole answer would be
  // well within the total time.
  rig.AnswerProbe({{0, "CO"}, {150, "NT"}});
  EXPECT_FALSE(ProbeConnection(rig.context));
  EXPECT_TRUE(rig.line.GetReadTimeouts().AllZero());
}

TEST(ProbeConnection, ASlowButSteadyAnswerIsTaken) {
  Rig rig;
  // The limit between bytes does not apply before the first one: 3000 ms of waiting is fine, and
  // the 80 ms pause is below 100.
  rig.AnswerProbe({{3000, "CO"}, {3080, "NT"}});
  EXPECT_TRUE(ProbeConnection(rig.context));
}

TEST(ProbeConnection, StaleInputIsDrainedAndNotTakenForTheAnswer) {
  Rig rig;
  rig.line.Deliver("CONT");  // left over from an earlier exchange
  rig.AnswerProbe({});       // the companion is not running
  // Without the drain before the probe word, the old "CONT" would pass for an answer and the probe
  // would succeed.
  EXPECT_FALSE(ProbeConnection(rig.context));
  EXPECT_EQ(rig.line.QueuedBytes(), 0u);
}

TEST(ProbeConnection, NoCompanionFailsAfterTheTotalTimeout) {
  Rig rig;
  rig.AnswerProbe({});
  const uint32_t start = rig.line.fakeClock().now();
  EXPECT_FALSE(ProbeConnection(rig.context));
  // Four bytes are asked for, so the wait is 1024 + 4 * 1024 = 5120 ms exactly.
  EXPECT_EQ(rig.line.fakeClock().now() - start, 1024u + 4 * 1024u);
  EXPECT_TRUE(rig.line.GetReadTimeouts().AllZero());
}

TEST(ProbeConnection, WithoutAPortItFailsAtOnce) {
  TransferContext context;
  EXPECT_FALSE(ProbeConnection(context));
}

}  // namespace
}  // namespace mivo
