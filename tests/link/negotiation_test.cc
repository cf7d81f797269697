/*
 * Checks how a new block length and line rate are agreed with the companion: first the four
 * parameter bytes alone, then the whole exchange on an in-memory line with a fake clock. Rig plays
 * the companion and logs each write with its time and rate, so the tests can pin the order: trial
 * of the rate on the PC's port, SPAR and the parameters at the old rate, two waits, then OKOK at
 * the new rate. The rate history shows where each outcome leaves the port.
 */
#include "link/negotiation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/status_rows.h"
#include "link/command_words.h"
#include "link/link_texts.h"
#include "link/negotiation_texts.h"
#include "serial/serial_ops.h"
#include "tests/support/memory_line.h"

namespace mivo {
namespace {

using testing::MemoryLine;

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> bytes;
  for (int v : values) bytes.push_back(static_cast<uint8_t>(v));
  return bytes;
}

TEST(LineParameters, TravelAsTwoBigEndianSixteenBitValues) {
  struct Case {
    uint32_t blockLength, baudRate;
    std::vector<uint8_t> bytes;
  };
  // The high byte goes first: 1,024 is 4 * 256, so 04 00, and 9,600 is 0x2580, so 25 80. In the
  // last case 0x12345 keeps 0x2345 and 0x10000 + 300 keeps 300, which is 01 2C.
  const Case cases[] = {
      {1024, 9600, Bytes({0x04, 0x00, 0x25, 0x80})},
      {1024, 19200, Bytes({0x04, 0x00, 0x4B, 0x00})},
      {4096, 31200, Bytes({0x10, 0x00, 0x79, 0xE0})},
      {0x12345, 0x10000 + 300, Bytes({0x23, 0x45, 0x01, 0x2C})},  // only the low 16 bits
  };
  for (const auto& c : cases) {
    TransferContext context;
    context.blockLength = c.blockLength;
    context.newBaudRate = c.baudRate;
    const auto encoded = EncodeLineParameters(LineParametersOf(context));
    EXPECT_EQ(std::vector<uint8_t>(encoded.begin(), encoded.end()), c.bytes)
        << c.blockLength << " " << c.baudRate;
  }
}

// One write of the PC: when it happened and at which rate the line ran.
struct Write {
  uint32_t at;
  // Read at the moment of the write, so it shows on which side of the switch the bytes went out.
  uint32_t rate;
  std::string bytes;
};

// The PC's side on the in-memory line; the companion answers the "OKOK" that
// reaches it at the new rate with `reply`, or with garbage at another rate.
struct Rig {
  MemoryLine line;
  StatusRows rows;
  TransferContext context;
  std::vector<Write> writes;

  Rig(uint32_t blockLength, uint32_t rate, uint32_t waitTimeMs, std::string reply) {
    context.port = &line;
    context.statusList = &rows;
    context.blockLength = blockLength;
    context.newBaudRate = rate;
    context.waitTimeMs = waitTimeMs;
    // A row left from earlier work; the tests compare the complete list, so it must be gone when
    // the negotiation ends.
    rows.Insert(0, "a listing row");
    // Copies rate and reply, since the constructor's parameters are gone when the hook runs. It
    // also holds this, so a Rig must stay where it was built.
    line.OnWrite([this, rate, reply](MemoryLine& l, const std::vector<uint8_t>& written) {
      const std::string text(written.begin(), written.end());
      writes.push_back({l.fakeClock().now(), l.GetBaudRate(), text});
      // SPAR and the parameters are logged but get no reply; an empty reply plays a silent
      // companion.
      if (text != words::kOkok || reply.empty()) return;
      l.DeliverAfter(30, l.GetBaudRate() == rate ? reply : std::string("\xF0\x0F\xAA\x55", 4));
    });
  }
};

TEST(NegotiateParameters, SendsTheEightBytesThenSwitchesAndConfirmsAtTheNewRate) {
  Rig rig(1024, 9600, 800, "OKOK");
  // This call is the first 19,200 in the rate history below; the trial adds 9,600 and 19,200, the
  // real switch the last 9,600.
  rig.line.SetBaudRate(19200);  // the line runs at 19,200: going down to 9,600
  const uint32_t start = rig.line.fakeClock().now();

  EXPECT_EQ(NegotiateParameters(rig.context), Outcome::kComplete);

  ASSERT_EQ(rig.writes.size(), 3u);
  EXPECT_EQ(rig.writes[0].bytes + rig.writes[1].bytes, std::string("SPAR\x04\x00\x25\x80", 8));
  EXPECT_EQ(rig.writes[0].at, start);
  EXPECT_EQ(rig.writes[1].at, start) << "nothing waits before the record is out";
  EXPECT_EQ(rig.writes[1].rate, 19200u) << "the record goes at the old rate";
  EXPECT_EQ(rig.writes[2].bytes, "OKOK");
  EXPECT_EQ(rig.writes[2].at - start, 2u * 1800) << "two waits of waitTimeMs + 1,000";
  EXPECT_EQ(rig.writes[2].rate, 9600u);
  // The new rate is tried on the PC's own port before it is offered.
  EXPECT_EQ(rig.line.rateHistory(), (std::vector<uint32_t>{19200, 9600, 19200, 9600}));
  EXPECT_EQ(rig.rows.Rows(),
            (std::vector<std::string>{texts::kNewParameters, "Buffer=1024 - BaudRate=9600"}));
}

TEST(NegotiateParameters, ARefusalOrGarbageGivesTheFailurePairAndLeavesTheNewRate) {
  struct Case {
    const char* name;
    std::string reply;
  };
  const Case cases[] = {
      {"NONO", "NONO"},
      {"lower case", "okok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(2048, 19200, 0, c.reply);
    const uint32_t start = rig.line.fakeClock().now();
    EXPECT_EQ(NegotiateParameters(rig.context), Outcome::kRefused);
    EXPECT_EQ(rig.rows.Rows(),
              (std::vector<std::string>{texts::kBadParameters, texts::kBadParametersAdvice}));
    ASSERT_EQ(rig.writes.size(), 3u);
    EXPECT_EQ(rig.writes[0].bytes + rig.writes[1].bytes, std::string("SPAR\x08\x00\x4B\x00", 8));
    // (0 + 1,000) ms, twice.
    EXPECT_EQ(rig.writes[2].at - start, 2000u) << "a wait time of 0 still waits 1,000 ms twice";
    // Trial, return and switch: no fourth entry, because a refusal after the switch does not put
    // the old rate back.
    EXPECT_EQ(rig.line.rateHistory(), (std::vector<uint32_t>{19200, 9600, 19200}));
    EXPECT_EQ(rig.line.GetBaudRate(), 19200u) << "the caller restores";
  }
}

// `baud 31200` on an adapter that cannot run at 31,200: the Amiga is not
// asked, so it is not left at a rate the PC cannot follow.
TEST(NegotiateParameters, ARateThePcsPortRefusesIsNeverOffered) {
  Rig rig(1024, 31200, 800, "OKOK");
  // The trial on the PC's own port fails, so the negotiation ends before SPAR and before any wait.
  rig.line.RefuseRate(31200);
  const uint32_t start = rig.line.fakeClock().now();
  EXPECT_EQ(NegotiateParameters(rig.context), Outcome::kRefused);
  EXPECT_TRUE(rig.writes.empty());
  EXPECT_EQ(rig.line.GetBaudRate(), 9600u);
  EXPECT_EQ(rig.line.fakeClock().now(), start) << "no wait for an exchange that never began";
  EXPECT_EQ(rig.rows.Rows(),
            (std::vector<std::string>{texts::kBadParameters,
                                      "This PC's serial port cannot run at 31200 baud: nothing was "
                                      "asked of the Amiga, both ends stay at 9600 baud"}));
}

TEST(NegotiateParameters, ASilentCompanionIsARefusalAfterABoundedWait) {
  Rig rig(1024, 19200, 800, "");
  const uint32_t start = rig.line.fakeClock().now();
  EXPECT_EQ(NegotiateParameters(rig.context), Outcome::kRefused);
  EXPECT_FALSE(rig.line.starved());
  const uint32_t spent = rig.line.fakeClock().now() - start;
  // Both waits pass before OKOK goes out, 3,600 ms in all; then the missing reply costs one stall
  // time, with 200 ms of slack.
  EXPECT_GE(spent, 2u * 1800 + kReplyStallMs);
  EXPECT_LT(spent, 2u * 1800 + kReplyStallMs + 200);
  EXPECT_EQ(rig.rows.Rows(),
            (std::vector<std::string>{texts::kBadParameters, texts::kBadParametersAdvice}));
}

TEST(NegotiateParameters, NoiseBeforeTheReplyCountsAmongItsFourBytes) {
  Rig rig(1024, 19200, 800, "OKOK");
  // 2,500 ms falls in the second of the two 1,800 ms waits, before OKOK goes out at 3,600. The
  // four bytes read are then 7F, O, K, O, which is no OKOK, and the final K stays behind.
  rig.line.DeliverAfter(2500, "\x7F");  // the change of rate garbles a byte
  EXPECT_EQ(NegotiateParameters(rig.context), Outcome::kRefused);
  EXPECT_EQ(rig.line.Pending(), 1u) << "the reply's last byte stays queued";
}

}  // namespace
}  // namespace mivo
