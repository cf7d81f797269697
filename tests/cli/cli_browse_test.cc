// mivo volumes, ls and dir against mivo-amiga-sim on a pseudo-terminal: the
// rows of the list box, one per line, and the exit codes.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "browser/browser_texts.h"
#include "browser/listings.h"
#include "cli/cli_texts.h"
#include "tests/cli/sim_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/pty_pair.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;
using testing::SimProcess;
using testing::WriteFile;

// The listings' wait time for these runs: the simulator answers at once, so
// the default wait of 800 ms after every listing would only cost time.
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
      // A name keeps its inner space: it is the name a receive asks for.
      {"DH0:", "My File [FILE]\nReadMe.txt [FILE]\nS\nWork\n"},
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

TEST_F(MivoBrowse, AFileWithSpacesInItsNameIsReceivedUnderTheNameLsShows) {
  WriteFile(dh0 + "/Work/Old  Game Save", {'o', 'l', 'd'});
  SimProcess sim(dir, Volumes());
  for (const auto& [folder, bytes] : {std::pair<std::string, std::vector<uint8_t>>{"DH0:", {'m'}},
                                      {"DH0:Work", {'o', 'l', 'd'}}}) {
    const auto listed = sim.Mivo(Fast({"ls", folder}));
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    // The first row with a space before its " [FILE]", as a user would pick it.
    std::string name;
    size_t from = 0;
    for (size_t end = listed.out.find('\n'); end != std::string::npos;
         from = end + 1, end = listed.out.find('\n', from)) {
      std::string row = listed.out.substr(from, end - from);
      const size_t marker = row.rfind(" [FILE]");
      if (marker != std::string::npos && row.substr(0, marker).find(' ') != std::string::npos) {
        name = row.substr(0, marker);
        break;
      }
    }
    ASSERT_FALSE(name.empty()) << listed.out;
    const std::string amigaPath = folder == "DH0:" ? folder + name : folder + "/" + name;
    const auto got = sim.Mivo({"get", amigaPath, dir.File("got")});
    EXPECT_EQ(got.exitCode, 0) << amigaPath << ": " << got.err;
    EXPECT_EQ(testing::ReadFile(dir.File("got")), bytes) << amigaPath;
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

// An Amiga on a bare pseudo-terminal that answers the probe and then never
// stops the volume list it was asked for.
class EndlessVolumes {
 public:
  EndlessVolumes() : thread_([this] { Serve(); }) {}
  ~EndlessVolumes() {
    stop_ = true;
    thread_.join();
  }
  const std::string& device() const { return line_.slavePath(); }
  // The line the flood repeats (64 bytes: the bytes bound holds a whole
  // number of them), and the row each gives.
  static std::string Line() { return "Flood:" + std::string(57, ' ') + "\n"; }
  static constexpr char kRow[] = "Flood:";

 private:
  void Serve() {
    std::string heard;
    std::string out;
    bool flooding = false;
    while (!stop_) {
      pollfd pfd{line_.master(), static_cast<short>(POLLIN | POLLOUT), 0};
      if (::poll(&pfd, 1, 20) <= 0) continue;
      if (pfd.revents & POLLHUP) {  // no end of mivo's open yet, or any more
        ::usleep(10000);
        continue;
      }
      char buffer[256];
      const ssize_t n = ::read(line_.master(), buffer, sizeof buffer);
      if (n > 0) heard.append(buffer, static_cast<size_t>(n));
      for (size_t at; (at = heard.find("?CON")) != std::string::npos; heard.erase(0, at + 4)) {
        out += "CONT";
      }
      if (const size_t at = heard.find("DINF"); at != std::string::npos) {
        heard.erase(0, at + 4);
        out += "OKOK";
        flooding = true;
      }
      if (flooding && out.size() < 4096) {
        for (int i = 0; i < 64; ++i) out += Line();
      }
      if (!out.empty()) {
        const ssize_t sent = ::write(line_.master(), out.data(), out.size());
        if (sent > 0) out.erase(0, static_cast<size_t>(sent));
      }
    }
  }

  testing::PtyPair line_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(MivoEndlessListing, EndsWithExitOneTheRowsSoFarAndTheReasonOnTheErrorStream) {
  EndlessVolumes amiga;
  const auto run = testing::RunProcess(
      {MIVO_BINARY, "--port", amiga.device(), "--wait-ms", "200", "volumes"}, 60000);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.err, std::string("mivo: ") + cli::texts::kListingDidNotEnd + "\n");
  // The rows of the first MiB, each whole, then the row that says the
  // listing did not end, as the list box shows them.
  const std::string last = std::string(mivo::texts::kListingDidNotEnd) + "\n";
  ASSERT_GE(run.out.size(), last.size());
  ASSERT_EQ(run.out.substr(run.out.size() - last.size()), last);
  const std::string entries = run.out.substr(0, run.out.size() - last.size());
  size_t rows = 0;
  size_t from = 0;
  for (size_t end = entries.find('\n'); end != std::string::npos;
       from = end + 1, end = entries.find('\n', from)) {
    ASSERT_EQ(entries.substr(from, end - from), EndlessVolumes::kRow) << "row " << rows;
    ++rows;
  }
  EXPECT_EQ(from, entries.size());
  EXPECT_EQ(rows, kListingByteLimit / EndlessVolumes::Line().size());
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
