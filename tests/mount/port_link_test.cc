// The mount's requests over a real pseudo-terminal against the simulated
// Amiga: the listings as the mount reads them, and a refusal told apart from
// an Amiga that stopped answering.
#include "mount/port_link.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/file_bytes.h"
#include "tests/support/process.h"
#include "tests/support/sim_on_pty.h"

namespace mivo::mount {
namespace {

namespace fs = std::filesystem;
using ::mivo::testing::Pattern;
using ::mivo::testing::ReadFile;
using ::mivo::testing::WriteFile;

class PortLinkTest : public ::testing::Test {
 protected:
  void Start(sim::Faults faults = {}) {
    fs::create_directories(dir.File("dh0/Work"));
    WriteFile(dir.File("dh0/My File"), Pattern(1500));
    sim::SimConfig config;
    config.volumes = {{"DH0", dir.File("dh0")}, {"RAM", dir.File("dh0/Work")}};
    config.adfImage = dir.File("df0.adf");
    config.faults = faults;
    ASSERT_NO_FATAL_FAILURE(pty.Start(config));
    state.portHandle = std::move(pty.port);
    state.settings.waitTimeMs = 50;
    LoadContext(state);
  }

  ::mivo::testing::TempDir dir;
  ::mivo::testing::SimOnPty pty;
  ProgramState state;
  static constexpr uint32_t kShortStallMs = 300;
};

TEST_F(PortLinkTest, ListsVolumesAndDirectoriesWithTheirRealNames) {
  ASSERT_NO_FATAL_FAILURE(Start());
  PortLink link(state);
  EXPECT_EQ(link.Volumes(), (std::vector<std::string>{"DF0", "DH0", "RAM"}));
  const auto entries = link.Directory("DH0:");
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].name, "My File");
  EXPECT_FALSE((*entries)[0].directory);
  EXPECT_EQ((*entries)[1].name, "Work");
  EXPECT_TRUE((*entries)[1].directory);
  EXPECT_FALSE(link.Directory("DH0:Nowhere"));
}

TEST_F(PortLinkTest, ReceivesAndSendsWholeFiles) {
  ASSERT_NO_FATAL_FAILURE(Start());
  PortLink link(state);
  EXPECT_EQ(link.Receive(Fetch::kFile, "DH0:My File", dir.File("got")), LinkResult::kDone);
  EXPECT_EQ(ReadFile(dir.File("got")), Pattern(1500));
  WriteFile(dir.File("out"), Pattern(2049, 5));
  EXPECT_EQ(link.Send(dir.File("out"), "DH0:Work/sent"), LinkResult::kDone);
  EXPECT_EQ(ReadFile(dir.File("dh0/Work/sent")), Pattern(2049, 5));
  EXPECT_EQ(link.Receive(Fetch::kRom, "", dir.File("rom")), LinkResult::kDone);
  EXPECT_EQ(fs::file_size(dir.File("rom")), 524288u);
}

TEST_F(PortLinkTest, ARefusedNameIsToldApartFromASilentAmiga) {
  ASSERT_NO_FATAL_FAILURE(Start());
  PortLink link(state, kShortStallMs);
  EXPECT_EQ(link.Receive(Fetch::kFile, "DH0:Missing", dir.File("got")), LinkResult::kRefused);
  EXPECT_FALSE(fs::exists(dir.File("got")));
  state.context.port = nullptr;
  state.portHandle.reset();
  pty = {};
  ASSERT_NO_FATAL_FAILURE(Start({.stallAfterBlocks = 1}));
  PortLink stalled(state, kShortStallMs);
  EXPECT_EQ(stalled.Receive(Fetch::kFile, "DH0:My File", dir.File("got")), LinkResult::kFailed);
  // No half file is left for the cache, and the next request finds the Amiga again.
  EXPECT_FALSE(fs::exists(dir.File("got")));
  EXPECT_FALSE(fs::exists(dir.File("got.part")));
  EXPECT_TRUE(stalled.Volumes());
}

TEST_F(PortLinkTest, AnAmigaThatDoesNotAnswerTheProbeFailsTheRequest) {
  ASSERT_NO_FATAL_FAILURE(Start({.silent = true}));
  PortLink link(state, kShortStallMs);
  EXPECT_EQ(link.Send(dir.File("dh0/My File"), "RAM:x"), LinkResult::kFailed);
}

}  // namespace
}  // namespace mivo::mount
