// mivo volumes, ls and dir against mivo-amiga-sim on a pseudo-terminal: the
// rows of the list box, one per line, and the exit codes.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cli/sim_process.h"
#include "tests/support/file_bytes.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;
using testing::SimProcess;
using testing::WriteFile;

// The listings' wait time for these runs: the simulator answers at once, so
// the default's three waits of 800 ms per listing would only cost time.
const std::vector<std::string> kFast = {"--wait-ms", "20"};

std::vector<std::string> Fast(std::vector<std::string> command) {
  command.insert(command.begin(), kFast.begin(), kFast.end());
  return command;
}

class MivoBrowse : public ::testing::Test {
 protected:
  MivoBrowse() {
    fs::create_directories(dh0 + "/S");
    fs::create_directories(dh0 + "/Work");
    fs::create_directories(dir.File("ram"));
    WriteFile(dh0 + "/ReadMe.txt", {'h', 'i'});
    WriteFile(dh0 + "/My File", {'m'});
    WriteFile(dh0 + "/S/Startup-Sequence", {'s'});
    WriteFile(dh0 + "/Work/notes.txt", {'n'});
  }
  std::vector<std::string> Volumes() const {
    return {"--volume", "DH0=" + dh0,       "--volume", "RAM=" + dir.File("ram"),
            "--adf",    dir.File("df0.adf")};
  }

  testing::TempDir dir;
  const std::string dh0 = dir.File("dh0");
};

TEST_F(MivoBrowse, VolumesAtTheDefaultWaitTime) {
  SimProcess sim(dir, Volumes());
  const auto run = sim.Mivo({"volumes"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "DF0:\n"
            "DH0:\n"
            "RAM:\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(MivoBrowse, LsListsADirectoryAsTheListBoxShowsIt) {
  SimProcess sim(dir, Volumes());
  struct Case {
    std::string path;
    std::string rows;
  };
  const Case cases[] = {
      // The space of a name is dropped, as the list box drops it.
      {"DH0:", "MyFile [FILE]\nReadMe.txt [FILE]\nS\nWork\n"},
      {"dh0:S", "Startup-Sequence [FILE]\n"},
      {"DH0:Work", "notes.txt [FILE]\n"},
      {"RAM:", ""},
  };
  for (const auto& c : cases) {
    const auto run = sim.Mivo(Fast({"ls", c.path}));
    EXPECT_EQ(run.exitCode, 0) << c.path << run.err;
    EXPECT_EQ(run.out, c.rows) << c.path;
  }
}

TEST_F(MivoBrowse, DirListsTheDirectoryTheAmigaListedLast) {
  SimProcess sim(dir, Volumes());
  auto run = sim.Mivo(Fast({"dir"}));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The first volume's root; a name with a space cannot travel in the short listing.
  EXPECT_EQ(run.out, "ReadMe.txt\nS\nWork\n");
  run = sim.Mivo(Fast({"ls", "DH0:Work"}));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  run = sim.Mivo({"dir", "--wait-ms", "20"});  // the global option after the command too
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "notes.txt\n");
}

TEST_F(MivoBrowse, ARefusedListingExitsOne) {
  {
    SimProcess sim(dir, Volumes());
    for (const char* path : {"DH0:missing", "DH0:ReadMe.txt", "DH0:../ram", "DF1:"}) {
      const auto run = sim.Mivo(Fast({"ls", path}));
      EXPECT_EQ(run.exitCode, 1) << path;
      EXPECT_EQ(run.out, "") << path;
      EXPECT_NE(run.err.find("the Amiga refused the listing"), std::string::npos) << run.err;
    }
  }
  SimProcess refusing(dir, {"--volume", "DH0=" + dh0, "--refuse-listings"});
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"volumes"}, {"dir"}, {"ls", "DH0:"}}) {
    const auto run = refusing.Mivo(Fast(command));
    EXPECT_EQ(run.exitCode, 1) << command[0];
    EXPECT_EQ(run.out, "") << command[0];
  }
}

TEST_F(MivoBrowse, WithoutTheCompanionTheListingsSayNotConnected) {
  SimProcess sim(dir, {"--silent"});
  const auto run = sim.Mivo(Fast({"volumes"}));
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.out, "");
  // The Part's text first, then on a line of its own what to try.
  EXPECT_EQ(
      run.err.rfind("mivo: Amiga is not connected\nmivo: No answer from the Amiga on COM1 ", 0), 0u)
      << run.err;
  EXPECT_NE(run.err.find(" at 9600 baud. Is the companion running on the Amiga? Is the cable in? "
                         "'mivo probe --find-rate' looks for it at the other rates.\n"),
            std::string::npos)
      << run.err;
}

TEST(MivoBrowseUsage, BadListingArgumentsExitTwoBeforeAnyPortIsOpened) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{MIVO_BINARY, "--port", "/dev/mivo-missing", "ls", ""},
        {MIVO_BINARY, "--port", "/dev/mivo-missing", "ls", std::string(256, 'x')},
        {MIVO_BINARY, "--port", "/dev/mivo-missing", "ls"},
        {MIVO_BINARY, "--port", "/dev/mivo-missing", "--wait-ms", "10001", "volumes"},
        {MIVO_BINARY, "--port", "/dev/mivo-missing", "--wait-ms", "-1", "volumes"}}) {
    const auto run = testing::RunProcess(args);
    EXPECT_EQ(run.exitCode, 2) << args.back() << run.err;
  }
}

TEST(MivoDemoBrowse, TheDemoAmigaShowsItsVolumesAndFiles) {
  auto run = testing::RunProcess({MIVO_BINARY, "--demo", "--wait-ms", "20", "ls", "DH0:"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "ReadMe.txt [FILE]\nS\n");
  run = testing::RunProcess({MIVO_BINARY, "--demo", "--wait-ms", "20", "volumes"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "DF0:\nDH0:\nRAM:\n");
}

}  // namespace
}  // namespace mivo
