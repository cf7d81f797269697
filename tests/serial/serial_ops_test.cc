/*
 * Checks the serial helpers for big-endian words, line errors, draining and bounded reads against
 * an in-memory line. Where a test needs a line, it scripts a MemoryLine with bytes that come now
 * or after a delay, calls a helper, then compares the result with the line's query count, queue or
 * clock. Time is the line's fake clock, so stalls of seconds are measured exactly. SharedDevice
 * wraps such a line and overstates its queue, to show that the helpers do not block on bytes they
 * were promised.
 */
#include "serial/serial_ops.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>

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
    // Starts at 7, which no case expects, so a helper that leaves the output untouched fails.
    uint32_t value = 7;
    EXPECT_EQ(ReadBigEndian32(&line, value), 4u);
    EXPECT_EQ(value, c.value);
  }
}

TEST(ReadBigEndian32, BytesThatDidNotArriveCountAsZero) {
  MemoryLine line;
  // Finite time-outs let the read end short; with all-zero ones it would wait for the full four
  // bytes.
  line.SetReadTimeouts({100, 10, 10});
  line.Deliver(std::vector<uint8_t>{0x12, 0x34});
  uint32_t value = 7;
  EXPECT_EQ(ReadBigEndian32(&line, value), 2u);
  // The bytes that came keep the top places, 0x12 << 24 and 0x34 << 16, and the old 7 does not
  // show through.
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
  // The first query reports the framing error and clears it; the second finds the line clean.
  EXPECT_EQ(line.queries(), 2);
}

TEST(WaitLineClear, GivesUpAfter33QueriesWhileErrorsKeepComing) {
  MemoryLine line;
  line.SetStickyErrors(kLineOverrun);
  EXPECT_FALSE(WaitLineClear(&line));
  // Sticky errors survive each query, so only the bound ends the loop, and 33 is exact.
  EXPECT_EQ(line.queries(), 33);
}

TEST(DrainInput, EmptyQueueReadsNothing) {
  MemoryLine line;
  std::array<uint8_t, kTransferBufferSize> buffer{};
  // A marker in the zeroed buffer: a read of even one byte would overwrite it.
  buffer[0] = 0xAA;
  DrainInput(&line, buffer.data());
  EXPECT_EQ(buffer[0], 0xAA);
}

TEST(DrainInput, DiscardsMoreThanOneBufferAndClearsErrors) {
  MemoryLine line;
  // 1000 bytes more than the buffer holds, so one read cannot empty the queue.
  line.Deliver(std::vector<uint8_t>(kTransferBufferSize + 1000, 0x55));
  line.InjectErrors(kLineOverrun | kLineRxOver);
  std::array<uint8_t, kTransferBufferSize> buffer{};
  DrainInput(&line, buffer.data());
  // Queried once and kept, because a query clears the errors it reports.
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
  // Only the three bytes of "new" are left: the drain took "old" and did not wait the 10 ms for
  // more.
  EXPECT_EQ(line.Pending(), 3u);
}

TEST(ReadBounded, TakesBytesAsTheyComeAcrossPauses) {
  MemoryLine line;
  line.DeliverAfter(1000, "AB");
  line.DeliverAfter(3000, "CD");
  uint8_t got[4] = {};
  // The stall limit counts from the last arrival, not from the start: "CD" comes at 3000, past
  // 2500, but only 2000 after "AB".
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
  // The read must sit out the whole 2000 ms of silence, yet give up before "CD" comes at 5000.
  EXPECT_GE(line.fakeClock().now() - start, 2000u);
  EXPECT_LT(line.fakeClock().now() - start, 5000u);
}

TEST(ReadBounded, OnceBytesHaveComeTheGapTakesThePlaceOfTheStall) {
  MemoryLine line;
  line.DeliverAfter(3000, "AB");
  line.DeliverAfter(5000, "CD");
  uint8_t got[4] = {};
  const uint32_t start = line.fakeClock().now();
  // The third value is the gap. "AB" comes at 3000, so the read ends near 3000 + 200 = 3200; under
  // the 10000 stall alone it would also have taken "CD" at 5000.
  const BoundedRead read = ReadBounded(&line, got, 4, {10000, nullptr, 200});
  EXPECT_EQ(read.end, ReadEnd::kStalled);
  EXPECT_EQ(read.count, 2u);
  // The long wait for the first byte, then only the gap.
  EXPECT_GE(line.fakeClock().now() - start, 3200u);
  EXPECT_LT(line.fakeClock().now() - start, 3300u);
}

TEST(ReadBounded, EndsOnCancel) {
  MemoryLine line;
  // Set before the read starts, so the 60000 ms stall must not be waited out.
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

// A device that a second reader shares (a modem manager, a program run as
// root): the driver counts bytes as queued that the other reader takes before
// this one's read, so a read of "what is queued" finds nothing.
class SharedDevice final : public SerialPort {
 public:
  explicit SharedDevice(MemoryLine& line) : line_(line) {}
  uint32_t taken = 4;  // bytes counted as queued that the other reader takes
  LineStatus QueryStatus() override {
    LineStatus status = line_.QueryStatus();
    status.queued += taken;
    return status;
  }
  // Overstated like QueryStatus, so a helper meets the same false count whichever call it uses.
  uint32_t QueuedBytes() override { return line_.QueuedBytes() + taken; }
  void PurgeInput() override { line_.PurgeInput(); }
  void PurgeOutput() override { line_.PurgeOutput(); }
  void DrainOutput() override { line_.DrainOutput(); }
  uint32_t Read(uint8_t* dst, uint32_t count) override {
    // Once read, the other reader has had them.
    const uint32_t got = line_.Read(dst, count);
    // The surplus disappears with the first read. On an empty line the count goes 4, then 0, so a
    // loop that drains until nothing is queued can end.
    taken = 0;
    return got;
  }
  uint32_t Write(const uint8_t* src, uint32_t count) override { return line_.Write(src, count); }
  bool SetBaudRate(uint32_t rate) override { return line_.SetBaudRate(rate); }
  uint32_t GetBaudRate() override { return line_.GetBaudRate(); }
  void SetReadTimeouts(const ReadTimeouts& t) override { line_.SetReadTimeouts(t); }
  ReadTimeouts GetReadTimeouts() override { return line_.GetReadTimeouts(); }
  void WaitForInput(uint32_t queued, uint32_t ms) override { line_.WaitForInput(queued, ms); }
  Clock& clock() override { return line_.clock(); }

 private:
  // Borrowed, not owned: the line must outlive this wrapper.
  MemoryLine& line_;
};

TEST(ReadsOfWhatIsQueued, NeverWaitForBytesAnotherReaderTook) {
  // The port's own time-outs are the link's default: a read waits for its count.
  for (const char* what : {"ReadBounded", "DrainInput", "ReadQueued"}) {
    SCOPED_TRACE(what);
    MemoryLine line;
    SharedDevice device(line);
    std::array<uint8_t, kTransferBufferSize> buffer{};
    // A std::string, so that the comparisons below look at the text and not at pointers.
    const std::string name = what;
    if (name == "ReadBounded") {
      std::atomic<uint8_t> cancel{0};
      const BoundedRead read = ReadBounded(&device, buffer.data(), 4, {2000, &cancel});
      EXPECT_EQ(read.end, ReadEnd::kStalled);
      EXPECT_EQ(read.count, 0u);
    } else if (name == "DrainInput") {
      DrainInput(&device, buffer.data());
    } else {
      EXPECT_EQ(ReadQueued(&device, buffer.data(), 4), 0u);
    }
    // A read that would have waited for ever on the real device.
    EXPECT_FALSE(line.starved());
    // A helper that changes the time-outs for its own reads must put them back, or later reads
    // that count on waiting would come back short.
    EXPECT_EQ(line.GetReadTimeouts(), ReadTimeouts{});
  }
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
