// The mount's requests over a real pseudo-terminal against the simulated
// Amiga: the listings as the mount reads them, a fetch's progress as it
// arrives, a refusal told apart from an Amiga that stopped answering, and a
// cancel that leaves the line ready for the next request.
#include "mount/port_link.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "files/part_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/process.h"
#include "tests/support/sim_on_pty.h"

namespace mivo::mount {
namespace {

namespace fs = std::filesystem;
using ::mivo::testing::Pattern;
using ::mivo::testing::ReadFile;
using ::mivo::testing::WriteFile;

// A test calls Start before it builds a PortLink on state, since Start is what puts a port there.
// Members are destroyed in reverse order, so state lets go of the port before pty ends, and dir
// goes last.
class PortLinkTest : public ::testing::Test {
 protected:
  void Start(sim::Faults faults = {}) {
    fs::create_directories(dir.File("dh0/Work"));
    WriteFile(dir.File("dh0/My File"), Pattern(1500));
    sim::SimConfig config;
    // RAM: is the host folder behind DH0:Work, so whatever lands in one volume shows up in the
    // other.
    config.volumes = {{"DH0", dir.File("dh0")}, {"RAM", dir.File("dh0/Work")}};
    config.adfImage = dir.File("df0.adf");
    config.faults = faults;
    ASSERT_NO_FATAL_FAILURE(pty.Start(config));
    // From here state owns the port and pty no longer does: replacing pty alone would leave the
    // port open.
    state.portHandle = std::move(pty.port);
    state.settings.waitTimeMs = 50;
    LoadContext(state);
  }

  ::mivo::testing::TempDir dir;
  ::mivo::testing::SimOnPty pty;
  ProgramState state;
  // Given to PortLink by the tests in which the Amiga falls silent, so that they wait 300 ms for
  // it and not the default time.
  static constexpr uint32_t kShortStallMs = 300;
};

TEST_F(PortLinkTest, ListsVolumesWithTheirSizesAndDirectoriesWithTheirRealNames) {
  ASSERT_NO_FATAL_FAILURE(Start());
  PortLink link(state);
  const auto volumes = link.Volumes();
  ASSERT_TRUE(volumes);
  ASSERT_EQ(volumes->size(), 3u);
  EXPECT_EQ((*volumes)[0].name, "DF0");
  EXPECT_EQ((*volumes)[0].bytes, uint64_t{880} * 1024);
  EXPECT_EQ((*volumes)[1].name, "DH0");
  EXPECT_EQ((*volumes)[1].bytes.value_or(0) % 1024, 0u);
  EXPECT_GT((*volumes)[1].bytes.value_or(0), 0u);
  EXPECT_EQ((*volumes)[2].name, "RAM");
  std::vector<RawEntry> entries;
  ASSERT_EQ(link.Directory("DH0:", &entries), Outcome::kComplete);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "My File");
  EXPECT_FALSE(entries[0].directory);
  EXPECT_EQ(entries[1].name, "Work");
  EXPECT_TRUE(entries[1].directory);
  EXPECT_EQ(link.Directory("DH0:Nowhere", &entries), Outcome::kRefused);
  EXPECT_EQ(link.Directory("DF0:", &entries), Outcome::kRefused);
}

TEST_F(PortLinkTest, AFetchTellsItsSizeFirstAndThenEveryBlockAsItIsStored) {
  ASSERT_NO_FATAL_FAILURE(Start());
  PortLink link(state);
  std::vector<std::pair<uint64_t, uint64_t>> steps;
  bool storedAsTold = true;
  const std::string local = dir.File("got");
  const Outcome result =
      link.Receive(Fetch::kFile, "DH0:My File", local, [&](uint64_t bytes, uint64_t total) {
        steps.emplace_back(bytes, total);
        std::error_code ec;
        storedAsTold = storedAsTold && fs::file_size(local + kPartSuffix, ec) == bytes;
      });
  EXPECT_EQ(result, Outcome::kComplete);
  EXPECT_EQ(ReadFile(local), Pattern(1500));
  EXPECT_TRUE(storedAsTold);
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.front(), (std::pair<uint64_t, uint64_t>{0, 1500}));
  EXPECT_EQ(steps.back(), (std::pair<uint64_t, uint64_t>{1500, 1500}));
  WriteFile(dir.File("out"), Pattern(2049, 5));
  EXPECT_EQ(link.Send(dir.File("out"), "DH0:Work/sent"), Outcome::kComplete);
  EXPECT_EQ(ReadFile(dir.File("dh0/Work/sent")), Pattern(2049, 5));
  EXPECT_EQ(link.Receive(Fetch::kRom, "", dir.File("rom"), {}), Outcome::kComplete);
  EXPECT_EQ(fs::file_size(dir.File("rom")), 524288u);
}

TEST_F(PortLinkTest, ACancelEndsAFetchAtOnceAndTheNextRequestFindsTheLineReady) {
  ASSERT_NO_FATAL_FAILURE(Start());
  PortLink link(state);
  std::atomic<uint64_t> arrived{0};
  Outcome result = Outcome::kComplete;
  std::thread fetch([&] {
    link.Begin();
    result = link.Receive(Fetch::kRom, "", dir.File("rom"),
                          [&](uint64_t bytes, uint64_t) { arrived = bytes; });
  });
  for (int i = 0; i < 500 && arrived < 4096; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GE(arrived.load(), 4096u);
  link.Cancel();
  fetch.join();
  EXPECT_EQ(result, Outcome::kCancelled);
  EXPECT_LT(arrived.load(), 524288u);
  EXPECT_FALSE(fs::exists(dir.File("rom")));
  link.Begin();
  std::vector<RawEntry> entries;
  EXPECT_EQ(link.Directory("DH0:", &entries), Outcome::kComplete);
  EXPECT_EQ(entries.size(), 2u);
  // A cancel that comes before the request begins is not lost.
  link.Begin();
  link.Cancel();
  EXPECT_EQ(link.Receive(Fetch::kFile, "DH0:My File", dir.File("got"), {}), Outcome::kCancelled);
  link.Begin();
  EXPECT_EQ(link.Receive(Fetch::kFile, "DH0:My File", dir.File("got"), {}), Outcome::kComplete);
}

TEST_F(PortLinkTest, ARefusedNameIsToldApartFromASilentAmiga) {
  ASSERT_NO_FATAL_FAILURE(Start());
  PortLink link(state, kShortStallMs);
  EXPECT_EQ(link.Receive(Fetch::kFile, "DH0:Missing", dir.File("got"), {}), Outcome::kRefused);
  EXPECT_FALSE(fs::exists(dir.File("got")));
  state.context.port = nullptr;
  state.portHandle.reset();
  pty = {};
  ASSERT_NO_FATAL_FAILURE(Start({.stallAfterBlocks = 1}));
  PortLink stalled(state, kShortStallMs);
  EXPECT_EQ(stalled.Receive(Fetch::kFile, "DH0:My File", dir.File("got"), {}), Outcome::kFailed);
  // No half file is left for the cache, and the next request finds the Amiga again.
  EXPECT_FALSE(fs::exists(dir.File("got")));
  EXPECT_FALSE(fs::exists(dir.File("got.part")));
  EXPECT_TRUE(stalled.Volumes());
}

// Requests that follow each other closely cost one probe: the Amiga cannot
// have been turned off in between. A quiet spell, a request that did not end
// in step, or a listing before (its end is only a quiet time, which a pause
// may fake) makes the next one probe first.
TEST_F(PortLinkTest, ARequestProbesOnlyAfterAQuietSpellAFailureOrAListing) {
  ASSERT_NO_FATAL_FAILURE(Start());
  PortLink link(state, kShortStallMs);
  std::vector<RawEntry> entries;
  EXPECT_EQ(link.Receive(Fetch::kFile, "DH0:My File", dir.File("got"), {}), Outcome::kComplete);
  EXPECT_EQ(link.Receive(Fetch::kFile, "DH0:Missing", dir.File("no"), {}), Outcome::kRefused);
  EXPECT_TRUE(link.Volumes());
  EXPECT_EQ(link.probes(), 1u);
  EXPECT_EQ(link.Directory("DH0:", &entries), Outcome::kComplete);
  EXPECT_EQ(link.Receive(Fetch::kFile, "DH0:My File", dir.File("got"), {}), Outcome::kComplete);
  EXPECT_EQ(link.probes(), 3u);
  // A cancel before anything went out changes nothing; a fetch cancelled
  // part-way leaves the line out of step.
  link.Begin();
  link.Cancel();
  EXPECT_EQ(link.Receive(Fetch::kRom, "", dir.File("rom"), {}), Outcome::kCancelled);
  link.Begin();
  std::atomic<uint64_t> arrived{0};
  std::thread fetch([&] {
    link.Receive(Fetch::kRom, "", dir.File("rom"),
                 [&](uint64_t bytes, uint64_t) { arrived = bytes; });
  });
  for (int i = 0; i < 500 && arrived < 2048; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  link.Cancel();
  fetch.join();
  EXPECT_EQ(link.probes(), 3u);
  link.Begin();
  EXPECT_EQ(link.Receive(Fetch::kFile, "DH0:My File", dir.File("got"), {}), Outcome::kComplete);
  EXPECT_EQ(link.probes(), 4u);
  std::this_thread::sleep_for(std::chrono::milliseconds(kProbeAfterQuietMs + 100));
  EXPECT_EQ(link.Receive(Fetch::kFile, "DH0:My File", dir.File("got"), {}), Outcome::kComplete);
  EXPECT_EQ(link.probes(), 5u);
}

// A request that follows a listing at once, while the Amiga still pauses in
// it: the probe waits out the rest of the answer, and the listing counts as
// cut, so that it is listed again, instead of the rest going unnoticed.
TEST_F(PortLinkTest, ARequestDuringThePauseOfACutListingFindsItCut) {
  ASSERT_NO_FATAL_FAILURE(Start({.pauseListingMs = 400}));
  PortLink link(state);
  std::vector<RawEntry> entries;
  ASSERT_EQ(link.Directory("DH0:", &entries), Outcome::kComplete);
  EXPECT_EQ(entries.size(), 1u);  // cut by the pause
  ASSERT_EQ(link.Directory("DH0:Work", &entries), Outcome::kComplete);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(link.CutListings(), (std::vector<std::string>{"DH0:"}));
  EXPECT_GT(link.ListingQuietMs(), 400u);
  ASSERT_EQ(link.Directory("DH0:", &entries), Outcome::kComplete);
  EXPECT_EQ(entries.size(), 2u);
}

TEST_F(PortLinkTest, AnAmigaThatDoesNotAnswerTheProbeFailsTheRequest) {
  ASSERT_NO_FATAL_FAILURE(Start({.silent = true}));
  PortLink link(state, kShortStallMs);
  EXPECT_EQ(link.Send(dir.File("dh0/My File"), "RAM:x"), Outcome::kFailed);
}

}  // namespace
}  // namespace mivo::mount
