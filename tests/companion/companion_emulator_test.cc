// The companion as built for the 68000, on a real Amiga operating system:
// AROS (the Kickstart replacement that Debian's FS-UAE ships) in FS-UAE,
// headless, with a host folder as DH0:, an ADF in DF0: and the serial port on
// a TCP port of its own; the companion starts from S/Startup-Sequence and mivo
// talks to it as a user would. Each test boots its own emulator. Skipped,
// saying why, where FS-UAE, its AROS ROM or the m68k build is missing.
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "testbed/support/aros_machine.h"
#include "tests/companion/amiga_under_test.h"

namespace mivo::testing {
namespace {

namespace fs = std::filesystem;

class CompanionOnAros : public ::testing::Test {
 protected:
  explicit CompanionOnAros(int rate = 115200) : startRate(rate) {}
  void SetUp() override {
    const std::string missing = bench::ArosMissing(MIVO_COMPANION_FILE);
    if (!missing.empty()) GTEST_SKIP() << missing;
    // The line starts at 115,200 baud: the emulated line is paced by its rate,
    // and the PC's end of a TCP port has none.
    const std::string error =
        bench::PrepareAros(machine, MIVO_COMPANION_FILE, static_cast<uint32_t>(startRate));
    ASSERT_EQ(error, "");
    WriteFile(adf, Pattern(901120, 21));
  }
  ~CompanionOnAros() override { Stop(); }

  // Boots the emulator and waits until the companion answers the probe. An
  // emulator that does not come up (on a busy machine FS-UAE now and then
  // never listens on its port) is replaced by a fresh one, twice at most.
  void Boot() {
    std::string why;
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (StartEmulator(&why)) return;
      Stop();
    }
    FAIL() << "the companion did not answer on AROS: " << why;
  }
  bool StartEmulator(std::string* why) {
    const int port = bench::FreeLoopbackPort();
    device = "tcp:127.0.0.1:" + std::to_string(port);
    bench::WriteArosConfig(machine, "tcp://127.0.0.1:" + std::to_string(port));
    emulator = std::make_unique<BackgroundProcess>(bench::ArosCommand(machine), true);
    // AROS is up in a second on an idle machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(45);
    while (std::chrono::steady_clock::now() < deadline) {
      const ProcessResult probe = Run({"probe"}, 15000);
      if (probe.exitCode == 0) return true;
      *why = probe.err;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return false;
  }
  void Stop() {
    if (emulator) emulator->Stop();
    emulator.reset();
  }
  ProcessResult Run(const std::vector<std::string>& args, int timeoutMs = 500000,
                    const std::function<void(pid_t)>& whileRunning = {}) {
    return Mivo(device, args, timeoutMs, whileRunning);
  }
  // What FS-UAE wrote to its log: the serial period the Amiga set, among others.
  std::string EmulatorLog() const {
    std::ifstream in(machine.Log(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  TempDir dir;
  const bench::ArosMachine machine{dir.path()};
  const std::string dh0 = machine.Dh0();
  const std::string adf = machine.Adf();
  std::unique_ptr<BackgroundProcess> emulator;
  std::string device;
  int startRate;
};

// The rate change starts where a user's Amiga starts: at 9,600 baud.
class CompanionOnArosAt9600 : public CompanionOnAros {
 protected:
  CompanionOnArosAt9600() : CompanionOnAros(9600) {}
};

TEST_F(CompanionOnAros, ListsVolumesAndFoldersAndMovesSmallFiles) {
  for (const std::string& name : FortyNames()) {
    if (name.rfind("Dir", 0) == 0) {
      fs::create_directories(dh0 + "/Work/" + Utf8(name));
    } else {
      WriteFile(dh0 + "/Work/" + Utf8(name), Pattern(10, 1));
    }
  }
  ASSERT_NO_FATAL_FAILURE(Boot());
  auto run = Run({"volumes"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const char* volume : {"DH0:\n", "DF0:\n", "RAM:\n"}) {
    EXPECT_NE(run.out.find(volume), std::string::npos) << volume << " in\n" << run.out;
  }
  run = Run({"ls", "DH0:Work"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const std::string& name : FortyNames()) {
    const std::string shown = Utf8(name.rfind("Dir", 0) == 0 ? name : name + " [FILE]");
    EXPECT_NE(run.out.find(shown + "\n"), std::string::npos) << shown << " in\n" << run.out;
  }
  run = Run({"dir"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("Dir0\n"), std::string::npos) << run.out;

  uint32_t seed = 30;
  for (size_t size : {size_t{0}, size_t{1}, size_t{1024}, size_t{1025}}) {
    const auto bytes = Pattern(size, ++seed);
    const std::string name = "f" + std::to_string(size);
    WriteFile(dir.File(name), bytes);
    run = Run({"put", dir.File(name), "DH0:" + name});
    EXPECT_EQ(run.exitCode, 0) << size << run.err;
    EXPECT_EQ(ReadFile(dh0 + "/" + name), bytes) << size;
    run = Run({"get", "DH0:" + name, dir.File("back-" + name)});
    EXPECT_EQ(run.exitCode, 0) << size << run.err;
    EXPECT_EQ(ReadFile(dir.File("back-" + name)), bytes) << size;
  }
  EXPECT_FALSE(fs::exists(dh0 + "/MivoTransPc.part"));
}

TEST_F(CompanionOnAros, ALargeFileBothWays) {
  const auto bytes = Pattern(300000, 41);
  WriteFile(dir.File("large"), bytes);
  ASSERT_NO_FATAL_FAILURE(Boot());
  auto run = Run({"put", dir.File("large"), "RAM:large"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  run = Run({"get", "RAM:large", dir.File("back")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dir.File("back")), bytes);
}

TEST_F(CompanionOnAros, DumpsTheRomItRunsOn) {
  ASSERT_NO_FATAL_FAILURE(Boot());
  const ProcessResult run = Run({"rom", dir.File("dump.rom")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dir.File("dump.rom")), ReadFile(machine.Rom()));
}

TEST_F(CompanionOnAros, ReadsTheFloppy) {
  ASSERT_NO_FATAL_FAILURE(Boot());
  const ProcessResult run = Run({"read-disk", dir.File("read.adf")});
  EXPECT_NE(run.exitCode, -1) << run.err;  // a pattern is no DOS disk: mivo says so
  EXPECT_EQ(ReadFile(dir.File("read.adf")), ReadFile(adf));
}

TEST_F(CompanionOnAros, WritesTheFloppy) {
  const auto image = Pattern(901120, 22);
  WriteFile(dir.File("image.adf"), image);
  ASSERT_NO_FATAL_FAILURE(Boot());
  const ProcessResult run = Run({"write-disk", "--yes", dir.File("image.adf")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  Stop();  // the emulator's last writes reach the image
  EXPECT_EQ(ReadFile(adf), image);
}

TEST_F(CompanionOnArosAt9600, ChangesRateAndSurvivesCancelsBothWays) {
  const auto big = Pattern(300000, 43);
  WriteFile(dh0 + "/big", big);
  WriteFile(dir.File("big"), big);
  ASSERT_NO_FATAL_FAILURE(Boot());
  auto run = Run({"--wait-ms", "200", "baud", "31200"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  // 3,546,895 Hz / 31,200 baud, less one: the period the Amiga's line runs at now.
  EXPECT_NE(EmulatorLog().find("SERIAL: period=113,"), std::string::npos);
  const std::vector<std::string> fast = {"--baud", "31200"};
  auto with = [&](std::vector<std::string> args) {
    args.insert(args.begin(), fast.begin(), fast.end());
    return args;
  };
  run = Run(with({"get", "DH0:S/Startup-Sequence", dir.File("startup")}));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dir.File("startup")), ReadFile(dh0 + "/S/Startup-Sequence"));

  const std::string part = dir.File("got.part");
  run = Run(with({"get", "DH0:big", dir.File("got")}), 500000,
            InterruptWhen([&] { return SizeOr0(part) > 8192; }));
  EXPECT_NE(run.exitCode, 0);
  run = Run(with({"probe"}));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  run = Run(with({"put", dir.File("big"), "DH0:sent"}), 500000,
            InterruptWhen([&] { return SizeOr0(dh0 + "/MivoTransPc.part") > 8192; }));
  EXPECT_NE(run.exitCode, 0);
  // The next command works (its probe included) and the half-sent file
  // never took the name.
  EXPECT_FALSE(fs::exists(dh0 + "/sent"));
  run = Run(with({"put", dir.File("startup"), "DH0:sent"}));
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_FALSE(fs::exists(dh0 + "/MivoTransPc.part"));
  EXPECT_EQ(ReadFile(dh0 + "/sent"), ReadFile(dir.File("startup")));
}

// The mount on a real Amiga OS: ls -lR walks the folders, cp goes both ways.
TEST_F(CompanionOnAros, TheMountListsAndCopiesBothWays) {
  const std::string fusermount = bench::FindInPath("fusermount3");
  if (fusermount.empty() || access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no FUSE here";
  fs::create_directories(dh0 + "/Work/Deeper");
  WriteFile(dh0 + "/Work/Deeper/inside.bin", Pattern(3000, 51));
  const auto sent = Pattern(5000, 52);
  WriteFile(dir.File("sent.bin"), sent);
  ASSERT_NO_FATAL_FAILURE(Boot());
  const std::string point = dir.File("mnt");
  fs::create_directories(point);
  ProcessResult run = Run({"mount", point}, 60000);
  if (run.exitCode != 0 && run.err.find("ermission") != std::string::npos) {
    GTEST_SKIP() << "this process may not mount: " << run.err;
  }
  ASSERT_EQ(run.exitCode, 0) << run.err;
  struct Unmount {
    std::string program, point;
    ~Unmount() { RunProcess({program, "-u", "-z", point}, 60000); }
  } unmount{fusermount, point};
  run = RunProcess({"/bin/ls", "-lR", point + "/DH0"}, 120000);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("inside.bin"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Startup-Sequence"), std::string::npos) << run.out;
  run = RunProcess({"/bin/cp", point + "/DH0/Work/Deeper/inside.bin", dir.File("out.bin")}, 120000);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dir.File("out.bin")), Pattern(3000, 51));
  run = RunProcess({"/bin/cp", dir.File("sent.bin"), point + "/DH0/Work/sent.bin"}, 120000);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The mount sends a written file once it is closed, on its own link thread.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ReadFile(dh0 + "/Work/sent.bin") != sent && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_EQ(ReadFile(dh0 + "/Work/sent.bin"), sent);
}

}  // namespace
}  // namespace mivo::testing
