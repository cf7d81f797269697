#include "browser/listings.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/status_rows.h"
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
      for (const auto& [afterMs, bytes] : pieces) l.DeliverAfter(afterMs, bytes);
    });
  }

  int Run(Listing kind) {
    switch (kind) {
      case Listing::kVolumes:
        return ListVolumes(context);
      case Listing::kDirectory:
        return ListDirectory(context);
      case Listing::kShort:
        return ListDirectoryShort(context);
    }
    return 0;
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
      {Listing::kDirectory, "DH0:Work/src", std::string("DCMD") + std::string("DH0:Work/src\0", 13)},
      {Listing::kDirectory, "", std::string("DCMD\0", 5)},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.context.localName = c.path;
    rig.Answer({});
    EXPECT_EQ(rig.Run(c.kind), 1);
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
    rig.Answer({{10, answer.substr(0, cut)}, {kWaitMs + 500, answer.substr(cut)}});
    EXPECT_EQ(rig.Run(c.kind), 1);
    EXPECT_EQ(rig.rows.Rows(), expected);
    EXPECT_EQ(rig.line.Pending(), 0u);
  }
}

TEST(Listings, ReadsAtMostBlockLengthBytesAndANulDropsOnlyTheRestOfItsRead) {
  // The NUL at byte 10 drops the rest of the first read; "BAD:" lines after it
  // would show up if a read ended before byte 1,024, "RAM:" would be lost if it
  // went past it.
  std::string answer = std::string("DF0: 880K\0", 10);
  while (answer.size() + 5 <= 1024) answer += "BAD:\n";
  answer.resize(1024, '\n');
  answer += "\nRAM: 0K\n";

  Rig rig;
  rig.Answer({{10, answer}});
  EXPECT_EQ(rig.Run(Listing::kVolumes), 1);
  EXPECT_EQ(rig.rows.Rows(), (std::vector<std::string>{"DF0:", "RAM:"}));
}

TEST(Listings, ARefusedRequestGivesMinusOneAndAnEmptyList) {
  struct Case {
    const char* name;
    Listing kind;
    std::string firstReply;
    std::string pathReply;
  };
  const Case cases[] = {
      {"DINF refused", Listing::kVolumes, "NONO", "OKOK"},
      {"DDIR refused", Listing::kShort, "NONO", "OKOK"},
      {"DCMD refused", Listing::kDirectory, "NONO", "OKOK"},
      {"path refused", Listing::kDirectory, "OKOK", "NONO"},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.context.localName = "DH0:";
    rig.rows.Insert(0, "old row");
    rig.Answer({{10, "DF0:\n"}}, c.firstReply, c.pathReply);
    EXPECT_EQ(rig.Run(c.kind), -1) << c.name;
    EXPECT_EQ(rig.rows.Count(), 0) << c.name;
  }
}

TEST(Listings, ASilentCompanionAfterOkokEndsAtTheFirstLook) {
  Rig rig;
  rig.Answer({});
  const uint32_t start = rig.line.fakeClock().now();
  EXPECT_EQ(rig.Run(Listing::kVolumes), 1);
  EXPECT_EQ(rig.rows.Count(), 0);
  const uint32_t spent = rig.line.fakeClock().now() - start;
  EXPECT_GE(spent, kWaitMs);
  EXPECT_LT(spent, 2 * kWaitMs);
}

TEST(Listings, APauseLongerThanOneWaitEndsTheListingAndLeavesTheRestQueued) {
  Rig rig;
  rig.Answer({{10, "DF0: 880K\n"}, {6000, "RAM: 0K\n"}});
  EXPECT_EQ(rig.Run(Listing::kVolumes), 1);
  EXPECT_EQ(rig.rows.Rows(), std::vector<std::string>{"DF0:"});
  EXPECT_EQ(rig.line.Pending(), 8u);
}

TEST(Listings, ALineErrorCostsOneLookAndNoBytes) {
  Rig rig;
  rig.Answer({{10, "DF0: 880K\n"}, {200, "RAM: 0K\n"}});
  rig.line.InjectErrors(kLineFrame, kWaitMs + 100);
  rig.line.InjectErrors(kLineOverrun, 2 * kWaitMs + 100);
  EXPECT_EQ(rig.Run(Listing::kVolumes), 1);
  EXPECT_EQ(rig.rows.Rows(), (std::vector<std::string>{"DF0:", "RAM:"}));
  EXPECT_EQ(rig.line.Pending(), 0u);
}

}  // namespace
}  // namespace mivo
