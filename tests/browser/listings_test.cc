#include "browser/listings.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/status_rows.h"
#include "browser/browser_texts.h"
#include "link/link_texts.h"
#include "serial/serial_ops.h"
#include "tests/browser/listing_cases.h"
#include "tests/support/memory_line.h"

namespace mivo {
namespace {

using testing::Listing;
using testing::MemoryLine;

constexpr uint32_t kWaitMs = 800;

// A context on the in-memory line as the callers fill it, and a companion that
// acknowledges the request and sends the answer in scheduled pieces.
struct Rig {
  MemoryLine line;
  StatusRows rows;
  std::array<uint8_t, kTransferBufferSize> buffer{};
  TransferContext context;
  std::string pathSent;
  bool pathExpected = false;
  // When the last "OKOK" went out: the pieces of the answer count from here.
  uint32_t answeredAt = 0;
  bool answered = false;

  Rig() {
    context.port = &line;
    context.buffer = buffer.data();
    context.blockLength = 1024;
    context.waitTimeMs = kWaitMs;
    context.statusList = &rows;
  }

  // `pieces`: (ms after the last acknowledgement, bytes).
  void Answer(std::vector<std::pair<uint32_t, std::string>> pieces, std::string firstReply = "OKOK",
              std::string pathReply = "OKOK") {
    line.OnWrite([=, this](MemoryLine& l, const std::vector<uint8_t>& written) {
      const std::string text(written.begin(), written.end());
      std::string reply;
      if (pathExpected) {
        pathSent = text;
        pathExpected = false;
        reply = pathReply;
      } else if (text == words::kDcmd) {
        pathExpected = true;
        l.Deliver(firstReply);
        return;
      } else if (text == words::kDinf || text == words::kDdir) {
        reply = firstReply;
      } else {
        return;
      }
      l.Deliver(reply);
      if (reply != "OKOK") return;
      answeredAt = l.fakeClock().now();
      answered = true;
      for (const auto& [afterMs, bytes] : pieces) l.DeliverAfter(afterMs, bytes);
    });
  }

  Outcome Run(Listing kind) {
    switch (kind) {
      case Listing::kVolumes:
        return ListVolumes(context);
      case Listing::kDirectory:
        return ListDirectory(context);
      case Listing::kShort:
        return ListDirectoryShort(context);
    }
    return Outcome::kNotRun;
  }
};

// Text that puts the parser of `kind` back at the start of a line or record,
// `count` times, each giving the row "filler" (or "DH9:").
std::string Filler(Listing kind, int count, std::vector<std::string>& rows) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    switch (kind) {
      case Listing::kVolumes:
        text += "DH9:   1M\n";
        rows.push_back("DH9:");
        break;
      case Listing::kDirectory:
        text += testing::DirField() + "filler\n";
        rows.push_back("filler");
        break;
      case Listing::kShort:
        text += testing::DirField() + "filler ";
        rows.push_back("filler");
        break;
    }
  }
  return text;
}

TEST(Listings, EachRequestPutsItsExactBytesOnTheLine) {
  struct Case {
    Listing kind;
    const char* path;
    std::string written;
  };
  const Case cases[] = {
      {Listing::kVolumes, nullptr, "DINF"},
      {Listing::kShort, nullptr, "DDIR"},
      {Listing::kDirectory, "DH0:Work/src",
       std::string("DCMD") + std::string("DH0:Work/src\0", 13)},
      {Listing::kDirectory, "", std::string("DCMD\0", 5)},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.context.localName = c.path;
    rig.Answer({});
    EXPECT_EQ(rig.Run(c.kind), Outcome::kComplete);
    EXPECT_EQ(rig.line.WrittenText(), c.written) << testing::ListingName(c.kind);
  }
}

TEST(Listings, EveryCaseReadInSeveralPiecesGivesTheSameRows) {
  for (const auto& c : testing::ListingCases()) {
    SCOPED_TRACE(std::string(testing::ListingName(c.kind)) + ": " + c.name);
    std::vector<std::string> expected;
    // Longer than one read of blockLength bytes, and split once more in the middle of the case.
    const std::string answer = Filler(c.kind, 110, expected) + c.answer;
    expected.insert(expected.end(), c.rows.begin(), c.rows.end());
    const size_t cut = answer.size() - c.answer.size() / 2;
    ASSERT_GT(answer.size(), 1024u);

    Rig rig;
    rig.context.localName = "DH0:";
    rig.rows.Insert(0, "a row of an earlier job");
    rig.Answer({{10, answer.substr(0, cut)}, {kWaitMs + 9, answer.substr(cut)}});
    EXPECT_EQ(rig.Run(c.kind), Outcome::kComplete);
    EXPECT_EQ(rig.rows.Rows(), expected);
    EXPECT_EQ(rig.line.Pending(), 0u);
  }
}

TEST(Listings, ANulEndsOnlyItsEntryInAnAnswerOfSeveralReads) {
  // A NUL in the first line, and more than a read's 1,024 bytes after it:
  // nothing after the NUL's line is lost, whichever read it comes in.
  std::string answer = std::string("DF0: 880K\0junk\n", 15);
  std::vector<std::string> rows = {"DF0:"};
  for (int i = 0; answer.size() < 1500; ++i) {
    std::string volume = "V";
    volume += std::to_string(i);
    volume += ':';
    answer += volume;
    answer += " 1K\n";
    rows.push_back(volume);
  }
  answer += std::string("R\0AM:\nRAM: 0K\n", 13);
  rows.push_back("RAM:");

  Rig rig;
  rig.Answer({{10, answer}});
  EXPECT_EQ(rig.Run(Listing::kVolumes), Outcome::kComplete);
  EXPECT_EQ(rig.rows.Rows(), rows);
}

// The companion keeps the path in 256 bytes: a longer one is not sent, and
// neither is "DCMD" before it; 255 bytes are.
TEST(Listings, APathLongerThanTheCompanionHoldsPutsNoWordOnTheLine) {
  const std::string longest = "DH0:" + std::string(251, '\xE9');
  const std::string tooLong = longest + "a";
  Rig rig;
  rig.context.localName = tooLong.c_str();
  rig.Answer({});
  EXPECT_EQ(rig.Run(Listing::kDirectory), Outcome::kRefused);
  EXPECT_TRUE(rig.line.written().empty());

  Rig fits;
  fits.context.localName = longest.c_str();
  fits.Answer({});
  EXPECT_EQ(fits.Run(Listing::kDirectory), Outcome::kComplete);
  EXPECT_EQ(fits.pathSent, longest + std::string(1, '\0'));
}

// A refusal and an Amiga that does not answer at all are told apart: the one
// is a path that is not a directory, the other an Amiga that is not there.
TEST(Listings, ARefusedOrUnansweredRequestGivesAnEmptyList) {
  struct Case {
    const char* name;
    Listing kind;
    std::string firstReply;
    std::string pathReply;
    Outcome result;
  };
  const Case cases[] = {
      {"DINF refused", Listing::kVolumes, "NONO", "OKOK", Outcome::kRefused},
      {"DDIR refused", Listing::kShort, "NONO", "OKOK", Outcome::kRefused},
      {"DCMD refused", Listing::kDirectory, "NONO", "OKOK", Outcome::kRefused},
      {"path refused", Listing::kDirectory, "OKOK", "NONO", Outcome::kRefused},
      {"DINF unanswered", Listing::kVolumes, "", "OKOK", Outcome::kFailed},
      {"DCMD unanswered", Listing::kDirectory, "", "OKOK", Outcome::kFailed},
      {"path unanswered", Listing::kDirectory, "OKOK", "", Outcome::kFailed},
      {"half an answer", Listing::kVolumes, "OK", "OKOK", Outcome::kRefused},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.context.localName = "DH0:";
    rig.rows.Insert(0, "old row");
    rig.Answer({{10, "DF0:\n"}}, c.firstReply, c.pathReply);
    EXPECT_EQ(rig.Run(c.kind), c.result) << c.name;
    EXPECT_EQ(rig.rows.Count(), 0) << c.name;
  }
}

TEST(Listings, ASilentCompanionAfterOkokEndsAtTheFirstLook) {
  Rig rig;
  rig.Answer({});
  const uint32_t start = rig.line.fakeClock().now();
  EXPECT_EQ(rig.Run(Listing::kVolumes), Outcome::kComplete);
  EXPECT_EQ(rig.rows.Count(), 0);
  const uint32_t spent = rig.line.fakeClock().now() - start;
  EXPECT_GE(spent, kWaitMs);
  EXPECT_LT(spent, 2 * kWaitMs);
}

TEST(Listings, APauseLongerThanOneWaitEndsTheListingAndLeavesTheRestQueued) {
  Rig rig;
  rig.Answer({{10, "DF0: 880K\n"}, {6000, "RAM: 0K\n"}});
  EXPECT_EQ(rig.Run(Listing::kVolumes), Outcome::kComplete);
  EXPECT_EQ(rig.rows.Rows(), std::vector<std::string>{"DF0:"});
  EXPECT_EQ(rig.line.Pending(), 8u);
}

TEST(Listings, ALineErrorDelaysTheReadAndLosesNothing) {
  Rig rig;
  rig.Answer({{10, "DF0: 880K\n"}, {200, "RAM: 0K\n"}});
  rig.line.InjectErrors(kLineFrame, 10);
  rig.line.InjectErrors(kLineOverrun, 200);
  EXPECT_EQ(rig.Run(Listing::kVolumes), Outcome::kComplete);
  EXPECT_EQ(rig.rows.Rows(), (std::vector<std::string>{"DF0:", "RAM:"}));
  EXPECT_EQ(rig.line.Pending(), 0u);
  EXPECT_EQ(rig.line.fakeClock().now(), rig.answeredAt + 200 + kWaitMs);
}

// An adapter pulled out mid-answer: the entries that came are kept, the
// listing ends at once instead of a wait later, and says why.
TEST(Listings, ALineThatGoesAwayEndsTheListingAtOnceAndSaysSo) {
  Rig rig;
  rig.Answer({{10, "DF0: 880K\n"}, {5000, "RAM: 0K\n"}});
  rig.line.OnIdle([&rig](MemoryLine& l) {
    if (rig.answered && l.fakeClock().now() >= rig.answeredAt + 100) l.HangUp();
  });
  EXPECT_EQ(rig.Run(Listing::kVolumes), Outcome::kLineGone);
  EXPECT_EQ(rig.rows.Rows(), (std::vector<std::string>{"DF0:", "the serial line went away"}));
  EXPECT_LT(rig.line.fakeClock().now(), rig.answeredAt + 100 + kWaitMs);
}

// Errors at every look until the quiet time is up, the last one on its very
// end: the bytes they held back are still read, not left in the queue.
TEST(Listings, AnErrorAtTheEndOfTheQuietTimeLosesNothing) {
  Rig rig;
  rig.Answer({{10, "DF0: 880K\n"}});
  for (uint32_t at = 10; at <= 10 + kWaitMs; at += 100) rig.line.InjectErrors(kLineFrame, at);
  EXPECT_EQ(rig.Run(Listing::kVolumes), Outcome::kComplete);
  EXPECT_EQ(rig.rows.Rows(), std::vector<std::string>{"DF0:"});
  EXPECT_EQ(rig.line.Pending(), 0u);
}

TEST(Listings, ALineThatKeepsFailingEndsOneWaitAfterItsLastByte) {
  // Nothing can be read while every look reports an error; the listing still
  // ends once nothing new has come for a wait, and leaves the bytes queued.
  Rig rig;
  rig.Answer({{10, "DF0: 880K\n"}, {300, "RAM: 0K\n"}});
  rig.line.OnIdle([&rig](MemoryLine& l) {
    if (rig.answered) l.SetStickyErrors(kLineFrame);
  });
  EXPECT_EQ(rig.Run(Listing::kVolumes), Outcome::kComplete);
  EXPECT_EQ(rig.rows.Count(), 0);
  EXPECT_EQ(rig.line.Pending(), 18u);
  EXPECT_EQ(rig.line.fakeClock().now(), rig.answeredAt + 300 + kWaitMs);
}

TEST(Listings, EndsOneWaitAfterTheLastByteHoweverTheAnswerIsPaced) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, std::string>> pieces;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"a short answer at once", {{0, "DF0: 880K\nRAM: 0K\n"}}, {"DF0:", "RAM:"}},
      {"first byte just under one wait after the OKOK",
       {{kWaitMs - 1, "DF0: 880K\nRAM: 0K\n"}},
       {"DF0:", "RAM:"}},
      {"a pause just under one wait in the middle",
       {{10, "DF0: 88"}, {10 + kWaitMs - 1, "0K\nRAM: 0K\n"}},
       {"DF0:", "RAM:"}},
      {"several pauses just under one wait",
       {{kWaitMs - 1, "DF0:"}, {2 * kWaitMs - 2, " 880K\nR"}, {3 * kWaitMs - 3, "AM:\n"}},
       {"DF0:", "RAM:"}},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.Answer(c.pieces);
    EXPECT_EQ(rig.Run(Listing::kVolumes), Outcome::kComplete) << c.name;
    EXPECT_EQ(rig.rows.Rows(), c.rows) << c.name;
    EXPECT_EQ(rig.line.Pending(), 0u) << c.name;
    EXPECT_EQ(rig.line.fakeClock().now(), rig.answeredAt + c.pieces.back().first + kWaitMs)
        << c.name;
  }
}

TEST(Listings, APauseOfJustOverOneWaitEndsTheListing) {
  const std::pair<uint32_t, uint32_t> cases[] = {{kWaitMs + 1, 0}, {10, kWaitMs + 1}};
  for (const auto& [first, pause] : cases) {
    Rig rig;
    rig.Answer({{first, "DF0: 880K\n"}, {first + pause, "RAM: 0K\n"}});
    EXPECT_EQ(rig.Run(Listing::kVolumes), Outcome::kComplete);
    const size_t heard = first > kWaitMs ? 0 : 1;
    EXPECT_EQ(rig.rows.Count(), static_cast<int>(heard)) << first;
    EXPECT_EQ(rig.line.Pending(), heard == 0 ? 18u : 8u) << first;
  }
}

TEST(Listings, EveryCaseDeliveredByteByByteGivesTheRowsOfOnePiece) {
  for (const auto& c : testing::ListingCases()) {
    SCOPED_TRACE(std::string(testing::ListingName(c.kind)) + ": " + c.name);
    std::vector<std::pair<uint32_t, std::string>> bytes;
    uint32_t at = 0;
    for (char ch : c.answer) {
      at += 1 + (at * 7) % (kWaitMs - 1);  // paces from 1 ms to just under one wait
      bytes.emplace_back(at, std::string(1, ch));
    }
    Rig byByte;
    byByte.context.localName = "DH0:";
    byByte.Answer(bytes);
    EXPECT_EQ(byByte.Run(c.kind), Outcome::kComplete);
    EXPECT_EQ(byByte.rows.Rows(), c.rows);

    Rig whole;
    whole.context.localName = "DH0:";
    whole.Answer({{10, c.answer}});
    EXPECT_EQ(whole.Run(c.kind), Outcome::kComplete);
    EXPECT_EQ(whole.rows.Rows(), c.rows);
  }
}

TEST(Listings, EachRowIsListedAsSoonAsItsLineHasArrived) {
  // What the list holds each time the PC idles: the row of a line is there
  // before the next line begins to arrive.
  Rig rig;
  rig.Answer({{10, "DF0: 880K\n"}, {500, "RAM: 0K\n"}, {900, "DH0: 20M\n"}});
  std::vector<std::pair<uint32_t, int>> seen;
  rig.line.OnIdle([&](MemoryLine& l) { seen.emplace_back(l.fakeClock().now(), rig.rows.Count()); });
  EXPECT_EQ(rig.Run(Listing::kVolumes), Outcome::kComplete);
  for (const auto& [now, count] : seen) {
    const uint32_t since = now - rig.answeredAt;
    const int expected = since < 10 ? 0 : since < 500 ? 1 : since < 900 ? 2 : 3;
    EXPECT_EQ(count, expected) << "at " << since << " ms";
  }
  EXPECT_GT(seen.size(), 3u);
}

TEST(Listings, ACancelIsFeltWithinASliceAndKeepsWhatWasListed) {
  Rig rig;
  rig.Answer({{10, "DF0: 880K\n"}, {700, "RAM: 0K\n"}});
  uint32_t cancelledAt = 0;
  rig.line.OnIdle([&](MemoryLine& l) {
    if (cancelledAt == 0 && l.fakeClock().now() - rig.answeredAt >= 300) {
      cancelledAt = l.fakeClock().now();
      rig.context.cancelRequested = 1;
    }
  });
  EXPECT_EQ(rig.Run(Listing::kVolumes), Outcome::kComplete);
  EXPECT_EQ(rig.rows.Rows(), std::vector<std::string>{"DF0:"});
  ASSERT_NE(cancelledAt, 0u);
  EXPECT_LE(rig.line.fakeClock().now() - cancelledAt, kListingSliceMs);
}

// An Amiga that never stops: its answer is scheduled to go on well past the
// bound under test.
struct Endless {
  const char* name;
  Listing kind;
  std::string line;  // repeated
  uint32_t everyMs;  // one line this often
  uint32_t lines;
};

TEST(Listings, AnAnswerThatDoesNotEndIsCutWithARowThatSaysSo) {
  const std::string dir = testing::DirField();
  const std::string padded = dir + "Some Name" + std::string(23, ' ') + "\n";  // 37 bytes
  const Endless cases[] = {
      // More than the bytes bound, each line a row well below the rows bound.
      {"flood of directory lines", Listing::kDirectory, padded, 0, kListingByteLimit / 37 + 100},
      // Tiny rows: the rows bound comes first.
      {"flood of tiny volume rows", Listing::kVolumes, "a:\n", 0, kListingRowLimit + 100},
      // A trickle that never pauses for a whole wait: the time bound.
      {"trickle", Listing::kShort, dir + "x ", kWaitMs - 1,
       kListingTimeLimitMs / (kWaitMs - 1) + 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.context.localName = "DH0:";
    std::vector<std::pair<uint32_t, std::string>> pieces;
    if (c.everyMs == 0) {
      // The whole flood in pieces of 64 lines, one every millisecond.
      std::string chunk;
      for (int i = 0; i < 64; ++i) chunk += c.line;
      for (uint32_t i = 0; i * 64 < c.lines; ++i) pieces.emplace_back(1 + i, chunk);
    } else {
      for (uint32_t i = 0; i < c.lines; ++i) pieces.emplace_back((i + 1) * c.everyMs, c.line);
    }
    size_t total = 0;
    for (const auto& piece : pieces) total += piece.second.size();
    rig.Answer(pieces);
    EXPECT_EQ(rig.Run(c.kind), Outcome::kOverLimit);
    const auto rows = rig.rows.Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), texts::kListingDidNotEnd);
    EXPECT_LE(rows.size(), static_cast<size_t>(kListingRowLimit) + 1);
    const size_t read = total - rig.line.Pending();
    EXPECT_LE(read, kListingByteLimit);
    const uint32_t spent = rig.line.fakeClock().now() - rig.answeredAt;
    EXPECT_LE(spent, kListingTimeLimitMs);
    if (c.kind == Listing::kDirectory) {
      EXPECT_EQ(read, kListingByteLimit);
      EXPECT_EQ(rows.size(), kListingByteLimit / 37 + 1);
    } else if (c.kind == Listing::kVolumes) {
      EXPECT_EQ(rows.size(), static_cast<size_t>(kListingRowLimit) + 1);
    } else {
      EXPECT_EQ(spent, kListingTimeLimitMs);
      EXPECT_EQ(rows.size(), kListingTimeLimitMs / (kWaitMs - 1) + 1);
    }
  }
}

TEST(Listings, AnAnswerOfExactlyTheBoundsIsWhole) {
  // The bytes bound is what an answer may hold: one of exactly that size that
  // then goes quiet is a listing like any other.
  const std::string padded = testing::DirField() + std::string(27, 'n') + "\n";  // 32 bytes
  std::string chunk;
  for (int i = 0; i < 1024; ++i) chunk += padded;
  std::vector<std::pair<uint32_t, std::string>> pieces;
  for (uint32_t i = 0; i < kListingByteLimit / chunk.size(); ++i) pieces.emplace_back(1 + i, chunk);
  Rig rig;
  rig.context.localName = "DH0:";
  rig.Answer(pieces);
  EXPECT_EQ(rig.Run(Listing::kDirectory), Outcome::kComplete);
  EXPECT_EQ(rig.rows.Count(), static_cast<int>(kListingByteLimit / 32));
  EXPECT_EQ(rig.line.Pending(), 0u);
}

TEST(Listings, AReaderWithItsOwnParserGetsTheBoundsToo) {
  // A reader with its own parser: the listing still ends, and says so in the list.
  Rig rig;
  rig.context.localName = "DH0:";
  std::vector<std::pair<uint32_t, std::string>> pieces;
  for (uint32_t i = 0; i < kListingTimeLimitMs / 700 + 10; ++i) {
    pieces.emplace_back((i + 1) * 700, testing::DirField() + "x\n");
  }
  rig.Answer(pieces);
  int entries = 0;
  DirectoryListParser parser([&entries](int, const ListEntry&) { ++entries; });
  EXPECT_EQ(ListDirectoryWith(rig.context, parser), Outcome::kOverLimit);
  EXPECT_EQ(entries, static_cast<int>(kListingTimeLimitMs / 700));
  EXPECT_EQ(rig.rows.Rows(), std::vector<std::string>{texts::kListingDidNotEnd});
}

}  // namespace
}  // namespace mivo
