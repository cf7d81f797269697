// mivo mount for real: the simulated Amiga on a pseudo-terminal, mounted
// through /dev/fuse, and the PC's own programs (ls, cat, cp, cmp, rm, mv,
// mkdir, head, sed, rsync) working in the mount; the tests of what a user
// waits for run through the emulated cable at 115,200 baud. Skipped, saying
// why, where FUSE cannot be used.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "link/block_engine.h"
#include "testbed/cable/emulated_cable.h"
#include "tests/cli/sim_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/process.h"

namespace mivo::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

std::string ProgramInPath(const std::string& name) {
  const char* path = getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Why FUSE cannot be used here, or nothing.
std::string FuseUnavailable() {
  const int fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd < 0) return std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
  close(fd);
  if (ProgramInPath("fusermount3").empty()) return "fusermount3 is not installed";
  return "";
}

bool IsMounted(const std::string& folder) {
  std::ifstream mounts("/proc/mounts");
  for (std::string device, point, rest; mounts >> device >> point && std::getline(mounts, rest);) {
    if (point == folder) return true;
  }
  return false;
}

// The processes whose command line names `text` (the test's own mount point).
std::vector<pid_t> ProcessesNaming(const std::string& text) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end while it is being looked at: its cmdline then reads
    // as an error (ESRCH), which only means it is not there any more.
    const int fd = open((entry.path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    std::string cmdline;
    char chunk[4096];
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) cmdline.append(chunk, got);
    close(fd);
    if (cmdline.find(text) != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

template <typename Condition>
bool WaitFor(Condition condition, int timeoutMs = 5000) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Every file below `folder` with its bytes, by its path inside.
std::map<std::string, Bytes> Snapshot(const std::string& folder) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string inside = entry.path().string().substr(folder.size());
    files[inside] = entry.is_regular_file() ? ReadFile(entry.path().string()) : Bytes{'/'};
  }
  return files;
}

// Mounts, and leaves the test when that failed or the system does not let it
// mount (a skip in a helper does not end the test by itself).
#define MOUNT_OR_RETURN(...)              \
  do {                                    \
    ASSERT_NO_FATAL_FAILURE(__VA_ARGS__); \
    if (IsSkipped()) return;              \
  } while (0)

// How long a program took, from `since` on.
double SecondsSince(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// The names in a folder of the PC.
std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Reads a file of the mount a piece at a time until `stop`, counting what came.
class SlowReader {
 public:
  explicit SlowReader(const std::string& path)
      : thread_([this, path] {
          const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
          if (fd < 0) return;
          char piece[1024];
          while (!stop_) {
            const ssize_t got = read(fd, piece, sizeof piece);
            if (got <= 0) break;
            bytes_ += static_cast<uint64_t>(got);
          }
          close(fd);
        }) {}
  ~SlowReader() {
    stop_ = true;
    thread_.join();
  }
  uint64_t bytes() const { return bytes_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> bytes_{0};
  std::thread thread_;
};

class MountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = FuseUnavailable(); !why.empty()) {
      GTEST_SKIP() << "FUSE is not available here: " << why;
    }
    mountPoint = dir.File("mnt");
    fs::create_directories(mountPoint);
    fs::create_directories(dir.File("dh0/Work/src"));
    fs::create_directories(dir.File("dh0/Empty"));
    fs::create_directories(dir.File("ram"));
    fs::create_directories(dir.File("pc"));
    WriteFile(dir.File("dh0/ReadMe"), {'h', 'i', '\n'});
    WriteFile(dir.File("dh0/My File"), {'m'});
    WriteFile(dir.File("dh0/Work/src/main.c"), Pattern(2000, 7));
    WriteFile(dir.File("rom"), Pattern(524288, 3));
    WriteFile(dir.File("df0.adf"), Pattern(901120, 4));
  }

  void TearDown() override {
    if (mountPoint.empty()) return;
    if (IsMounted(mountPoint)) RunProcess({ProgramInPath("fusermount3"), "-u", "-z", mountPoint});
    EXPECT_TRUE(WaitFor([&] { return ProcessesNaming(mountPoint).empty(); }))
        << "a mount process is still there";
    EXPECT_FALSE(IsMounted(mountPoint));
  }

  // Starts the simulator with the test's volumes and `simArgs`, then mounts
  // in the background with `mountArgs`, through the emulated cable at
  // 115,200 baud when `paced`. Skips the test when the system does not let
  // this process mount.
  void Mount(const std::vector<std::string>& simArgs = {},
             const std::vector<std::string>& mountArgs = {}, bool paced = false,
             uint32_t baud = kPacedBaud) {
    std::vector<std::string> args = {
        "--volume", "DH0=" + dir.File("dh0"), "--volume", "RAM=" + dir.File("ram"),
        "--rom",    dir.File("rom"),          "--adf",    dir.File("df0.adf"),
        "--log",    dir.File("sim.log")};
    args.insert(args.end(), simArgs.begin(), simArgs.end());
    sim = std::make_unique<SimProcess>(dir, args);
    std::string device = sim->device();
    if (paced) {
      bench::CableConfig config;
      config.baud = baud;
      config.peerDevice = device;
      std::string error;
      cable = bench::EmulatedCable::Start(config, &error);
      ASSERT_TRUE(cable) << error;
      device = cable->DeviceA();
    }
    std::vector<std::string> command = {MIVO_BINARY, "--port", device,          "--wait-ms",
                                        "50",        "mount",  "--keep-unsent", dir.File("unsent")};
    command.insert(command.end(), mountArgs.begin(), mountArgs.end());
    command.push_back(mountPoint);
    const ProcessResult result = RunProcess(command, 60000);
    if (result.exitCode == 1 && (result.err.find("ermission") != std::string::npos ||
                                 result.err.find("not permitted") != std::string::npos)) {
      GTEST_SKIP() << "this process may not mount: " << result.err;
    }
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_TRUE(IsMounted(mountPoint));
  }

  // The same with --foreground, as a process beside the test that SIGTERM stops.
  void MountInForeground(const std::vector<std::string>& simArgs,
                         std::unique_ptr<BackgroundProcess>* mount,
                         const std::vector<std::string>& mountArgs = {}) {
    std::vector<std::string> args = {"--volume", "DH0=" + dir.File("dh0"), "--log",
                                     dir.File("sim.log")};
    args.insert(args.end(), simArgs.begin(), simArgs.end());
    sim = std::make_unique<SimProcess>(dir, args);
    std::vector<std::string> command = {
        MIVO_BINARY, "--port",       sim->device(),   "--wait-ms",       "50",
        "mount",     "--foreground", "--keep-unsent", dir.File("unsent")};
    command.insert(command.end(), mountArgs.begin(), mountArgs.end());
    command.push_back(mountPoint);
    *mount = std::make_unique<BackgroundProcess>(command);
    if (!WaitFor([&] { return IsMounted(mountPoint); }, 10000)) {
      (*mount)->Stop();
      GTEST_SKIP() << "the mount did not appear: this process may not mount";
    }
  }

  std::string At(const std::string& inside) const { return mountPoint + "/" + inside; }

  // The command words the simulated Amiga served, in order.
  std::vector<std::string> Words() const {
    std::ifstream log(dir.File("sim.log"));
    std::vector<std::string> words;
    for (std::string word; std::getline(log, word);) words.push_back(word);
    return words;
  }
  // How many times it was asked to store a file.
  int Sends() const {
    const std::vector<std::string> words = Words();
    return static_cast<int>(std::count(words.begin(), words.end(), "SFIL"));
  }

  // Waits until the file of the simulated Amiga holds `bytes`.
  bool AmigaHolds(const std::string& file, const Bytes& bytes, int timeoutMs = 15000) {
    return WaitFor([&] { return fs::exists(dir.File(file)) && ReadFile(dir.File(file)) == bytes; },
                   timeoutMs);
  }

  // Runs `argv` and sends it Ctrl-C a second after `underWay` first holds.
  // Gives how long it took to end after that, or -1 when it ended before.
  double SecondsToStop(const std::vector<std::string>& argv, const std::function<bool()>& underWay,
                       ProcessResult* result) {
    Clock::time_point since{};
    Clock::time_point stoppedAt{};
    *result = RunProcess(argv, 120000, "", [&](pid_t pid) {
      if (stoppedAt != Clock::time_point{} || !underWay()) return;
      if (since == Clock::time_point{}) since = Clock::now();
      if (SecondsSince(since) < 1.0) return;
      stoppedAt = Clock::now();
      kill(pid, SIGINT);
    });
    return stoppedAt == Clock::time_point{} ? -1 : SecondsSince(stoppedAt);
  }

  static constexpr uint32_t kPacedBaud = 115200;

  TempDir dir;
  std::string mountPoint;
  std::unique_ptr<SimProcess> sim;
  std::unique_ptr<bench::EmulatedCable> cable;
};

TEST_F(MountTest, LsOfTheMountMatchesTheSimulatorsFolders) {
  MOUNT_OR_RETURN(Mount());
  ProcessResult top = RunProcess({"/bin/ls", "-1", mountPoint});
  // DF0 is a volume as well as an image: the simulator lists it with its floppy.
  EXPECT_EQ(top.out, "DF0\nDF0.adf\nDH0\nRAM\nkickstart.rom\n");
  ProcessResult mounted = RunProcess({"/bin/ls", "-R", At("DH0")});
  ProcessResult host = RunProcess({"/bin/ls", "-R", dir.File("dh0")});
  ASSERT_EQ(mounted.exitCode, 0) << mounted.err;
  // The same tree, line for line, once the two tops are given the same name.
  auto relative = [](std::string text, const std::string& folder) {
    for (size_t at; (at = text.find(folder)) != std::string::npos;) {
      text.replace(at, folder.size(), "@");
    }
    return text;
  };
  EXPECT_EQ(relative(mounted.out, At("DH0")), relative(host.out, dir.File("dh0")));
  EXPECT_NE(mounted.out.find("My File"), std::string::npos) << mounted.out;
  // Names match regardless of case, as on the Amiga.
  EXPECT_EQ(ReadFile(At("dh0/work/SRC/Main.C")), Pattern(2000, 7));
}

TEST_F(MountTest, FilesComeOutAndGoInByteIdentical) {
  const std::vector<size_t> sizes = {0, 1, 1024, 1025, 300000};
  for (const size_t size : sizes) {
    WriteFile(dir.File("dh0/f" + std::to_string(size)), Pattern(size, static_cast<uint32_t>(size)));
    WriteFile(dir.File("pc/in" + std::to_string(size)),
              Pattern(size, static_cast<uint32_t>(size + 1)));
  }
  MOUNT_OR_RETURN(Mount());
  for (const size_t size : sizes) {
    SCOPED_TRACE(size);
    const std::string name = std::to_string(size);
    const Bytes expected = Pattern(size, static_cast<uint32_t>(size));
    // The listing gives no size: a stat asks the Amiga for it.
    struct stat before {};
    ASSERT_EQ(stat(At("DH0/f" + name).c_str(), &before), 0);
    EXPECT_EQ(static_cast<size_t>(before.st_size), size);
    const ProcessResult cat = RunProcess({"/bin/cat", At("DH0/f" + name)});
    EXPECT_EQ(cat.exitCode, 0) << cat.err;
    EXPECT_EQ(Bytes(cat.out.begin(), cat.out.end()), expected);
    const ProcessResult out =
        RunProcess({"/bin/cp", At("DH0/f" + name), dir.File("pc/out" + name)});
    EXPECT_EQ(out.exitCode, 0) << out.err;
    EXPECT_EQ(ReadFile(dir.File("pc/out" + name)), expected);
    const ProcessResult in = RunProcess({"/bin/cp", dir.File("pc/in" + name), At("DH0/in" + name)});
    EXPECT_EQ(in.exitCode, 0) << in.err;
    // A new file goes a moment after its close; meanwhile it reads back from here.
    EXPECT_EQ(ReadFile(At("DH0/in" + name)), Pattern(size, static_cast<uint32_t>(size + 1)));
    EXPECT_TRUE(AmigaHolds("dh0/in" + name, Pattern(size, static_cast<uint32_t>(size + 1))));
    // Once read, the size that the Amiga announced is the file's size.
    struct stat st {};
    ASSERT_EQ(stat(At("DH0/f" + name).c_str(), &st), 0);
    EXPECT_EQ(static_cast<size_t>(st.st_size), size);
  }
  // A file written through the mount is listed in its folder at once.
  const ProcessResult ls = RunProcess({"/bin/ls", At("DH0")});
  EXPECT_NE(ls.out.find("in300000"), std::string::npos) << ls.out;
}

// Names with accents cross the mount in Latin-1, the Amiga's own form (the
// simulated Amiga keeps a name's bytes as its host file's name): a file copied
// in arrives as "R\xE9sum\xE9.txt", not as its UTF-8 bytes, and one the Amiga
// has comes out under its UTF-8 name.
TEST_F(MountTest, NamesWithAccentsCrossInLatin1BothWays) {
  const std::string cafeLatin1 = "Caf\xE9.txt";
  WriteFile(dir.File("dh0/" + cafeLatin1), Pattern(1500, 21));
  WriteFile(dir.File("pc/Résumé.txt"), Pattern(700, 22));
  MOUNT_OR_RETURN(Mount());
  const ProcessResult ls = RunProcess({"/bin/ls", At("DH0")});
  EXPECT_NE(ls.out.find("Café.txt\n"), std::string::npos) << ls.out;
  const ProcessResult out = RunProcess({"/bin/cp", At("DH0/Café.txt"), dir.File("pc/cafe")});
  EXPECT_EQ(out.exitCode, 0) << out.err;
  EXPECT_EQ(ReadFile(dir.File("pc/cafe")), Pattern(1500, 21));
  const ProcessResult in = RunProcess({"/bin/cp", dir.File("pc/Résumé.txt"), At("DH0/Résumé.txt")});
  EXPECT_EQ(in.exitCode, 0) << in.err;
  EXPECT_TRUE(AmigaHolds("dh0/R\xE9sum\xE9.txt", Pattern(700, 22)));
  EXPECT_FALSE(fs::exists(dir.File("dh0/Résumé.txt"))) << "the UTF-8 bytes went to the Amiga";
  // A name Latin-1 cannot hold is refused at its creation, and nothing goes.
  WriteFile(dir.File("pc/euro"), Pattern(10, 23));
  const ProcessResult euro = RunProcess({"/bin/cp", dir.File("pc/euro"), At("DH0/5€.txt")});
  EXPECT_NE(euro.exitCode, 0);
  EXPECT_EQ(Sends(), 1) << "only the Latin-1 name was sent";
}

TEST_F(MountTest, TheImagesAreTheSimulatorsRomAndFloppy) {
  MOUNT_OR_RETURN(Mount());
  for (const auto& [inside, image] : {std::pair{"kickstart.rom", "rom"}, {"DF0.adf", "df0.adf"}}) {
    const ProcessResult cmp = RunProcess({"/usr/bin/cmp", At(inside), dir.File(image)});
    EXPECT_EQ(cmp.exitCode, 0) << inside << ": " << cmp.out << cmp.err;
  }
  const int fd = open(At("kickstart.rom").c_str(), O_WRONLY);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(errno, EROFS);
}

TEST_F(MountTest, AHostileListingShowsNoneOfItsNames) {
  MOUNT_OR_RETURN(Mount({"--hostile-names"}));
  std::multiset<std::string> names;
  DIR* folder = opendir(At("DH0").c_str());
  ASSERT_NE(folder, nullptr);
  while (const dirent* entry = readdir(folder)) names.insert(entry->d_name);
  closedir(folder);
  EXPECT_EQ(names, (std::multiset<std::string>{".", "..", "Empty", "My File", "ReadMe", "Work"}));
  struct stat st {};
  EXPECT_EQ(stat(At("DH0/a").c_str(), &st), -1);
  EXPECT_EQ(stat(At("DH0/Work/a/b").c_str(), &st), -1);
  // ".." of a volume is the top of the mount, nothing outside it.
  ASSERT_EQ(stat(At("DH0/..").c_str(), &st), 0);
  struct stat mountTop {};
  ASSERT_EQ(stat(mountPoint.c_str(), &mountTop), 0);
  EXPECT_EQ(st.st_ino, mountTop.st_ino);
}

TEST_F(MountTest, WhatTheLinkCannotDoIsRefusedWithEPERMAndChangesNothing) {
  MOUNT_OR_RETURN(Mount());
  const auto before = Snapshot(dir.File("dh0"));
  const std::vector<std::vector<std::string>> commands = {
      {"/bin/rm", At("DH0/ReadMe")},
      {"/bin/rm", "-r", At("DH0/Work")},
      {"/bin/mv", At("DH0/ReadMe"), At("DH0/Other")},
      {"/bin/mv", At("DH0/ReadMe"), dir.File("pc/moved")},
      {"/bin/mkdir", At("DH0/New")}};
  for (const auto& command : commands) {
    const ProcessResult result = RunProcess(command);
    EXPECT_NE(result.exitCode, 0) << command[0];
    EXPECT_NE(result.err.find("Operation not permitted"), std::string::npos)
        << command[0] << ": " << result.err;
  }
  EXPECT_EQ(unlink(At("DH0/ReadMe").c_str()), -1);
  EXPECT_EQ(errno, EPERM);
  EXPECT_EQ(rename(At("DH0/ReadMe").c_str(), At("DH0/x").c_str()), -1);
  EXPECT_EQ(errno, EPERM);
  EXPECT_EQ(mkdir(At("DH0/x").c_str(), 0755), -1);
  EXPECT_EQ(errno, EPERM);
  // Accepted and dropped, as the link keeps no modes or times.
  EXPECT_EQ(RunProcess({"/bin/chmod", "600", At("DH0/ReadMe")}).exitCode, 0);
  EXPECT_EQ(RunProcess({"/usr/bin/touch", At("DH0/ReadMe")}).exitCode, 0);
  EXPECT_EQ(chown(At("DH0/ReadMe").c_str(), getuid(), getgid()), 0);
  // Moving out of the mount copies: the Amiga's file stays, and mv says so.
  EXPECT_EQ(Snapshot(dir.File("dh0")), before);
}

TEST_F(MountTest, ARefusedSendIsToldAtCloseOrInTheLogAndNeverSentAgain) {
  MOUNT_OR_RETURN(Mount({"--refuse-paths"}, {"--log", dir.File("mount.log")}));
  // Over a file the Amiga has: sent at the close, which says what happened.
  int fd = open(At("DH0/ReadMe").c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  EXPECT_EQ(write(fd, "abc", 3), 3);
  EXPECT_EQ(close(fd), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(Sends(), 1);
  // A new file goes after its close: the log says it, and so does the next open.
  fd = open(At("DH0/refused").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  EXPECT_EQ(write(fd, "abc", 3), 3);
  EXPECT_EQ(close(fd), 0);
  ASSERT_TRUE(WaitFor([&] { return Sends() == 2; }));
  EXPECT_TRUE(WaitFor([&] {
    return fs::exists(dir.File("mount.log")) && fs::file_size(dir.File("mount.log")) > 0;
  }));
  const Bytes log = ReadFile(dir.File("mount.log"));
  EXPECT_EQ(std::string(log.begin(), log.end()),
            "mivo: DH0:refused was not sent: the Amiga refused it; its bytes are kept in " +
                dir.File("unsent/DH0/refused") + "\n");
  EXPECT_EQ(open(At("DH0/refused").c_str(), O_RDONLY), -1);
  EXPECT_EQ(errno, EACCES);
  // Neither is sent again behind the user's back.
  EXPECT_FALSE(WaitFor([&] { return Sends() > 2; }, 2500));
  EXPECT_EQ(ReadFile(dir.File("dh0/ReadMe")), (Bytes{'h', 'i', '\n'}));
  EXPECT_FALSE(fs::exists(dir.File("dh0/refused")));
}

// mv into the mount returns once the file is here; a send that then fails
// (the Amiga falls silent mid-file) keeps the bytes on the PC and the log
// says where, so that nothing is lost.
TEST_F(MountTest, MvOfAFileWhoseSendStallsKeepsItsBytesAndLogsWhere) {
  const Bytes data = Pattern(5000, 21);
  WriteFile(dir.File("pc/precious.bin"), data);
  MOUNT_OR_RETURN(Mount({"--stall-after", "2"}, {"--log", dir.File("mount.log")}));
  const ProcessResult mv = RunProcess({"/bin/mv", dir.File("pc/precious.bin"), At("DH0/")});
  EXPECT_EQ(mv.exitCode, 0) << mv.err;
  EXPECT_FALSE(fs::exists(dir.File("pc/precious.bin")));
  ASSERT_TRUE(WaitFor(
      [&] { return fs::exists(dir.File("mount.log")) && fs::file_size(dir.File("mount.log")) > 0; },
      kStallTimeoutMs + 20000));
  const Bytes log = ReadFile(dir.File("mount.log"));
  const std::string kept = dir.File("unsent/DH0/precious.bin");
  EXPECT_EQ(std::string(log.begin(), log.end()),
            "mivo: DH0:precious.bin was not sent: the transfer failed; its bytes are kept in " +
                kept + "\n");
  EXPECT_EQ(ReadFile(kept), data);
}

// A SIGTERM of the mount during a send: that file is named in the log and kept.
TEST_F(MountTest, SigtermDuringASendLogsAndKeepsTheFile) {
  std::unique_ptr<BackgroundProcess> mount;
  MOUNT_OR_RETURN(
      MountInForeground({"--stall-after", "2"}, &mount, {"--log", dir.File("mount.log")}));
  const Bytes data = Pattern(5000, 22);
  WriteFile(dir.File("pc/cut.bin"), data);
  const ProcessResult cp = RunProcess({"/bin/cp", dir.File("pc/cut.bin"), At("DH0/cut.bin")});
  EXPECT_EQ(cp.exitCode, 0) << cp.err;
  ASSERT_TRUE(WaitFor([&] { return Sends() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // into the stall
  EXPECT_EQ(mount->Stop(), 0);
  const Bytes log = ReadFile(dir.File("mount.log"));
  const std::string kept = dir.File("unsent/DH0/cut.bin");
  EXPECT_EQ(std::string(log.begin(), log.end()),
            "mivo: DH0:cut.bin was not sent: the mount ended first; its bytes are kept in " + kept +
                "\n");
  EXPECT_EQ(ReadFile(kept), data);
  EXPECT_FALSE(IsMounted(mountPoint));
}

// --log takes a regular file: a FIFO (with or without a reader) or a device
// is refused at once, and nothing stays mounted or running.
TEST_F(MountTest, TheLogTakesARegularFileOnlyAndNeverBlocks) {
  if (!FuseUnavailable().empty()) GTEST_SKIP();
  const std::string fifo = dir.File("log.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  sim = std::make_unique<SimProcess>(
      dir, std::vector<std::string>{"--volume", "DH0=" + dir.File("dh0")});
  for (const std::string& log : {fifo, std::string("/dev/null")}) {
    SCOPED_TRACE(log);
    for (const bool foreground : {false, true}) {
      std::vector<std::string> args = {"mount", "--log", log, mountPoint};
      if (foreground) args.insert(args.begin() + 1, "--foreground");
      const auto start = Clock::now();
      const ProcessResult result = sim->Mivo(args);
      EXPECT_LT(SecondsSince(start), 15.0);
      EXPECT_NE(result.exitCode, 0);
      EXPECT_NE(result.err.find("cannot write the log file " + log), std::string::npos)
          << result.err;
      EXPECT_FALSE(IsMounted(mountPoint));
    }
  }
}

// The background child is the parent's errand until it has mounted: a
// parent stopped while the child still probes takes the child with it.
TEST_F(MountTest, ABackgroundMountDoesNotOutliveAParentStoppedBeforeItMounted) {
  sim = std::make_unique<SimProcess>(dir, std::vector<std::string>{"--silent"});
  ProcessResult result;
  const auto start = Clock::now();
  const double stopping = SecondsToStop(
      {MIVO_BINARY, "--port", sim->device(), "mount", mountPoint}, [] { return true; }, &result);
  ASSERT_GE(stopping, 0) << "the mount ended before it was stopped";
  EXPECT_TRUE(WaitFor([&] { return ProcessesNaming(mountPoint).empty(); }, 1500))
      << "the background child outlived its parent";
  EXPECT_LT(SecondsSince(start), 4.5) << "only the probe's own end stopped it";
  EXPECT_FALSE(IsMounted(mountPoint));
}

TEST_F(MountTest, AReadOnlyMountRefusesAWrite) {
  WriteFile(dir.File("pc/new"), {'n'});
  MOUNT_OR_RETURN(Mount({}, {"--read-only"}));
  const ProcessResult cp = RunProcess({"/bin/cp", dir.File("pc/new"), At("DH0/new")});
  EXPECT_NE(cp.exitCode, 0);
  EXPECT_NE(cp.err.find("Read-only file system"), std::string::npos) << cp.err;
  EXPECT_EQ(open(At("DH0/ReadMe").c_str(), O_WRONLY), -1);
  EXPECT_EQ(errno, EROFS);
  EXPECT_FALSE(fs::exists(dir.File("dh0/new")));
  EXPECT_EQ(ReadFile(At("DH0/ReadMe")), (Bytes{'h', 'i', '\n'}));
}

TEST_F(MountTest, AnAmigaStalledMidFileGivesEIOAndALaterReadWorks) {
  const Bytes data = Pattern(300000, 9);
  WriteFile(dir.File("dh0/big"), data);
  MOUNT_OR_RETURN(Mount({"--stall-after", "2", "--stall-once"}));
  const auto start = Clock::now();
  const int fd = open(At("DH0/big").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0) << std::strerror(errno);  // an open returns at once; the reads wait
  std::vector<char> all(data.size());
  ssize_t got = 0;
  for (ssize_t n; (n = read(fd, all.data() + got, all.size() - static_cast<size_t>(got))) > 0;) {
    got += n;
  }
  const int error = errno;
  close(fd);
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_LT(got, static_cast<ssize_t>(data.size()));
  EXPECT_EQ(error, EIO) << std::strerror(error);
  // The stall time-out, plus the probe and the blocks before the stall.
  EXPECT_LT(waited, kStallTimeoutMs + 5000);
  EXPECT_TRUE(IsMounted(mountPoint));
  EXPECT_EQ(ReadFile(At("DH0/big")), data);
}

TEST_F(MountTest, AFileCopiedOverAnotherReplacesIt) {
  WriteFile(dir.File("pc/short"), {'s'});
  MOUNT_OR_RETURN(Mount());
  EXPECT_EQ(ReadFile(At("DH0/Work/src/main.c")), Pattern(2000, 7));
  const ProcessResult cp = RunProcess({"/bin/cp", dir.File("pc/short"), At("DH0/Work/src/main.c")});
  EXPECT_EQ(cp.exitCode, 0) << cp.err;
  EXPECT_EQ(ReadFile(dir.File("dh0/Work/src/main.c")), (Bytes{'s'}));
  EXPECT_EQ(ReadFile(At("DH0/Work/src/main.c")), (Bytes{'s'}));
  // The name keeps the Amiga's spelling whatever case it was written in.
  const ProcessResult again = RunProcess({"/bin/cp", dir.File("pc/short"), At("DH0/README")});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(ReadFile(dir.File("dh0/ReadMe")), (Bytes{'s'}));
  EXPECT_FALSE(fs::exists(dir.File("dh0/README")));
}

// A copy over a file the Amiga has never fetches its old bytes: with
// --sizes listed it sends no "RFIL" at all; by default cp's look at the
// target asks for its size, and that fetch ends as the copy opens it.
TEST_F(MountTest, ACopyOverAnExistingFileDoesNotFetchIt) {
  WriteFile(dir.File("dh0/old.bin"), Pattern(300000, 3));
  WriteFile(dir.File("pc/new.bin"), Pattern(2000, 4));
  for (const bool listed : {true, false}) {
    SCOPED_TRACE(listed ? "--sizes listed" : "--sizes stat");
    std::vector<std::string> args;
    if (listed) args = {"--sizes", "listed"};
    MOUNT_OR_RETURN(Mount({}, args, true));
    const size_t before = Words().size();
    const ProcessResult cp = RunProcess({"/bin/cp", dir.File("pc/new.bin"), At("DH0/old.bin")});
    EXPECT_EQ(cp.exitCode, 0) << cp.err;
    EXPECT_TRUE(AmigaHolds("dh0/old.bin", Pattern(2000, 4)));
    const std::vector<std::string> words = Words();
    const auto fetches = std::count(words.begin() + static_cast<long>(before), words.end(), "RFIL");
    EXPECT_EQ(fetches, listed ? 0 : 1);
    ASSERT_EQ(RunProcess({ProgramInPath("fusermount3"), "-u", mountPoint}).exitCode, 0);
    ASSERT_TRUE(WaitFor([&] { return ProcessesNaming(mountPoint).empty(); }));
    cable.reset();
    sim.reset();
    WriteFile(dir.File("dh0/old.bin"), Pattern(300000, 3));
  }
}

// An Amiga that pauses in a listing longer than the quiet time (a floppy's
// seek): the bytes after the end tell that the listing was cut, the log says
// so, and the next look lists the folder again with a longer quiet time.
TEST_F(MountTest, AListingCutByAPauseIsListedAgainAndTheLogSaysSo) {
  MOUNT_OR_RETURN(Mount({"--pause-listing-ms", "400", "--pause-listing-after", "2"},
                        {"--log", dir.File("mount.log")}));
  const std::string all = "Empty\nMy File\nReadMe\nWork\n";
  const ProcessResult first = RunProcess({"/bin/ls", "-1", At("DH0")});
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_NE(first.out, all);  // the pause cut it
  ASSERT_TRUE(WaitFor([&] {
    return fs::exists(dir.File("mount.log")) && fs::file_size(dir.File("mount.log")) > 0;
  }));
  const Bytes log = ReadFile(dir.File("mount.log"));
  EXPECT_EQ(std::string(log.begin(), log.end()),
            "mivo: the listing of DH0: was cut by a pause of the Amiga: it is listed again, and "
            "listings now wait 1050 ms for the Amiga\n");
  const ProcessResult again = RunProcess({"/bin/ls", "-1", At("DH0")});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.out, all);
  EXPECT_EQ(ReadFile(At("DH0/Work/src/main.c")), Pattern(2000, 7));
}

// The line goes away in the middle of a fetch (an emulator whose connection
// closes, as a pulled adapter would): that read fails, and the next request
// opens the line again by the same address instead of EIO for good.
TEST_F(MountTest, AfterTheLineWentAwayAndCameBackTheMountWorksAgain) {
  WriteFile(dir.File("dh0/big.bin"), Pattern(8000, 8));
  MOUNT_OR_RETURN(Mount({"--listen", "127.0.0.1:0", "--hang-up-after", "3"}));
  const int fd = open(At("DH0/big.bin").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  std::vector<char> all(8000);
  ssize_t got = 0;
  for (ssize_t n; (n = read(fd, all.data() + got, all.size() - static_cast<size_t>(got))) > 0;) {
    got += n;
  }
  const int error = errno;
  close(fd);
  EXPECT_LT(got, 8000);
  EXPECT_EQ(error, EIO) << std::strerror(error);
  const ProcessResult ls = RunProcess({"/bin/ls", At("DH0/Work")});
  EXPECT_EQ(ls.exitCode, 0) << ls.err;
  EXPECT_EQ(ls.out, "src\n");
  EXPECT_EQ(ReadFile(At("DH0/ReadMe")), (Bytes{'h', 'i', '\n'}));
}

// The adapter pulled and plugged back: the device path goes away with the
// Amiga's end and comes back naming a new one. A request may fail while it
// is away; once it is back the mount opens it again and works.
TEST_F(MountTest, AfterTheDevicePathWentAndCameBackTheMountWorksAgain) {
  const std::vector<std::string> volume = {"--volume", "DH0=" + dir.File("dh0")};
  sim = std::make_unique<SimProcess>(dir, volume);
  const std::string device = dir.File("ttyUSB0");
  ASSERT_EQ(symlink(sim->device().c_str(), device.c_str()), 0);
  const ProcessResult mounted =
      RunProcess({MIVO_BINARY, "--port", device, "--wait-ms", "50", "mount", "--keep-unsent",
                  dir.File("unsent"), mountPoint},
                 60000);
  if (mounted.exitCode == 1 && mounted.err.find("ermission") != std::string::npos) {
    GTEST_SKIP() << "this process may not mount: " << mounted.err;
  }
  ASSERT_EQ(mounted.exitCode, 0) << mounted.err;
  EXPECT_EQ(ReadFile(At("DH0/ReadMe")), (Bytes{'h', 'i', '\n'}));
  // Pulled: the device and its path go.
  sim->Stop();
  ASSERT_EQ(unlink(device.c_str()), 0);
  EXPECT_NE(RunProcess({"/bin/ls", At("DH0/Work")}).out, "src\n");
  // Plugged back: the same path, a new device.
  sim = std::make_unique<SimProcess>(dir, volume);
  ASSERT_EQ(symlink(sim->device().c_str(), device.c_str()), 0);
  std::string listed;
  for (int attempt = 0; attempt < 3 && listed != "src\n"; ++attempt) {
    listed = RunProcess({"/bin/ls", At("DH0/Work")}).out;
  }
  EXPECT_EQ(listed, "src\n");
  EXPECT_EQ(ReadFile(At("DH0/Work/src/main.c")), Pattern(2000, 7));
}

TEST_F(MountTest, UnmountingLeavesNoMountAndNoProcess) {
  for (const std::string& unmount : {ProgramInPath("fusermount3"), std::string("/bin/umount")}) {
    SCOPED_TRACE(unmount);
    MOUNT_OR_RETURN(Mount());
    ASSERT_FALSE(ProcessesNaming(mountPoint).empty());
    const ProcessResult result = unmount == "/bin/umount" ? RunProcess({unmount, mountPoint})
                                                          : RunProcess({unmount, "-u", mountPoint});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(WaitFor([&] { return ProcessesNaming(mountPoint).empty(); }));
    EXPECT_FALSE(IsMounted(mountPoint));
    sim.reset();
  }
}

TEST_F(MountTest, AForegroundMountEndsOnSigtermOrCtrlCAndUnmounts) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    std::unique_ptr<BackgroundProcess> mount;
    MOUNT_OR_RETURN(MountInForeground({}, &mount));
    EXPECT_EQ(ReadFile(At("DH0/ReadMe")), (Bytes{'h', 'i', '\n'}));
    if (signal != SIGTERM) kill(mount->pid(), signal);
    EXPECT_EQ(mount->Stop(), 0);  // SIGTERM, or nothing more once it has ended
    EXPECT_FALSE(IsMounted(mountPoint));
    sim.reset();
  }
}

TEST_F(MountTest, SigtermDuringAStalledTransferEndsTheMountAtOnce) {
  WriteFile(dir.File("dh0/big"), Pattern(300000, 9));
  std::unique_ptr<BackgroundProcess> mount;
  MOUNT_OR_RETURN(MountInForeground({"--stall-after", "2"}, &mount));
  std::thread reader([&] {
    const int fd = open(At("DH0/big").c_str(), O_RDONLY);
    char piece[4096];
    while (fd >= 0 && read(fd, piece, sizeof piece) > 0) {
    }
    if (fd >= 0) close(fd);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // well into the stall
  const auto start = Clock::now();
  EXPECT_EQ(mount->Stop(), 0);
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  reader.join();
  EXPECT_LT(took, kStallTimeoutMs / 2) << "the transfer was waited out instead of cancelled";
  EXPECT_FALSE(IsMounted(mountPoint));
}

TEST_F(MountTest, AnAmigaThatDoesNotAnswerIsNotMounted) {
  sim = std::make_unique<SimProcess>(dir, std::vector<std::string>{"--silent"});
  const ProcessResult result = sim->Mivo({"mount", mountPoint});
  EXPECT_EQ(result.exitCode, 3) << result.err;
  EXPECT_NE(result.err.find("Amiga is not connected"), std::string::npos) << result.err;
  EXPECT_FALSE(IsMounted(mountPoint));
}

// Through the cable at 115,200 baud: what a user waits for.

// Ctrl-C of cp and of cat reading a 300,000-byte file (26 s of line at
// 115,200 baud): the program ends at once, whatever the size of its reads,
// and the fetch stops with it (the next request does not wait for its rest).
TEST_F(MountTest, CtrlCOfCpAndCatOfABigFileEndsThemAndTheFetch) {
  WriteFile(dir.File("dh0/big.bin"), Pattern(300000, 8));
  MOUNT_OR_RETURN(Mount({}, {}, true));
  for (const bool cat : {false, true}) {
    SCOPED_TRACE(cat ? "cat" : "cp");
    const std::string out = dir.File(cat ? "pc/cat.out" : "pc/big.bin");
    std::vector<std::string> argv = {"/bin/cp", At("DH0/big.bin"), out};
    if (cat) argv = {"/bin/sh", "-c", "exec /bin/cat '" + At("DH0/big.bin") + "' > '" + out + "'"};
    ProcessResult run;
    const double stopping = SecondsToStop(
        argv, [&] { return fs::exists(out) && fs::file_size(out) > 0; }, &run);
    ASSERT_GE(stopping, 0) << "it ended before it was stopped";
    std::cout << argv[0] << " ended " << stopping << " s after Ctrl-C\n";
    EXPECT_NE(run.exitCode, 0);
    EXPECT_LT(stopping, 3.0) << "it waited for the fetch";
    const auto start = Clock::now();
    const ProcessResult ls = RunProcess({"/bin/ls", At("DH0/Work")});
    std::cout << "the next ls took " << SecondsSince(start) << " s\n";
    EXPECT_EQ(ls.out, "src\n");
    EXPECT_LT(SecondsSince(start), 10.0) << "the fetch ran on";
  }
}

TEST_F(MountTest, ACopyStoppedWithCtrlCEndsAtOnceAndTheNextLsWorks) {
  MOUNT_OR_RETURN(Mount({}, {}, true));
  // Well into the fetch: the copy has begun, and has 45 s more to run.
  ProcessResult cp;
  const double stopping = SecondsToStop(
      {"/bin/cp", At("kickstart.rom"), dir.File("pc/rom")},
      [&] { return fs::exists(dir.File("pc/rom")); }, &cp);
  ASSERT_GE(stopping, 0) << "the copy ended before it was stopped";
  std::cout << "cp ended " << stopping << " s after Ctrl-C\n";
  EXPECT_NE(cp.exitCode, 0);
  EXPECT_LT(stopping, 5.0) << "the copy was not stopped: it waited for the fetch";
  const auto start = Clock::now();
  const ProcessResult ls = RunProcess({"/bin/ls", At("DH0/Work")});
  std::cout << "the next ls took " << SecondsSince(start) << " s\n";
  EXPECT_EQ(ls.exitCode, 0) << ls.err;
  EXPECT_EQ(ls.out, "src\n");
  EXPECT_LT(SecondsSince(start), 10.0) << "the next request waited for the rest of the fetch";
}

// tar takes each size from stat and writes it into the archive before it
// reads: the archive must hold every byte. At 9,600 baud the test command
// leaves out the 300,000-byte file (five minutes of line); MIVO_LONG_TESTS=1
// takes it too.
struct TarCase {
  uint32_t baud;
  bool big;
};

class MountTarTest : public MountTest, public ::testing::WithParamInterface<TarCase> {};

TEST_P(MountTarTest, TarOfATreeThroughTheCableIsWhole) {
  const TarCase tar = GetParam();
  const bool big = tar.big || std::getenv("MIVO_LONG_TESTS") != nullptr;
  std::vector<size_t> sizes = {0, 1, 1024, 1025};
  if (big) sizes.push_back(300000);
  fs::create_directories(dir.File("dh0/Tree/Sub"));
  for (const size_t size : sizes) {
    WriteFile(dir.File("dh0/Tree/f" + std::to_string(size)), Pattern(size, 40 + uint32_t(size)));
  }
  WriteFile(dir.File("dh0/Tree/Sub/inner"), Pattern(700, 5));
  MOUNT_OR_RETURN(Mount({}, {}, true, tar.baud));
  const ProcessResult made =
      RunProcess({"/bin/tar", "cf", dir.File("pc/tree.tar"), "-C", At("DH0"), "Tree"}, 900000);
  EXPECT_EQ(made.exitCode, 0) << made.err;
  EXPECT_EQ(made.err, "");
  fs::create_directories(dir.File("pc/out"));
  const ProcessResult taken =
      RunProcess({"/bin/tar", "xf", dir.File("pc/tree.tar"), "-C", dir.File("pc/out")});
  ASSERT_EQ(taken.exitCode, 0) << taken.err;
  EXPECT_EQ(Snapshot(dir.File("pc/out/Tree")), Snapshot(dir.File("dh0/Tree")));
}

INSTANTIATE_TEST_SUITE_P(Rates, MountTarTest,
                         ::testing::Values(TarCase{115200, true}, TarCase{9600, false}),
                         [](const ::testing::TestParamInfo<TarCase>& param) {
                           return "At" + std::to_string(param.param.baud);
                         });

// cp -r of a folder of many small files costs the line and not the looks
// around it: one listing per folder, and no probe between requests that follow
// each other closely.
TEST_F(MountTest, CpOfManySmallFilesListsEachFolderOnceAndProbesOnlyAfterListings) {
  fs::create_directories(dir.File("dh0/Many/Inner"));
  for (int i = 0; i < 150; ++i) {
    WriteFile(
        dir.File("dh0/Many/" + std::string(i < 140 ? "" : "Inner/") + "f" + std::to_string(i)),
        Pattern(40 + i, i));
  }
  MOUNT_OR_RETURN(Mount({}, {}, true));
  const size_t before = Words().size();
  const ProcessResult cp = RunProcess({"/bin/cp", "-r", At("DH0/Many"), dir.File("pc")}, 110000);
  ASSERT_EQ(cp.exitCode, 0) << cp.err;
  EXPECT_EQ(Snapshot(dir.File("pc/Many")), Snapshot(dir.File("dh0/Many")));
  const std::vector<std::string> all = Words();
  const std::vector<std::string> words(all.begin() + static_cast<long>(before), all.end());
  auto count = [&](const char* word) { return std::count(words.begin(), words.end(), word); };
  EXPECT_LE(count("DINF"), 1);
  EXPECT_LE(count("DCMD"), 3);  // DH0:, Many and Inner
  EXPECT_EQ(count("RFIL"), 150);
  // One probe at the start, and one after each listing, whose end is only a
  // quiet time.
  EXPECT_LE(count("?CON"), 1 + count("DINF") + count("DCMD"));
}

// Once a folder has been read, the mount lists its subfolders and learns its
// files' sizes while the line is idle (each fetch ended after its size, TITI
// after its first block): a cat meanwhile gets its bytes, the sizes show
// without asking again, a walk lists each folder once, and the line stays in
// step (nothing in the log, every later request answered).
TEST_F(MountTest, WorkAheadOfAWalkNeverDelaysOrBreaksARead) {
  fs::create_directories(dir.File("dh0/Walk/Sub"));
  for (int i = 0; i < 6; ++i) {
    WriteFile(dir.File("dh0/Walk/f" + std::to_string(i)), Pattern(3000, 60 + i));
  }
  WriteFile(dir.File("dh0/Walk/Sub/inner"), Pattern(100, 5));
  MOUNT_OR_RETURN(Mount({}, {"--log", dir.File("mount.log")}, true));
  const size_t before = Words().size();
  auto count = [&](const char* word) {
    const std::vector<std::string> all = Words();
    return std::count(all.begin() + static_cast<long>(before), all.end(), word);
  };
  const ProcessResult ls = RunProcess({"/bin/ls", "-1", At("DH0/Walk")});
  ASSERT_EQ(ls.exitCode, 0) << ls.err;
  EXPECT_EQ(ls.out, "Sub\nf0\nf1\nf2\nf3\nf4\nf5\n");
  ASSERT_TRUE(WaitFor([&] { return count("RFIL") > 0; }, 10000)) << "no size learned ahead";
  EXPECT_EQ(ReadFile(At("DH0/Walk/f4")), Pattern(3000, 64));
  const ProcessResult sizes = RunProcess(
      {"/usr/bin/stat", "-c", "%s %n", At("DH0/Walk/f0"), At("DH0/Walk/f2"), At("DH0/Walk/f5")});
  EXPECT_EQ(sizes.out, "3000 " + At("DH0/Walk/f0") + "\n3000 " + At("DH0/Walk/f2") + "\n3000 " +
                           At("DH0/Walk/f5") + "\n");
  const ProcessResult find = RunProcess({"/usr/bin/find", At("DH0/Walk/Sub")});
  EXPECT_EQ(find.out, At("DH0/Walk/Sub") + "\n" + At("DH0/Walk/Sub/inner") + "\n");
  EXPECT_EQ(ReadFile(At("DH0/Walk/Sub/inner")), Pattern(100, 5));
  EXPECT_EQ(count("DCMD"), 3);      // DH0:, Walk and Sub, each once
  EXPECT_LE(count("RFIL"), 6 + 2);  // each size once, and the two reads
  const Bytes log = fs::exists(dir.File("mount.log")) ? ReadFile(dir.File("mount.log")) : Bytes{};
  EXPECT_TRUE(log.empty()) << std::string(log.begin(), log.end());
}

TEST_F(MountTest, WhatNeedsNoAmigaAnswersWhileAFetchRuns) {
  MOUNT_OR_RETURN(Mount({}, {}, true));
  ASSERT_EQ(RunProcess({"/bin/ls", "-l", At("DH0")}).exitCode, 0);
  SlowReader reader(At("kickstart.rom"));
  ASSERT_TRUE(WaitFor([&] { return reader.bytes() >= 4096; }, 20000));
  auto start = Clock::now();
  struct stat st {};
  ASSERT_EQ(stat(At("kickstart.rom").c_str(), &st), 0);
  const double statTook = SecondsSince(start);
  EXPECT_EQ(st.st_size, 524288);
  start = Clock::now();
  const ProcessResult ls = RunProcess({"/bin/ls", "-l", At("DH0")});
  const double lsTook = SecondsSince(start);
  std::cout << "while the ROM was fetched: stat " << statTook << " s, cached ls -l " << lsTook
            << " s\n";
  EXPECT_EQ(ls.exitCode, 0) << ls.err;
  EXPECT_NE(ls.out.find("ReadMe"), std::string::npos) << ls.out;
  EXPECT_LT(statTook, 3.0);
  EXPECT_LT(lsTook, 3.0);
  EXPECT_LT(reader.bytes(), 524288u) << "the fetch was over before the looks";
}

TEST_F(MountTest, HeadOfABigFileReturnsAfterItsFirstBlock) {
  const Bytes data = Pattern(300000, 9);
  WriteFile(dir.File("dh0/big"), data);
  MOUNT_OR_RETURN(Mount({}, {}, true));
  const ProcessResult head = RunProcess({"/usr/bin/head", "-c", "16", At("DH0/big")});
  std::cout << "head -c 16 took " << head.seconds << " s\n";
  EXPECT_EQ(head.exitCode, 0) << head.err;
  EXPECT_EQ(Bytes(head.out.begin(), head.out.end()), Bytes(data.begin(), data.begin() + 16));
  EXPECT_LT(head.seconds, 10.0) << "the whole file was fetched (26 s at 115,200)";
  // Its close cancelled the rest: the line is free at once.
  const ProcessResult ls = RunProcess({"/bin/ls", At("DH0/Work")});
  EXPECT_EQ(ls.out, "src\n");
  EXPECT_LT(ls.seconds, 10.0);
}

TEST_F(MountTest, ACopyIntoTheMountStoppedWithCtrlCEndsAtOnceAndNothingGoesLater) {
  WriteFile(dir.File("pc/big"), Pattern(300000, 5));
  MOUNT_OR_RETURN(Mount({}, {}, true));
  // Stopped in its close, which sends the file: 26 s at 115,200.
  ProcessResult cp;
  const double stopping = SecondsToStop(
      {"/bin/cp", dir.File("pc/big"), At("DH0/ReadMe")}, [&] { return Sends() > 0; }, &cp);
  ASSERT_GE(stopping, 0) << "the copy ended before it was stopped";
  std::cout << "cp into the mount ended " << stopping << " s after Ctrl-C\n";
  EXPECT_NE(cp.exitCode, 0);
  EXPECT_LT(stopping, 5.0) << "the send was waited out (26 s at 115,200)";
  const ProcessResult ls = RunProcess({"/bin/ls", At("DH0/Work")});
  EXPECT_EQ(ls.out, "src\n");
  EXPECT_FALSE(WaitFor([&] { return Sends() > 1; }, 2500));
  EXPECT_EQ(ReadFile(dir.File("dh0/ReadMe")), (Bytes{'h', 'i', '\n'}));
}

TEST_F(MountTest, TheShellsRedirectionSendsOneFileOnce) {
  MOUNT_OR_RETURN(Mount());
  // bash closes a duplicate of the file before echo writes: that close sends nothing.
  ProcessResult echo = RunProcess({"/bin/bash", "-c", "echo x > '" + At("DH0/new") + "'"});
  EXPECT_EQ(echo.exitCode, 0) << echo.err;
  EXPECT_TRUE(AmigaHolds("dh0/new", {'x', '\n'}));
  EXPECT_FALSE(WaitFor([&] { return Sends() > 1; }, 2000));
  EXPECT_EQ(Sends(), 1);
  // Over a file the Amiga has, it is there when the shell is done.
  echo = RunProcess({"/bin/bash", "-c", "echo y > '" + At("DH0/ReadMe") + "'"});
  EXPECT_EQ(echo.exitCode, 0) << echo.err;
  EXPECT_EQ(ReadFile(dir.File("dh0/ReadMe")), (Bytes{'y', '\n'}));
  EXPECT_FALSE(WaitFor([&] { return Sends() > 2; }, 2000));
  EXPECT_EQ(Sends(), 2);
}

TEST_F(MountTest, SedEditorsAndRsyncLeaveNoNewNamesOnTheAmiga) {
  fs::create_directories(dir.File("pc/src"));
  WriteFile(dir.File("pc/src/r1.txt"), Pattern(100, 1));
  WriteFile(dir.File("pc/src/r2.txt"), Pattern(3000, 2));
  MOUNT_OR_RETURN(Mount());
  const std::set<std::string> names = NamesIn(dir.File("dh0"));

  const ProcessResult sed = RunProcess({"/usr/bin/sed", "-i", "s/hi/ho/", At("DH0/ReadMe")});
  EXPECT_EQ(sed.exitCode, 0) << sed.err;
  EXPECT_EQ(ReadFile(At("DH0/ReadMe")), (Bytes{'h', 'o', '\n'}));

  // A vim-like save: the swap file, a temporary, the rename, the swap removed.
  const int swap = open(At("DH0/.My File.swp").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(swap, 0) << std::strerror(errno);
  EXPECT_EQ(write(swap, "swap", 4), 4);
  const int temp = open(At("DH0/My File.tmp").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(temp, 0) << std::strerror(errno);
  EXPECT_EQ(write(temp, "saved", 5), 5);
  EXPECT_EQ(close(temp), 0);
  EXPECT_EQ(rename(At("DH0/My File.tmp").c_str(), At("DH0/My File").c_str()), 0)
      << std::strerror(errno);
  EXPECT_EQ(close(swap), 0);
  EXPECT_EQ(unlink(At("DH0/.My File.swp").c_str()), 0) << std::strerror(errno);

  const ProcessResult rsync =
      RunProcess({ProgramInPath("rsync"), "-a", dir.File("pc/src/"), At("DH0/Empty/")});
  EXPECT_EQ(rsync.exitCode, 0) << rsync.err;
  EXPECT_EQ(rsync.err, "");

  EXPECT_TRUE(AmigaHolds("dh0/ReadMe", {'h', 'o', '\n'}));
  EXPECT_TRUE(AmigaHolds("dh0/My File", {'s', 'a', 'v', 'e', 'd'}));
  EXPECT_TRUE(AmigaHolds("dh0/Empty/r1.txt", Pattern(100, 1)));
  EXPECT_TRUE(AmigaHolds("dh0/Empty/r2.txt", Pattern(3000, 2)));
  EXPECT_FALSE(WaitFor([&] { return Sends() > 4; }, 2000));
  EXPECT_EQ(Sends(), 4);
  EXPECT_EQ(NamesIn(dir.File("dh0")), names);
  EXPECT_EQ(NamesIn(dir.File("dh0/Empty")), (std::set<std::string>{"r1.txt", "r2.txt"}));
}

TEST_F(MountTest, ASecondRsyncCopiesAFileChangedOnTheAmiga) {
  constexpr int kCacheMs = 1000;
  MOUNT_OR_RETURN(Mount({}, {"--cache-ms", std::to_string(kCacheMs)}));
  const std::vector<std::string> rsync = {ProgramInPath("rsync"), "-a", At("DH0/Work/src/"),
                                          dir.File("pc/copy/")};
  ProcessResult run = RunProcess(rsync);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dir.File("pc/copy/main.c")), Pattern(2000, 7));
  // Changed on the Amiga, by a byte: once what the mount knew of it is too
  // old, its size is unknown and its time new, and rsync copies it again.
  WriteFile(dir.File("dh0/Work/src/main.c"), Pattern(2001, 8));
  std::this_thread::sleep_for(std::chrono::milliseconds(kCacheMs + 200));
  run = RunProcess(rsync);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dir.File("pc/copy/main.c")), Pattern(2001, 8));
}

TEST_F(MountTest, VerifyReadsEverySendBackAndAFaultFailsTheClose) {
  WriteFile(dir.File("pc/f"), Pattern(3000, 6));
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "the Amiga stores a byte changed" : "the Amiga stores it right");
    std::vector<std::string> simArgs;
    if (damaged) simArgs = {"--change-stored-byte", "1500"};
    MOUNT_OR_RETURN(Mount(simArgs, {"--verify"}));
    const ProcessResult cp = RunProcess({"/bin/cp", dir.File("pc/f"), At("DH0/ReadMe")});
    const std::vector<std::string> words = Words();
    const auto sent = std::find(words.begin(), words.end(), "SFIL");
    ASSERT_NE(sent, words.end());
    EXPECT_NE(std::find(sent, words.end(), "RFIL"), words.end()) << "nothing was read back";
    if (damaged) {
      EXPECT_NE(cp.exitCode, 0);
      EXPECT_NE(cp.err.find("Input/output error"), std::string::npos) << cp.err;
    } else {
      EXPECT_EQ(cp.exitCode, 0) << cp.err;
      EXPECT_EQ(ReadFile(dir.File("dh0/ReadMe")), Pattern(3000, 6));
    }
    RunProcess({ProgramInPath("fusermount3"), "-u", mountPoint});
    ASSERT_TRUE(WaitFor([&] { return ProcessesNaming(mountPoint).empty(); }));
    sim.reset();
    fs::remove(dir.File("sim.log"));
  }
}

TEST_F(MountTest, AFetchedFileCanBeMappedIntoMemory) {
  MOUNT_OR_RETURN(Mount());
  EXPECT_EQ(ReadFile(At("DH0/Work/src/main.c")), Pattern(2000, 7));
  const int fd = open(At("DH0/Work/src/main.c").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  struct stat st {};
  ASSERT_EQ(fstat(fd, &st), 0);
  ASSERT_EQ(st.st_size, 2000);
  void* mapped = mmap(nullptr, 2000, PROT_READ, MAP_SHARED, fd, 0);
  ASSERT_NE(mapped, MAP_FAILED) << std::strerror(errno);
  const auto* bytes = static_cast<const uint8_t*>(mapped);
  EXPECT_EQ(Bytes(bytes, bytes + 2000), Pattern(2000, 7));
  munmap(mapped, 2000);
  close(fd);
}

TEST_F(MountTest, DfShowsTheVolumeSizesAndAVolumeWithoutAFolderHasNoMedium) {
  MOUNT_OR_RETURN(Mount());
  struct statvfs st {};
  ASSERT_EQ(statvfs(At("DH0").c_str(), &st), 0);
  const uint64_t kilobytes = fs::space(dir.File("dh0")).capacity / 1024;
  EXPECT_EQ(st.f_blocks * st.f_frsize, kilobytes * 1024);
  EXPECT_EQ(st.f_bavail, st.f_blocks);
  // The simulator lists DF0 with its floppy, which holds no folder for it.
  const ProcessResult ls = RunProcess({"/bin/ls", At("DF0")});
  EXPECT_NE(ls.exitCode, 0);
  EXPECT_NE(ls.err.find("No medium found"), std::string::npos) << ls.err;
}

}  // namespace
}  // namespace mivo::testing
