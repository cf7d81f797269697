#include "serial/serial_ops.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/support/memory_line.h"

namespace mivo {
namespace {

using testing::MemoryLine;

TEST(ReadBigEndian32, FirstByteOnTheWireIsTheMostSignificant) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t value;
  };
  const Case cases[] = {
      {{0x00, 0x00, 0x04, 0x00}, 1024},
      {{0x00, 0x0D, 0xC0, 0x00}, 901120},
      {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFu},
      {{0x80, 0x00, 0x00, 0x01}, 0x80000001u},
  };
  for (const auto& c : cases) {
    MemoryLine line;
    line.Deliver(c.bytes);
    uint32_t value = 7;
    EXPECT_EQ(ReadBigEndian32(&line, value), 4u);
    EXPECT_EQ(value, c.value);
  }
}

TEST(ReadBigEndian32, BytesThatDidNotArriveCountAsZero) {
  MemoryLine line;
  line.SetReadTimeouts({100, 10, 10});
  line.Deliver(std::vector<uint8_t>{0x12, 0x34});
  uint32_t value = 7;
  EXPECT_EQ(ReadBigEndian32(&line, value), 2u);
  EXPECT_EQ(value, 0x12340000u);
}

TEST(BigEndian32, RoundTrips) {
  uint8_t bytes[4];
  PutBigEndian32(0x0DC000u, bytes);
  EXPECT_EQ(bytes[0], 0x00);
  EXPECT_EQ(bytes[1], 0x0D);
  EXPECT_EQ(bytes[2], 0xC0);
  EXPECT_EQ(bytes[3], 0x00);
  EXPECT_EQ(BigEndian32(bytes), 0x0DC000u);
}

TEST(WaitLineClear, CleanLineTakesASingleQuery) {
  MemoryLine line;
  EXPECT_TRUE(WaitLineClear(&line));
  EXPECT_EQ(line.queries(), 1);
}

TEST(WaitLineClear, PendingErrorIsClearedByTheFirstQuery) {
  MemoryLine line;
  line.InjectErrors(kLineFrame);
  EXPECT_TRUE(WaitLineClear(&line));
  EXPECT_EQ(line.queries(), 2);
}

TEST(WaitLineClear, GivesUpAfter33QueriesWhileErrorsKeepComing) {
  MemoryLine line;
  line.SetStickyErrors(kLineOverrun);
  EXPECT_FALSE(WaitLineClear(&line));
  EXPECT_EQ(line.queries(), 33);
}

TEST(DrainInput, EmptyQueueReadsNothing) {
  MemoryLine line;
  std::array<uint8_t, kTransferBufferSize> buffer{};
  buffer[0] = 0xAA;
  DrainInput(&line, buffer.data());
  EXPECT_EQ(buffer[0], 0xAA);
}

TEST(DrainInput, DiscardsMoreThanOneBufferAndClearsErrors) {
  MemoryLine line;
  line.Deliver(std::vector<uint8_t>(kTransferBufferSize + 1000, 0x55));
  line.InjectErrors(kLineOverrun | kLineRxOver);
  std::array<uint8_t, kTransferBufferSize> buffer{};
  DrainInput(&line, buffer.data());
  const LineStatus after = line.QueryStatus();
  EXPECT_EQ(after.queued, 0u);
  EXPECT_EQ(after.errors, 0u);
  EXPECT_FALSE(line.starved());
}

TEST(DrainInput, LeavesBytesThatArriveLater) {
  MemoryLine line;
  line.Deliver("old");
  line.DeliverAfter(10, "new");
  std::array<uint8_t, kTransferBufferSize> buffer{};
  DrainInput(&line, buffer.data());
  EXPECT_EQ(line.Pending(), 3u);
}

TEST(ReadBounded, TakesBytesAsTheyComeAcrossPauses) {
  MemoryLine line;
  line.DeliverAfter(1000, "AB");
  line.DeliverAfter(3000, "CD");
  uint8_t got[4] = {};
  const BoundedRead read = ReadBounded(&line, got, 4, {2500, nullptr});
  EXPECT_EQ(read.end, ReadEnd::kComplete);
  EXPECT_EQ(read.count, 4u);
  EXPECT_EQ(std::string(got, got + 4), "ABCD");
}

TEST(ReadBounded, StallsWhenThePeerFallsSilentPartWay) {
  MemoryLine line;
  line.Deliver("AB");
  line.DeliverAfter(5000, "CD");
  uint8_t got[4] = {};
  const uint32_t start = line.fakeClock().now();
  const BoundedRead read = ReadBounded(&line, got, 4, {2000, nullptr});
  EXPECT_EQ(read.end, ReadEnd::kStalled);
  EXPECT_EQ(read.count, 2u);
  EXPECT_GE(line.fakeClock().now() - start, 2000u);
  EXPECT_LT(line.fakeClock().now() - start, 5000u);
}

TEST(ReadBounded, OnceBytesHaveComeTheGapTakesThePlaceOfTheStall) {
  MemoryLine line;
  line.DeliverAfter(3000, "AB");
  line.DeliverAfter(5000, "CD");
  uint8_t got[4] = {};
  const uint32_t start = line.fakeClock().now();
  const BoundedRead read = ReadBounded(&line, got, 4, {10000, nullptr, 200});
  EXPECT_EQ(read.end, ReadEnd::kStalled);
  EXPECT_EQ(read.count, 2u);
  // The long wait for the first byte, then only the gap.
  EXPECT_GE(line.fakeClock().now() - start, 3200u);
  EXPECT_LT(line.fakeClock().now() - start, 3300u);
}

TEST(ReadBounded, EndsOnCancel) {
  MemoryLine line;
  std::atomic<uint8_t> cancel{1};
  uint8_t got[4] = {};
  const BoundedRead read = ReadBounded(&line, got, 4, {60000, &cancel});
  EXPECT_EQ(read.end, ReadEnd::kCancelled);
  EXPECT_LT(line.fakeClock().now(), 1000u);
}

TEST(ReadBounded, WithoutAPortNothingArrives) {
  uint8_t got[4] = {};
  EXPECT_EQ(ReadBounded(nullptr, got, 4, {10, nullptr}).end, ReadEnd::kStalled);
}

TEST(NullPort, WritesAndReadsMoveNothing) {
  const uint8_t word[4] = {'A', 'B', 'R', 'T'};
  uint8_t got[4] = {};
  EXPECT_EQ(PortWrite(nullptr, word, 4), 0u);
  EXPECT_EQ(PortRead(nullptr, got, 4), 0u);
  EXPECT_EQ(GetBaudRate(nullptr), 0u);
  EXPECT_FALSE(WaitLineClear(nullptr));
}

}  // namespace
}  // namespace mivo
