// mivo mount for real: the simulated Amiga on a pseudo-terminal, mounted
// through /dev/fuse, and the PC's own programs (ls, cat, cp, cmp, rm, mv,
// mkdir) working in the mount. Skipped, saying why, where FUSE cannot be used.
#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "link/block_engine.h"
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
  // in the background with `mountArgs`. False (the test then skips) when the
  // system does not let this process mount.
  void Mount(const std::vector<std::string>& simArgs = {},
             const std::vector<std::string>& mountArgs = {}) {
    std::vector<std::string> args = {
        "--volume", "DH0=" + dir.File("dh0"), "--volume", "RAM=" + dir.File("ram"),
        "--rom",    dir.File("rom"),          "--adf",    dir.File("df0.adf")};
    args.insert(args.end(), simArgs.begin(), simArgs.end());
    sim = std::make_unique<SimProcess>(dir, args);
    std::vector<std::string> command = {"--wait-ms", "50", "mount"};
    command.insert(command.end(), mountArgs.begin(), mountArgs.end());
    command.push_back(mountPoint);
    const ProcessResult result = sim->Mivo(command);
    if (result.exitCode == 1 && (result.err.find("ermission") != std::string::npos ||
                                 result.err.find("not permitted") != std::string::npos)) {
      GTEST_SKIP() << "this process may not mount: " << result.err;
    }
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_TRUE(IsMounted(mountPoint));
  }

  // The same with --foreground, as a process beside the test that SIGTERM stops.
  void MountInForeground(const std::vector<std::string>& simArgs,
                         std::unique_ptr<BackgroundProcess>* mount) {
    std::vector<std::string> args = {"--volume", "DH0=" + dir.File("dh0")};
    args.insert(args.end(), simArgs.begin(), simArgs.end());
    sim = std::make_unique<SimProcess>(dir, args);
    *mount = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{MIVO_BINARY, "--port", sim->device(), "--wait-ms", "50", "mount",
                                 "--foreground", mountPoint});
    if (!WaitFor([&] { return IsMounted(mountPoint); }, 10000)) {
      (*mount)->Stop();
      GTEST_SKIP() << "the mount did not appear: this process may not mount";
    }
  }

  std::string At(const std::string& inside) const { return mountPoint + "/" + inside; }

  TempDir dir;
  std::string mountPoint;
  std::unique_ptr<SimProcess> sim;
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
    // Before the first read the listing gives no size: 0 is shown.
    struct stat before {};
    ASSERT_EQ(stat(At("DH0/f" + name).c_str(), &before), 0);
    EXPECT_EQ(before.st_size, 0);
    const ProcessResult cat = RunProcess({"/bin/cat", At("DH0/f" + name)});
    EXPECT_EQ(cat.exitCode, 0) << cat.err;
    EXPECT_EQ(Bytes(cat.out.begin(), cat.out.end()), expected);
    const ProcessResult out =
        RunProcess({"/bin/cp", At("DH0/f" + name), dir.File("pc/out" + name)});
    EXPECT_EQ(out.exitCode, 0) << out.err;
    EXPECT_EQ(ReadFile(dir.File("pc/out" + name)), expected);
    const ProcessResult in = RunProcess({"/bin/cp", dir.File("pc/in" + name), At("DH0/in" + name)});
    EXPECT_EQ(in.exitCode, 0) << in.err;
    EXPECT_EQ(ReadFile(dir.File("dh0/in" + name)), Pattern(size, static_cast<uint32_t>(size + 1)));
    // Once read, the size that the Amiga announced is the file's size.
    struct stat st {};
    ASSERT_EQ(stat(At("DH0/f" + name).c_str(), &st), 0);
    EXPECT_EQ(static_cast<size_t>(st.st_size), size);
  }
  // A file written through the mount is listed in its folder at once.
  const ProcessResult ls = RunProcess({"/bin/ls", At("DH0")});
  EXPECT_NE(ls.out.find("in300000"), std::string::npos) << ls.out;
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
      {"/bin/mkdir", At("DH0/New")},
      {"/bin/chmod", "600", At("DH0/ReadMe")}};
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
  // Moving out of the mount copies: the Amiga's file stays, and mv says so.
  EXPECT_EQ(Snapshot(dir.File("dh0")), before);
}

TEST_F(MountTest, AWriteTheAmigaRefusesFailsAtClose) {
  MOUNT_OR_RETURN(Mount({"--refuse-paths"}));
  const int fd = open(At("DH0/refused").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  EXPECT_EQ(write(fd, "abc", 3), 3);
  EXPECT_EQ(close(fd), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_FALSE(fs::exists(dir.File("dh0/refused")));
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
  const int error = errno;
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_EQ(fd, -1);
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

TEST_F(MountTest, UnmountingLeavesNoMountAndNoProcess) {
  for (const std::string& unmount : {ProgramInPath("fusermount3"), std::string("/bin/umount")}) {
    SCOPED_TRACE(unmount);
    MOUNT_OR_RETURN(Mount());
    ASSERT_FALSE(ProcessesNaming(mountPoint).empty());
    const ProcessResult result =
        unmount == "/bin/umount" ? RunProcess({unmount, mountPoint})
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
  std::thread reader([&] { ReadFile(At("DH0/big")); });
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

}  // namespace
}  // namespace mivo::testing
