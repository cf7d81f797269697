/*
 * Checks the raw transfers, which move a file's bytes over the line without any handshake, against
 * an in-memory line and a fake clock. RawSend writes a block, shows a progress row and pauses,
 * pass after pass, up to the size taken at the start. RawReceive stores what arrives until a
 * cancel, the cap, an idle time, a lost line or a failing file ends it. Rig joins the line, the
 * status rows and a temporary file into one context, and CancelAt sits between the code and the
 * line to raise the cancel flag at a chosen time.
 */
#include "link/raw_stream.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/status_rows.h"
#include "link/raw_stream_texts.h"
#include "serial/serial_ops.h"
#include "tests/support/file_bytes.h"
#include "tests/support/memory_line.h"
#include "tests/support/process.h"

namespace mivo {
namespace {

using testing::ReadFile;
using testing::WriteFile;

using testing::MemoryLine;
using testing::TempDir;

// Row 0 holds this from the start, and the checks of the complete list show that a transfer leaves
// it alone.
constexpr char kTitle[] = "the job's title";

// The in-memory line seen through a clock that presses Cancel once its time
// comes, as the progress dialog would while the operation waits.
class CancelAt final : public SerialPort, public Clock {
 public:
  // Keeps references only, so the line and the flag must outlive this object.
  CancelAt(MemoryLine& line, std::atomic<uint8_t>& flag) : line_(line), flag_(flag) {}
  // The time is absolute on the fake clock, not a delay from now. Without this call the object
  // cancels nothing.
  void At(uint32_t ms) {
    at_ = ms;
    armed_ = true;
  }

  // The check comes first, so a loop that polls the status finds the flag raised in the same
  // round.
  LineStatus QueryStatus() override {
    Check();
    return line_.QueryStatus();
  }
  uint32_t QueuedBytes() override {
    Check();
    return line_.QueuedBytes();
  }
  // The purges, transfers and settings pass straight through; the cancel is looked for where the
  // code polls, waits or reads the clock.
  void PurgeInput() override { line_.PurgeInput(); }
  void PurgeOutput() override { line_.PurgeOutput(); }
  void DrainOutput() override { line_.DrainOutput(); }
  uint32_t Read(uint8_t* dst, uint32_t count) override { return line_.Read(dst, count); }
  uint32_t Write(const uint8_t* src, uint32_t count) override { return line_.Write(src, count); }
  bool SetBaudRate(uint32_t rate) override { return line_.SetBaudRate(rate); }
  uint32_t GetBaudRate() override { return line_.GetBaudRate(); }
  void SetReadTimeouts(const ReadTimeouts& t) override { line_.SetReadTimeouts(t); }
  ReadTimeouts GetReadTimeouts() override { return line_.GetReadTimeouts(); }
  // Time moves inside the wait, so the check has to follow it; made before, it would miss a cancel
  // that falls due during the wait.
  void WaitForInput(uint32_t queued, uint32_t ms) override {
    line_.WaitForInput(queued, ms);
    Check();
  }
  bool LineGone() override { return line_.LineGone(); }
  // Hands out this object instead of the line's clock, so sleeps and time readings made through
  // the port also pass the check.
  Clock& clock() override { return *this; }

  uint32_t NowMs() override {
    Check();
    return line_.fakeClock().NowMs();
  }
  void SleepMs(uint32_t ms) override {
    line_.fakeClock().SleepMs(ms);
    Check();
  }

 private:
  void Check() {
    // The signed difference keeps the comparison right when the 32-bit clock wraps. With at_ at
    // 3,000, a time of 2,999 gives -1 and does nothing, 3,000 gives 0 and raises the flag. It
    // reads the fake clock directly, as this class's own NowMs would call Check again. The flag is
    // not lowered here.
    if (armed_ && static_cast<int32_t>(line_.fakeClock().now() - at_) >= 0) flag_ = 1;
  }
  MemoryLine& line_;
  std::atomic<uint8_t>& flag_;
  uint32_t at_ = 0;
  bool armed_ = false;
};

std::vector<uint8_t> Pattern(size_t size, uint8_t seed = 7) {
  std::vector<uint8_t> bytes(size);
  // i * 31 alone repeats every 256 bytes, which would make all 1,024-byte blocks equal. The i /
  // 251 term shifts them: with seed 7, byte 0 is 7 and byte 1,024 is 11, so a lost or swapped
  // block shows.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + seed + i / 251);
  return bytes;
}

// A job's context on the in-memory line: title in row 0, 1,024-byte blocks,
// and every text that row 1 showed, in order.
struct Rig {
  MemoryLine line;
  TransferContext context;
  // Refers to line and context, so it has to be declared after both.
  CancelAt port{line, context.cancelRequested};
  StatusRows rows;
  std::array<uint8_t, kTransferBufferSize> buffer{};
  std::vector<std::string> rowOne;
  TempDir dir;
  // Declared after dir, so it is destroyed first and the file is closed before its directory goes.
  std::unique_ptr<LocalFile> file;

  Rig() {
    context.port = &port;
    context.buffer = buffer.data();
    context.blockLength = 1024;
    context.statusList = &rows;
    // Inserted before the observer is set, so the title does not pass through it.
    rows.Insert(0, kTitle);
    // Holds this, so a Rig must not be copied or moved. A repeat of the text seen last is dropped,
    // so rowOne lists changes, not redraws.
    rows.SetObserver([this](const std::vector<std::string>& now) {
      if (now.size() > 1 && (rowOne.empty() || rowOne.back() != now[1])) rowOne.push_back(now[1]);
    });
  }
  std::string Path() const { return dir.File("data.bin"); }
  void OpenToSend(const std::vector<uint8_t>& bytes) {
    WriteFile(Path(), bytes);
    file = LocalFile::OpenForReading(Path());
    ASSERT_TRUE(file);
    context.file = file.get();
    // Fixes the total at the size the file has now; the tests that shrink or grow it later rely on
    // that.
    context.totalBytes = static_cast<uint32_t>(file->Size());
  }
  void CreateToReceive() {
    file = LocalFile::CreateAnew(Path());
    ASSERT_TRUE(file);
    context.file = file.get();
    // A stream announces no size, so the cap stands in as the total.
    context.totalBytes = kRawReceiveCap;
  }
  // Closes the file before reading it back, so call it once the transfer is over.
  std::vector<uint8_t> Received() {
    file->Close();
    return ReadFile(Path());
  }
};

// Builds the expected row from the same text constant that the link uses, so a change of wording
// leaves the tests alone and only the figures are pinned.
std::string Row(fmt::format_string<int> format, int a) {
  return fmt::vformat(format, fmt::make_format_args(a));
}
// The same for rows with two figures, the bytes done and the total.
std::string Row(fmt::format_string<int, int> format, int a, int b) {
  return fmt::vformat(format, fmt::make_format_args(a, b));
}

// Each write of the PC with the fake time at which it happened.
struct Write {
  uint32_t at;
  std::vector<uint8_t> bytes;
};

TEST(RawSend, ThreePassesOfWholeBlocksAndTheRestEachFollowedByThePause) {
  // 2,500 bytes: two blocks of 1,024 and a rest of 452.
  const std::vector<uint8_t> data = Pattern(2 * 1024 + 452);
  for (bool lineError : {false, true}) {
    SCOPED_TRACE(lineError ? "with a line error between blocks" : "clean line");
    Rig rig;
    rig.OpenToSend(data);
    std::vector<Write> writes;
    rig.line.OnWrite([&writes](MemoryLine& l, const std::vector<uint8_t>& bytes) {
      writes.push_back({l.fakeClock().now(), bytes});
    });
    // An error before the second pass costs that pass: nothing is sent in it.
    if (lineError) rig.line.InjectErrors(kLineFrame, 1000);
    const uint32_t start = rig.line.fakeClock().now();

    EXPECT_EQ(RawSend(rig.context), Outcome::kComplete);

    // Holds for both runs: the error at 1,000 ms falls in the first pause, and the three writes
    // still come at 0, 2,000 and 4,000 ms.
    ASSERT_EQ(writes.size(), 3u);
    std::vector<uint8_t> sent;
    for (size_t i = 0; i < writes.size(); ++i) {
      EXPECT_EQ(writes[i].at - start, 2000 * i) << "pass " << i;
      sent.insert(sent.end(), writes[i].bytes.begin(), writes[i].bytes.end());
    }
    EXPECT_EQ(writes[0].bytes.size(), 1024u);
    EXPECT_EQ(writes[1].bytes.size(), 1024u);
    EXPECT_EQ(writes[2].bytes.size(), 452u);
    EXPECT_EQ(sent, data);
    EXPECT_EQ(rig.line.fakeClock().now() - start, 6000u)
        << "the last block is followed by its pause";
    EXPECT_EQ(rig.rowOne,
              (std::vector<std::string>{
                  Row(texts::kRawSent, 1024, 2500), Row(texts::kRawSent, 2048, 2500),
                  Row(texts::kRawSent, 2500, 2500), Row(texts::kRawSendDone, 2500, 2500)}));
    EXPECT_EQ(rig.rows.Rows(),
              (std::vector<std::string>{kTitle, Row(texts::kRawSendDone, 2500, 2500)}));
    // One purge of each side for the complete send, with or without the line error.
    EXPECT_EQ(rig.line.outputPurges(), 1);
    EXPECT_EQ(rig.line.inputPurges(), 1);
  }
}

TEST(RawSend, AnEmptyFileTakesOnePassThatSendsNothing) {
  Rig rig;
  rig.OpenToSend({});
  EXPECT_EQ(RawSend(rig.context), Outcome::kComplete);
  EXPECT_TRUE(rig.line.written().empty());
  // The pass without data still has its 2,000 ms pause.
  EXPECT_EQ(rig.line.fakeClock().now(), 2000u);
  EXPECT_EQ(rig.rows.Rows(), (std::vector<std::string>{kTitle, Row(texts::kRawSendDone, 0, 0)}));
}

TEST(RawSend, ACancelEndsTheSendBeforeItsNextPass) {
  Rig rig;
  rig.OpenToSend(Pattern(5000));
  // Blocks went out at 0 and 2,000 ms, so 2,048 bytes are sent, and the third, due at 4,000, does
  // not go.
  rig.port.At(3000);  // during the second pause
  EXPECT_EQ(RawSend(rig.context), Outcome::kCancelled);
  EXPECT_EQ(rig.line.written().size(), 2048u);
  EXPECT_EQ(rig.rows.Rows(),
            (std::vector<std::string>{kTitle, Row(texts::kRawSendCanceled, 2048, 5000)}));
}

TEST(RawSend, ALineThatGoesAwayEndsTheSendAtOnce) {
  Rig rig;
  rig.OpenToSend(Pattern(5000));
  rig.line.HangUpAfter(3000);  // during the second pause
  EXPECT_EQ(RawSend(rig.context), Outcome::kLineGone);
  EXPECT_EQ(rig.line.written().size(), 2048u);
  EXPECT_EQ(rig.rows.Rows(),
            (std::vector<std::string>{kTitle, Row(texts::kRawSendLineGone, 2048, 5000)}));
  EXPECT_LT(rig.line.fakeClock().now(), 3200u) << "the pause went on after the line had gone";
}

TEST(RawSend, AFileThatShrinksEndsTheSendWithItsOwnRow) {
  Rig rig;
  const std::vector<uint8_t> data = Pattern(3000);
  rig.OpenToSend(data);
  const std::string path = rig.Path();
  // The first write cuts the file to 1,500 bytes. The pass at 2,000 ms then finds 476 of them
  // (1,024 + 476 = 1,500) and the one at 4,000 finds none, short of the 3,000 expected. Later
  // writes cut to the same size and change nothing.
  rig.line.OnWrite([&path](MemoryLine&, const std::vector<uint8_t>&) {
    std::filesystem::resize_file(path, 1500);
  });
  EXPECT_EQ(RawSend(rig.context), Outcome::kFailed);
  EXPECT_EQ(rig.line.WrittenText(), std::string(data.begin(), data.begin() + 1500));
  // Two passes with their pauses, and no pause for the pass that found nothing.
  EXPECT_EQ(rig.line.fakeClock().now(), 4000u);
  EXPECT_EQ(rig.rows.Rows(),
            (std::vector<std::string>{kTitle, Row(texts::kRawSendShrank, 1500, 3000)}));
}

TEST(RawSend, AFileThatGrowsSendsOnlyItsSizeAtTheStart) {
  Rig rig;
  const std::vector<uint8_t> data = Pattern(1500);
  rig.OpenToSend(data);
  const std::string path = rig.Path();
  // The first write already makes the file 3,500 bytes long, so the second pass could read a full
  // block; it has to stop at 476 to keep to the 1,500 of the start.
  rig.line.OnWrite([&path](MemoryLine&, const std::vector<uint8_t>&) {
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(2000, 'x');
  });
  EXPECT_EQ(RawSend(rig.context), Outcome::kComplete);
  EXPECT_EQ(rig.line.written(), data);
  EXPECT_EQ(rig.rows.Rows(),
            (std::vector<std::string>{kTitle, Row(texts::kRawSendDone, 1500, 1500)}));
}

TEST(RawReceive, EveryByteIsStoredAsItArrives) {
  Rig rig;
  rig.CreateToReceive();
  const std::vector<uint8_t> data = Pattern(2 * 1024 + 952);
  rig.line.DeliverAfter(10, data);
  size_t storedBeforeCancel = 0;
  // Takes the place of Rig's observer and leaves out its filter, so a progress row shown twice
  // would fail the test. When the row for 3,000 appears it notes the file's size, which proves
  // that the 952-byte tail was stored before the cancel.
  rig.rows.SetObserver([&](const std::vector<std::string>& now) {
    if (now.size() > 1) rig.rowOne.push_back(now[1]);
    if (now.size() > 1 && now[1] == Row(texts::kRawReceived, 3000)) {
      storedBeforeCancel = static_cast<size_t>(rig.file->Size());
    }
  });
  // No idle time is set, so the receive goes on until this cancel.
  rig.port.At(20000);

  EXPECT_EQ(RawReceive(rig.context), Outcome::kCancelled);

  EXPECT_EQ(storedBeforeCancel, 3000u)
      << "the tail is stored while the stream runs, not at the end";
  EXPECT_EQ(rig.rowOne, (std::vector<std::string>{
                            Row(texts::kRawReceived, 1024), Row(texts::kRawReceived, 2048),
                            Row(texts::kRawReceived, 3000), Row(texts::kRawReceiveCancel, 3000)}));
  // The closing row goes in above the last progress row, which moves to row 2; the earlier
  // progress rows were overwritten one by one.
  EXPECT_EQ(rig.rows.Rows(), (std::vector<std::string>{kTitle, Row(texts::kRawReceiveCancel, 3000),
                                                       Row(texts::kRawReceived, 3000)}));
  EXPECT_EQ(rig.Received(), data);
  EXPECT_EQ(rig.line.Pending(), 0u);
  EXPECT_TRUE(rig.line.written().empty()) << "a raw receive sends nothing";
  EXPECT_TRUE(rig.rows.Diagnostics().empty());
}

TEST(RawReceive, EndsByItselfAtTheCapAndLeavesTheRestQueued) {
  Rig rig;
  rig.CreateToReceive();
  const std::vector<uint8_t> data = Pattern(kRawReceiveCap + 100);
  rig.line.DeliverAfter(10, data);
  EXPECT_EQ(RawReceive(rig.context), Outcome::kComplete);
  // The cap written out as a number, 1,760 blocks of 1,024 bytes, so a change of the constant
  // fails here.
  EXPECT_EQ(rig.rows.Rows(), (std::vector<std::string>{kTitle, Row(texts::kRawReceiveDone, 1802240),
                                                       Row(texts::kRawReceived, 1802240)}));
  EXPECT_EQ(rig.line.Pending(), 100u);
  const std::vector<uint8_t> stored = rig.Received();
  // The size is checked first, because std::equal below compares only as many bytes as were
  // stored.
  ASSERT_EQ(stored.size(), kRawReceiveCap);
  EXPECT_TRUE(std::equal(stored.begin(), stored.end(), data.begin()));
}

TEST(RawReceive, ALineErrorLeavesAnOverrunRowThatTheNextBlockReplaces) {
  Rig rig;
  rig.CreateToReceive();
  const std::vector<uint8_t> first = Pattern(1024, 1);
  const std::vector<uint8_t> second = Pattern(1024, 2);
  rig.line.DeliverAfter(10, first);
  // Falls in the quiet time between the two blocks. The error puts a row of its own above the row
  // for 1,024, and the next block writes over that one, so the list ends with four rows instead of
  // three.
  rig.line.InjectErrors(kLineOverrun, 500);
  rig.line.DeliverAfter(1000, second);
  rig.port.At(5000);

  EXPECT_EQ(RawReceive(rig.context), Outcome::kCancelled);

  EXPECT_EQ(rig.rows.Rows(), (std::vector<std::string>{kTitle, Row(texts::kRawReceiveCancel, 2048),
                                                       Row(texts::kRawReceived, 2048),
                                                       Row(texts::kRawReceived, 1024)}));
  std::vector<uint8_t> both = first;
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_EQ(rig.Received(), both);
}

TEST(RawReceive, ACancelReachesAReceiveThatWaitsForMore) {
  Rig rig;
  rig.CreateToReceive();
  // Four bytes short of a block: the tail must be stored without waiting for the block to fill.
  const std::vector<uint8_t> data = Pattern(1020);  // short of a block
  rig.line.DeliverAfter(10, data);
  rig.port.At(3000);

  EXPECT_EQ(RawReceive(rig.context), Outcome::kCancelled);

  EXPECT_FALSE(rig.line.starved());
  // The wait has to notice the cancel within 100 ms of 3,000.
  EXPECT_LT(rig.line.fakeClock().now(), 3100u);
  EXPECT_EQ(rig.Received(), data);
  EXPECT_EQ(rig.rows.Rows(), (std::vector<std::string>{kTitle, Row(texts::kRawReceiveCancel, 1020),
                                                       Row(texts::kRawReceived, 1020)}));
  EXPECT_TRUE(rig.rows.Diagnostics().empty());
}

// Bytes of an earlier stream wait on the line when the receive begins: they
// are not the file. And the quiet time only counts once the stream has begun
// (the user starts TYPE after the receive).
TEST(RawReceive, StartsFromAnEmptyInputAndWaitsForTheStreamToBegin) {
  Rig rig;
  rig.CreateToReceive();
  // These 905 bytes are already queued when RawReceive starts and must be purged, or they would
  // head the file.
  rig.line.Deliver(std::vector<uint8_t>(905, 0x55));
  const std::vector<uint8_t> data = Pattern(1500);
  rig.line.DeliverAfter(8000, data);  // long after the quiet time
  RawReceiveOptions options;
  // Counted from the start, 2,000 ms would end the receive long before the data at 8,000. Counted
  // from the last byte, it ends at 10,000 at the earliest.
  options.idleMs = 2000;
  EXPECT_EQ(RawReceive(rig.context, options), Outcome::kComplete);
  EXPECT_EQ(rig.Received(), data);
  EXPECT_GE(rig.line.fakeClock().now(), 8000u + 2000u);
  EXPECT_EQ(rig.rows.Text(1), Row(texts::kRawReceiveDone, 1500));
}

TEST(RawReceive, TheIdleTimeEndsTheReceiveNormallyWithEverythingStored) {
  struct Case {
    const char* name;
    size_t size;
    size_t diagnostics;
  };
  // Tails of 300 and 1,020 bytes, one far from a full block and one four bytes short of it.
  const Case cases[] = {{"a short tail", 2 * 1024 + 300, 0},
                        {"a tail of nearly a block", 2 * 1024 + 1020, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.CreateToReceive();
    const std::vector<uint8_t> data = Pattern(c.size);
    // In pieces with gaps shorter than the idle time.
    uint32_t at = 10;
    // Pieces of 700 bytes, 300 ms apart, inside the 500 ms idle time. 2,348 bytes make four
    // pieces, at 10, 310, 610 and 910 ms, the last with 248 bytes.
    for (size_t from = 0; from < data.size(); from += 700, at += 300) {
      const size_t to = std::min(data.size(), from + 700);
      rig.line.DeliverAfter(at, std::vector<uint8_t>(data.begin() + from, data.begin() + to));
    }
    // The loop steps once past the last piece, so 300 comes off again: 1,210 - 300 = 910.
    const uint32_t lastArrival = at - 300;

    RawReceiveOptions options;
    options.idleMs = 500;
    EXPECT_EQ(RawReceive(rig.context, options), Outcome::kComplete);

    EXPECT_EQ(rig.Received(), data);
    const int total = static_cast<int>(c.size);
    EXPECT_EQ(rig.rows.Rows(), (std::vector<std::string>{kTitle, Row(texts::kRawReceiveDone, total),
                                                         Row(texts::kRawReceived, total)}));
    EXPECT_GE(rig.line.fakeClock().now(), lastArrival + 500);
    EXPECT_LT(rig.line.fakeClock().now(), lastArrival + 600);
    EXPECT_EQ(rig.rows.Diagnostics().size(), c.diagnostics);
  }
}

TEST(RawReceive, ALineThatGoesAwayEndsTheReceiveWithWhatCame) {
  struct Case {
    const char* name;
    size_t size;
  };
  // A tail below the read threshold, and one that the block read waits for.
  const Case cases[] = {{"tail below the threshold", 2 * 1024 + 300},
                        {"tail inside a block read", 2 * 1024 + 1020}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.CreateToReceive();
    const std::vector<uint8_t> data = Pattern(c.size);
    rig.line.DeliverAfter(10, data);
    rig.line.HangUpAfter(100);
    // The defaults set no idle time, so only the hang-up at 100 ms can end this receive. The bytes
    // that came at 10 ms must all be in the file.
    RawReceiveOptions options;
    EXPECT_EQ(RawReceive(rig.context, options), Outcome::kLineGone);
    EXPECT_EQ(rig.Received(), data);
    const int total = static_cast<int>(c.size);
    EXPECT_EQ(rig.rows.Rows(),
              (std::vector<std::string>{kTitle, Row(texts::kRawReceiveLineGone, total),
                                        Row(texts::kRawReceived, total)}));
    EXPECT_LT(rig.line.fakeClock().now(), 1000u) << "waited on after the line had gone";
  }
}

TEST(RawReceive, AnExistingFileIsReplacedOnlyOnceTheStreamArrives) {
  for (bool streamComes : {false, true}) {
    SCOPED_TRACE(streamComes ? "a stream comes" : "nothing comes");
    Rig rig;
    WriteFile(rig.Path(), Pattern(5000, 9));
    rig.context.totalBytes = kRawReceiveCap;
    const std::vector<uint8_t> data = Pattern(1500);
    if (streamComes) rig.line.DeliverAfter(100, data);
    // The run with a stream ends through its idle time at about 1,100 ms, well before this.
    rig.port.At(5000);  // the user gives up on a stream that never comes
    int opens = 0;
    RawReceiveOptions options;
    options.idleMs = 1000;
    // Creating the file wipes the old one, so RawReceive calls this only when bytes have come. The
    // pointer it returns stays owned by rig.file, which must live until the receive ends.
    options.openFile = [&]() -> LocalFile* {
      ++opens;
      rig.file = LocalFile::CreateAnew(rig.Path());
      return rig.file.get();
    };
    EXPECT_EQ(RawReceive(rig.context, options),
              streamComes ? Outcome::kComplete : Outcome::kCancelled);
    EXPECT_EQ(opens, streamComes ? 1 : 0);
    // Without a stream no file was opened, and the old 5,000 bytes must still be there.
    if (rig.file) rig.file->Close();
    EXPECT_EQ(ReadFile(rig.Path()), streamComes ? data : Pattern(5000, 9));
    const int total = streamComes ? 1500 : 0;
    EXPECT_EQ(rig.rows.Text(1), streamComes ? Row(texts::kRawReceiveDone, total)
                                            : Row(texts::kRawReceiveCancel, total));
  }
}

TEST(RawReceive, ALocalFileThatFailsEndsTheReceive) {
  {
    SCOPED_TRACE("the file cannot be opened");
    Rig rig;
    rig.context.totalBytes = kRawReceiveCap;
    rig.line.DeliverAfter(10, Pattern(2048));
    RawReceiveOptions options;
    // A null file ends the receive with kLocalFile and adds no row, unlike the failed write below.
    options.openFile = []() -> LocalFile* { return nullptr; };
    EXPECT_EQ(RawReceive(rig.context, options), Outcome::kLocalFile);
    EXPECT_EQ(rig.rows.Rows(), std::vector<std::string>{kTitle});
  }
  {
    SCOPED_TRACE("a write fails");
    Rig rig;
    WriteFile(rig.Path(), {});
    rig.file = LocalFile::OpenForReading(rig.Path());  // every write fails
    ASSERT_TRUE(rig.file);
    rig.context.file = rig.file.get();
    rig.context.totalBytes = kRawReceiveCap;
    rig.line.DeliverAfter(10, Pattern(3000));
    EXPECT_EQ(RawReceive(rig.context), Outcome::kFailed);
    // The row counts bytes stored, not bytes received: 3,000 came, but the first write failed, so
    // it says 0.
    EXPECT_EQ(rig.rows.Rows(), (std::vector<std::string>{kTitle, Row(texts::kRawWriteFailed, 0)}));
  }
}

}  // namespace
}  // namespace mivo
