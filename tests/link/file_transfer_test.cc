// File transfers: the name and size exchange before the blocks, refusals, the
// 4 GiB limit, a silent Amiga and a cancel during the exchange.
#include "link/file_transfer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "link/block_texts.h"
#include "tests/link/transfer_fixture.h"

namespace mivo::testing {
namespace {

using Strings = std::vector<std::string>;

// Keeps the order given, so an expected wire image reads as its fields; an empty piece adds
// nothing.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A name as it travels: its bytes and a closing zero, so "DH0:x" takes six bytes.
std::vector<uint8_t> Name(const std::string& name) {
  auto bytes = Bytes(name);
  bytes.push_back(0);
  return bytes;
}

// Sends run against a scripted receiver on the fixture's line; it stays in a member so a test can
// ask afterwards what it accepted.
class SendFileTest : public TransferTest {
 protected:
  // The answers are scripted before SendFile starts, because the call returns only when the
  // transfer is over. An empty answer stands for an Amiga that stays silent. A cancel flag or idle
  // hook set before the call stays in force.
  Outcome Send(const std::vector<uint8_t>& data, const std::string& nameAnswer = "OKOK",
               const std::string& sizeAnswer = "OKOK") {
    ReadFrom("send.bin", data);
    context.remoteName = "DH0:x";
    amiga = std::make_unique<AmigaReceiver>(line);
    amiga->ExpectHandshake(nameAnswer, sizeAnswer);
    return SendFile(context, &outcome);
  }
  std::unique_ptr<AmigaReceiver> amiga;
  TransferOutcome outcome;
};

TEST_F(SendFileTest, NamesTheFileAndItsSizeThenSendsTheBlocks) {
  // 1,024 is 0x400, hence the size bytes 00 00 04 00; the block's byte sum follows its data, high
  // byte first.
  const auto data = Pattern(1024);
  EXPECT_EQ(Send(data), Outcome::kComplete);
  const auto sum = BigEndianBytes(ByteSum(data.data(), data.size()));
  EXPECT_EQ(line.written(),
            Join({Bytes("SFIL"), Name("DH0:x"), {0x00, 0x00, 0x04, 0x00}, data, sum}));
  EXPECT_EQ(context.totalBytes, 1024u);
  EXPECT_EQ(amiga->accepted(), data);
  EXPECT_EQ(rows.Text(1), "1024 octets envoyees sur 1024");
  EXPECT_EQ(rows.LastProgress(), (ProgressFigures{1024, 1024}));
}

// The first four zeros are the announced size, the last four the sum of a block without data.
TEST_F(SendFileTest, AnEmptyFileAnnouncesSizeZeroAndSendsOneEmptyBlock) {
  EXPECT_EQ(Send({}), Outcome::kComplete);
  EXPECT_EQ(line.written(), Join({Bytes("SFIL"), Name("DH0:x"), {0, 0, 0, 0}, {0, 0, 0, 0}}));
  EXPECT_EQ(context.totalBytes, 0u);
  EXPECT_EQ(rows.Text(1), "0 octets envoyees sur 0");
}

// A refusal adds no row and sends no ABRT: with the name refused the size stays unsent, with the
// size refused no block follows.
TEST_F(SendFileTest, ARefusedNameOrSizeEndsWithNothingMoreSent) {
  EXPECT_EQ(Send(Pattern(10), "NONO"), Outcome::kRefused);
  EXPECT_EQ(line.written(), Join({Bytes("SFIL"), Name("DH0:x")}));
  EXPECT_EQ(rows.Rows(), Strings{"title"});

  line.ClearWritten();
  EXPECT_EQ(Send(Pattern(10), "OKOK", "NONO"), Outcome::kRefused);
  EXPECT_EQ(line.written(), Join({Bytes("SFIL"), Name("DH0:x"), {0, 0, 0, 10}}));
  EXPECT_EQ(rows.Rows(), Strings{"title"});
  EXPECT_EQ(outcome.end, Outcome::kRefused);
}

// 4 GiB is 2^32, one more than the four size bytes can carry; cut to 32 bits it would read as an
// empty file.
TEST_F(SendFileTest, AFileOf4GiBIsRefusedBeforeSfil) {
  const std::string path = dir.File("huge.bin");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 0x100000000LL), 0);  // sparse: no disk space needed
  ::close(fd);
  file = LocalFile::OpenForReading(path);
  context.file = file.get();
  context.remoteName = "RAM:huge";
  EXPECT_EQ(SendFile(context, &outcome), Outcome::kFailed);
  EXPECT_TRUE(line.written().empty());
  EXPECT_EQ(rows.Rows(), (Strings{"title", texts::kFileTooLarge}));
}

// The companion keeps a path in 256 bytes: the link never sends a longer one,
// whichever front end asked, and 255 Latin-1 bytes still go.
TEST_F(SendFileTest, APathLongerThanTheCompanionHoldsIsRefusedBeforeSfil) {
  ReadFrom("send.bin", Pattern(10));
  const std::string path = "DH0:" + std::string(10000, 'a');
  context.remoteName = path.c_str();
  EXPECT_EQ(SendFile(context, &outcome), Outcome::kFailed);
  EXPECT_TRUE(line.written().empty());
  EXPECT_EQ(rows.Rows(), (Strings{"title", texts::kAmigaPathTooLongRow}));
  EXPECT_EQ(outcome.end, Outcome::kFailed);

  // 4 + 251 is 255 bytes, and the closing zero makes 256: the longest path that fits. 0xE9 is one
  // byte in Latin-1 but two in UTF-8, so a count of UTF-8 bytes would refuse this path.
  const std::string longest = "DH0:" + std::string(251, '\xE9');
  ReadFrom("send.bin", Pattern(10));
  context.remoteName = longest.c_str();
  amiga = std::make_unique<AmigaReceiver>(line);
  amiga->ExpectHandshake("OKOK", "OKOK");
  EXPECT_EQ(SendFile(context, &outcome), Outcome::kComplete);
  // Skips the four bytes of SFIL; the refused try wrote nothing, so the wire starts with this run.
  EXPECT_EQ(std::vector<uint8_t>(line.written().begin() + 4, line.written().begin() + 4 + 256),
            Name(longest));
}

// The name is out and unanswered, so ABRT takes the place of the size, and the row counts against
// the 10 bytes of the local file.
TEST_F(SendFileTest, ASilentAmigaEndsTheExchangeWithAbrt) {
  EXPECT_EQ(Send(Pattern(10), ""), Outcome::kFailed);
  EXPECT_EQ(line.written(), Join({Bytes("SFIL"), Name("DH0:x"), Bytes("ABRT")}));
  EXPECT_EQ(rows.Rows(),
            (Strings{"title", "FAILED: the Amiga stopped answering; 0 of 10 bytes sent"}));
}

TEST_F(SendFileTest, ACancelWhileTheNameWaitsForItsAnswerAborts) {
  // Raises the flag while the line idles, after the name has gone out. The wire is then the same
  // as with a silent Amiga; the row and the outcome tell the two apart.
  line.OnIdle([this](MemoryLine&) { context.cancelRequested = 1; });
  EXPECT_EQ(Send(Pattern(10), ""), Outcome::kCancelled);
  EXPECT_EQ(line.written(), Join({Bytes("SFIL"), Name("DH0:x"), Bytes("ABRT")}));
  EXPECT_EQ(rows.Rows(), (Strings{"title", "ABORT: 0 octets envoyes sur 10"}));
  EXPECT_EQ(outcome.end, Outcome::kCancelled);
}

TEST_F(SendFileTest, ACancelBeforeTheStartSendsNothing) {
  // The Amiga has heard no SFIL, so there is nothing to abort and no ABRT goes out.
  context.cancelRequested = 1;
  EXPECT_EQ(Send(Pattern(10)), Outcome::kCancelled);
  EXPECT_TRUE(line.written().empty());
  EXPECT_EQ(rows.Text(1), "ABORT: 0 octets envoyes sur 10");
}

class ReceiveFileTest : public TransferTest {
 protected:
  // diskMode starts at 1 so a test can see that ReceiveFile sets it back to 0.
  Outcome Receive(const std::vector<uint8_t>& data, const std::string& nameAnswer = "OKOK") {
    WriteInto("got.bin");
    context.remoteName = "DH0:S/Startup-Sequence";
    context.diskMode = 1;
    amiga = std::make_unique<AmigaSender>(line, data);
    amiga->StartAfterName(nameAnswer);
    return ReceiveFile(context, &outcome);
  }
  std::unique_ptr<AmigaSender> amiga;
  TransferOutcome outcome;
};

TEST_F(ReceiveFileTest, APathLongerThanTheCompanionHoldsIsRefusedBeforeRfil) {
  WriteInto("got.bin");
  // 4 + 256 is 260 bytes, over the 255 that fit beside the closing zero.
  const std::string path = "DH0:" + std::string(256, 'a');
  context.remoteName = path.c_str();
  EXPECT_EQ(ReceiveFile(context, &outcome), Outcome::kFailed);
  EXPECT_TRUE(line.written().empty());
  EXPECT_EQ(rows.Rows(), (Strings{"title", texts::kAmigaPathTooLongRow}));
}

TEST_F(ReceiveFileTest, TakesTheAnnouncedSizeAndReceivesThatMany) {
  const auto data = Pattern(901120, 8);  // announced as 00 0D C0 00
  EXPECT_EQ(Receive(data), Outcome::kComplete);
  const auto wire = line.written();
  // Four bytes of RFIL and 23 of the name, 22 characters and the zero; whatever the PC writes
  // after them is not compared.
  EXPECT_EQ(std::vector<uint8_t>(wire.begin(), wire.begin() + 4 + 23),
            Join({Bytes("RFIL"), Name("DH0:S/Startup-Sequence")}));
  EXPECT_EQ(context.totalBytes, 901120u);
  EXPECT_EQ(context.diskMode, 0);
  EXPECT_EQ(Stored("got.bin"), data);
  EXPECT_EQ(rows.Text(1), "DONE: 901120 octets recu sur 901120");
}

TEST_F(ReceiveFileTest, OneByteMoreThanABlockTakesTwoBlocks) {
  // 1,025 is 1,024 + 1, so a second block carries the single last byte, and one attempt is enough
  // for it.
  const auto data = Pattern(1025, 9);
  EXPECT_EQ(Receive(data), Outcome::kComplete);
  EXPECT_EQ(amiga->attempts(2), 1u);
  EXPECT_EQ(Stored("got.bin"), data);
  EXPECT_EQ(rows.LastProgress(), (ProgressFigures{1025, 1025}));
}

TEST_F(ReceiveFileTest, ARefusedNameEndsWithNothingMoreSent) {
  EXPECT_EQ(Receive(Pattern(10), "NONO"), Outcome::kRefused);
  EXPECT_EQ(line.written(), Join({Bytes("RFIL"), Name("DH0:S/Startup-Sequence")}));
  EXPECT_EQ(rows.Rows(), Strings{"title"});
  EXPECT_EQ(outcome.end, Outcome::kRefused);
}

// A receive gives up with TITI where a send uses ABRT. The total reads 0 because the size comes
// from the Amiga and has not arrived.
TEST_F(ReceiveFileTest, ASilentAmigaEndsTheExchangeWithTiti) {
  EXPECT_EQ(Receive(Pattern(10), ""), Outcome::kFailed);
  EXPECT_EQ(line.written(), Join({Bytes("RFIL"), Name("DH0:S/Startup-Sequence"), Bytes("TITI")}));
  EXPECT_EQ(rows.Rows(),
            (Strings{"title", "FAILED: the Amiga stopped answering; 0 of 0 bytes received"}));
}

TEST_F(ReceiveFileTest, ACancelWhileTheNameWaitsForItsAnswerSendsTiti) {
  line.OnIdle([this](MemoryLine&) { context.cancelRequested = 1; });
  EXPECT_EQ(Receive(Pattern(10), ""), Outcome::kCancelled);
  EXPECT_EQ(line.written(), Join({Bytes("RFIL"), Name("DH0:S/Startup-Sequence"), Bytes("TITI")}));
  EXPECT_EQ(rows.Rows(), (Strings{"title", "CANCEL: 0 octets recu sur 0"}));
  EXPECT_EQ(outcome.end, Outcome::kCancelled);
}

// The line goes away during the exchange of the name or the size: the
// transfer ends at once with its own row, nothing more is sent, and no block
// has moved.
TEST(FileTransferLineGone, EndsTheExchangeAtOnce) {
  struct Case {
    const char* name;
    bool send;
    std::vector<std::string> answers;  // the Amiga's, one per write of the PC, before it goes
    std::string wire;
    std::string row;
  };
  // An empty first answer lets the command word pass without a reply, so OKOK answers the name. In
  // the last case two of the four size bytes follow it, and half a size must not be taken for a
  // whole one.
  const Case cases[] = {
      {"send: no answer to the name",
       true,
       {},
       "SFIL" + Text(Name("RAM:x")),
       "FAILED: the serial line went away; 0 of 10 bytes sent"},
      {"send: no answer to the size",
       true,
       {"", "OKOK"},
       "SFIL" + Text(Name("RAM:x")) + std::string("\0\0\0\x0A", 4),
       "FAILED: the serial line went away; 0 of 10 bytes sent"},
      {"receive: no answer to the name",
       false,
       {},
       "RFIL" + Text(Name("RAM:x")),
       "FAILED: the serial line went away; 0 of 0 bytes received"},
      {"receive: half a size",
       false,
       {"", std::string("OKOK\0\0", 6)},
       "RFIL" + Text(Name("RAM:x")),
       "FAILED: the serial line went away; 0 of 0 bytes received"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransferRig rig;
    if (c.send) rig.ReadFrom("send.bin", Pattern(10));
    if (!c.send) rig.WriteInto("got.bin");
    rig.context.remoteName = "RAM:x";
    size_t writes = 0;
    // Gives each write its scripted answer and arms the hang-up 10 ms after the last one. With two
    // answers, the command and the name use them up; the size still goes out within the 10 ms and
    // gets no reply. With none, the first write already arms it.
    rig.line.OnWrite([&](MemoryLine& line, const std::vector<uint8_t>&) {
      if (writes < c.answers.size()) line.Deliver(c.answers[writes]);
      if (++writes >= c.answers.size()) line.HangUpAfter(10);
    });
    TransferOutcome outcome;
    const Outcome result =
        c.send ? SendFile(rig.context, &outcome) : ReceiveFile(rig.context, &outcome);
    EXPECT_EQ(result, Outcome::kLineGone);
    EXPECT_EQ(outcome.end, Outcome::kLineGone);
    EXPECT_EQ(Text(rig.line.written()), c.wire);
    EXPECT_EQ(rig.rows.Rows(), (Strings{"title", c.row}));
    EXPECT_LT(rig.line.fakeClock().now(), 1000u) << "ended at the stall, not when the line went";
  }
}

}  // namespace
}  // namespace mivo::testing
