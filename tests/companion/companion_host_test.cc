// The companion's own protocol code, built for the PC (mivo-companion-host),
// against mivo's link code over TCP: every word of the table, the blocks both
// ways, the listings, a cancel either way, and the hostile inputs. The peer is
// strict: every word or byte out of place that it meets is written to its
// faults file, and a test fails on one it did not ask for.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "tests/companion/amiga_under_test.h"
#include "tests/support/loopback_peer.h"

namespace mivo::testing {
namespace {

namespace fs = std::filesystem;

// The PC's end of the line, played byte by byte: for exchanges whose timing
// mivo itself leaves to chance.
class ScriptedPc {
 public:
  explicit ScriptedPc(const std::string& device) {
    const std::string address = device.substr(device.find(':') + 1);
    const int port = std::stoi(address.substr(address.find(':') + 1));
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      ADD_FAILURE() << "cannot connect to " << device;
    }
  }
  ~ScriptedPc() { close(fd_); }
  ScriptedPc(const ScriptedPc&) = delete;
  ScriptedPc& operator=(const ScriptedPc&) = delete;
  void Send(const std::string& bytes) {
    ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }
  // What came within `timeoutMs`, at most `count` bytes.
  std::string Receive(size_t count, int timeoutMs = 5120) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      pollfd in{fd_, POLLIN, 0};
      if (left.count() <= 0 || poll(&in, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[256];
      const ssize_t n = recv(fd_, buffer, std::min(sizeof buffer, count - got.size()), 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }

 private:
  int fd_ = -1;
};

std::string Big32(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

class CompanionOnPc : public ::testing::Test {
 protected:
  CompanionOnPc() {
    fs::create_directories(dh0 + "/Work");
    fs::create_directories(ram);
    WriteFile(rom, Pattern(524288, 7));
    WriteFile(adf, Pattern(901120, 8));
  }
  ~CompanionOnPc() override {
    if (host) host->Stop();
  }
  void Start(const std::vector<std::string>& more = {}) {
    std::vector<std::string> argv = {MIVO_COMPANION_HOST,
                                     "--listen",
                                     "127.0.0.1:0",
                                     "--path-file",
                                     dir.File("device"),
                                     "--volume",
                                     "DH0=" + dh0,
                                     "--volume",
                                     "RAM=" + ram,
                                     "--rom",
                                     rom,
                                     "--adf",
                                     adf,
                                     "--faults",
                                     dir.File("faults")};
    argv.insert(argv.end(), more.begin(), more.end());
    host = std::make_unique<BackgroundProcess>(argv);
    device = WaitForFileLine(dir.File("device"));
    ASSERT_EQ(device.rfind("tcp:127.0.0.1:", 0), 0u) << device;
  }
  void TearDown() override { EXPECT_EQ(Faults(), expectedFaults); }
  std::string Faults() const {
    std::ifstream in(dir.File("faults"));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ProcessResult Run(const std::vector<std::string>& args,
                    const std::function<void(pid_t)>& whileRunning = {}) {
    return Mivo(device, args, 60000, whileRunning);
  }

  TempDir dir;
  const std::string dh0 = dir.File("dh0");
  const std::string ram = dir.File("ram");
  const std::string rom = dir.File("kick.rom");
  const std::string adf = dir.File("df0.adf");
  std::unique_ptr<BackgroundProcess> host;
  std::string device;
  std::string expectedFaults;
};

TEST_F(CompanionOnPc, AnswersTheProbeAndListsVolumesAndFolders) {
  for (const std::string& name : FortyNames()) {
    if (name.rfind("Dir", 0) == 0) {
      fs::create_directories(dh0 + "/Work/" + name);
    } else {
      WriteFile(dh0 + "/Work/" + name, Pattern(10, 1));
    }
  }
  Start();
  auto run = Run({"probe"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  run = Run({"volumes"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "DH0:\nRAM:\nDF0:\n");
  run = Run({"ls", "DH0:Work"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Names arrive as the Amiga spells them, spaces kept, shown in UTF-8.
  for (const std::string& name : FortyNames()) {
    const std::string shown = Utf8(name.rfind("Dir", 0) == 0 ? name : name + " [FILE]");
    EXPECT_NE(run.out.find(shown + "\n"), std::string::npos) << shown << " in\n" << run.out;
  }
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 40) << run.out;
  // The short listing lists the folder the last listing named, bare names
  // without spaces in them.
  run = Run({"dir"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(SortedLines(run.out), "Dir0\nDir1\nDir2\nDir3\n") << run.out;
}

TEST_F(CompanionOnPc, FilesGoBothWaysByteForByte) {
  Start();
  uint32_t seed = 10;
  for (size_t size : {size_t{0}, size_t{1}, size_t{1024}, size_t{1025}, size_t{300000}}) {
    const auto bytes = Pattern(size, ++seed);
    const std::string name = "f" + std::to_string(size);
    WriteFile(dir.File(name), bytes);
    auto run = Run({"put", dir.File(name), "DH0:Work/" + name});
    EXPECT_EQ(run.exitCode, 0) << size << run.err;
    EXPECT_EQ(ReadFile(dh0 + "/Work/" + name), bytes) << size;
    run = Run({"get", "DH0:Work/" + name, dir.File("back-" + name)});
    EXPECT_EQ(run.exitCode, 0) << size << run.err;
    EXPECT_EQ(ReadFile(dir.File("back-" + name)), bytes) << size;
  }
  EXPECT_FALSE(fs::exists(dh0 + "/Work/MivoTransPc.part"));
}

TEST_F(CompanionOnPc, RomAndFloppyByteForByte) {
  Start();
  auto run = Run({"rom", dir.File("dump.rom")});
  EXPECT_NE(run.exitCode, -1) << run.err;  // a pattern is no Kickstart: mivo says so
  EXPECT_EQ(ReadFile(dir.File("dump.rom")), ReadFile(rom));
  run = Run({"read-disk", dir.File("read.adf")});
  EXPECT_NE(run.exitCode, -1) << run.err;
  EXPECT_EQ(ReadFile(dir.File("read.adf")), ReadFile(adf));
  const auto image = Pattern(901120, 9);
  WriteFile(dir.File("image.adf"), image);
  run = Run({"write-disk", "--yes", dir.File("image.adf")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(adf), image);
}

TEST_F(CompanionOnPc, TakesANewRateAndGoesOnAtIt) {
  Start();
  const auto bytes = Pattern(5000, 3);
  WriteFile(dh0 + "/data", bytes);
  auto run = Run({"--wait-ms", "20", "baud", "31200"});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  run = Run({"--baud", "31200", "get", "DH0:data", dir.File("data")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dir.File("data")), bytes);
}

TEST_F(CompanionOnPc, ACancelEitherWayLeavesItReadyAndNoHalfFile) {
  Start({"--pace", "115200"});  // slow enough for the cancel to come mid-transfer
  const auto big = Pattern(300000, 4);
  WriteFile(dh0 + "/big", big);
  WriteFile(dir.File("big"), big);
  const std::string part = dir.File("got.part");
  auto run = Run({"get", "DH0:big", dir.File("got")},
                 InterruptWhen([&] { return SizeOr0(part) > 20000; }));
  EXPECT_NE(run.exitCode, 0);
  run = Run({"probe"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string temp = dh0 + "/MivoTransPc.part";
  run = Run({"put", dir.File("big"), "DH0:sent"},
            InterruptWhen([&] { return SizeOr0(temp) > 20000; }));
  EXPECT_NE(run.exitCode, 0);
  // The half-sent file never took the name, and its temporary is gone.
  EXPECT_FALSE(fs::exists(dh0 + "/sent"));
  run = Run({"probe"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_FALSE(fs::exists(temp));
  run = Run({"put", dir.File("big"), "DH0:sent"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dh0 + "/sent"), big);
}

// A user who cancels a send and runs the next command at once: the probe
// follows the "ABRT" closer than any pause the companion can wait out, and
// must be answered all the same.
TEST_F(CompanionOnPc, AProbeRightBehindACancelledSendIsAnswered) {
  Start();
  std::string block(1024, '\0');
  uint32_t sum = 0;
  for (size_t i = 0; i < block.size(); ++i) {
    block[i] = static_cast<char>(i * 7 + 3);
    sum += static_cast<uint8_t>(block[i]);
  }
  ScriptedPc pc(device);
  pc.Send(std::string("SFIL") + "DH0:cut" + std::string(1, '\0'));
  ASSERT_EQ(pc.Receive(4), "OKOK");
  pc.Send(Big32(5000));
  ASSERT_EQ(pc.Receive(4), "OKOK");
  pc.Send(block);
  ASSERT_EQ(pc.Receive(4), "OKOK");
  pc.Send(Big32(sum));
  ASSERT_EQ(pc.Receive(4), "OKOK");
  pc.Send("ABRT?CON");
  EXPECT_EQ(pc.Receive(4), "CONT");
  EXPECT_EQ(pc.Receive(1, 300), "");  // nothing else: the cancel took no answer
  EXPECT_FALSE(fs::exists(dh0 + "/cut"));
  EXPECT_FALSE(fs::exists(dh0 + "/MivoTransPc.part"));
}

TEST_F(CompanionOnPc, RefusesWhatItCannotDoAndStaysReady) {
  Start({"--free", "100000"});
  WriteFile(dir.File("large"), Pattern(100001, 5));
  WriteFile(dh0 + "/kept", Pattern(50, 6));
  struct Case {
    std::vector<std::string> args;
  };
  const std::string longPath = "DH0:" + std::string(300, 'x');
  const Case cases[] = {
      {{"put", dir.File("large"), "DH0:kept"}},  // more than the volume has room for
      {{"put", dir.File("large"), longPath}},    // a path longer than the companion's buffer
      {{"get", "DH0:missing", dir.File("m")}},   // no such file
      {{"get", "DH0:", dir.File("m")}},          // a volume is no file
      {{"get", longPath, dir.File("m")}},       {{"ls", "DH0:nowhere"}},
  };
  for (const Case& c : cases) {
    auto run = Run(c.args);
    EXPECT_NE(run.exitCode, 0) << c.args[0] << " " << c.args[2] << run.out;
    run = Run({"probe"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
  }
  EXPECT_EQ(ReadFile(dh0 + "/kept"), Pattern(50, 6));
  // An "ABRT" outside a transfer is taken note of and changes nothing.
  auto run = Run({"abort"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  run = Run({"probe"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  expectedFaults = "a word outside a transfer: 41 42 52 54\n";
}

TEST_F(CompanionOnPc, AnAbsentFloppyIsRefusedBeforeAnyBlock) {
  fs::remove(adf);
  Start();
  WriteFile(dir.File("image.adf"), Pattern(901120, 2));
  auto run = Run({"read-disk", dir.File("read.adf")});
  EXPECT_NE(run.exitCode, 0);
  run = Run({"write-disk", "--yes", dir.File("image.adf")});
  EXPECT_NE(run.exitCode, 0);
  run = Run({"probe"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_FALSE(fs::exists(adf));
  // mivo's answers to the refusals: a "NONO" for the short block and a "TITI"
  // as it gives up the read, an "ABRT" as it gives up the write.
  expectedFaults =
      "a word outside a transfer: 4e 4f 4e 4f\na word outside a transfer: 54 49 54 49\n"
      "a word outside a transfer: 41 42 52 54\n";
}

}  // namespace
}  // namespace mivo::testing

namespace mivo::testing {
namespace {

std::vector<uint8_t> Built() { return ReadFile(MIVO_COMPANION_FILE); }

class CompanionCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(MIVO_COMPANION_FILE).empty()) GTEST_SKIP() << "the companion was not built";
  }
  TempDir dir;
};

TEST_F(CompanionCommand, WritesItAlignedForTypeSer) {
  struct Case {
    std::vector<std::string> align;
    size_t unit;
  };
  const Case cases[] = {{{}, 200}, {{"--align", "196"}, 196}, {{"--align", "0"}, 0}};
  for (const Case& c : cases) {
    std::vector<std::string> argv = {MIVO_BINARY, "companion", "--to", dir.File("out")};
    argv.insert(argv.end(), c.align.begin(), c.align.end());
    const ProcessResult run = RunProcess(argv);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto written = ReadFile(dir.File("out"));
    if (c.unit == 0) {
      EXPECT_EQ(written, Built());
    } else {
      EXPECT_EQ(written.size() % c.unit, 0u) << c.unit;
      EXPECT_GT(written.size(), Built().size());
      // The padding sits inside the hunk: the code itself is unchanged.
      const auto built = Built();
      EXPECT_TRUE(std::equal(built.begin() + 32, built.begin() + 64, written.begin() + 32));
    }
  }
  const ProcessResult run =
      RunProcess({MIVO_BINARY, "companion", "--to", dir.File("bad"), "--align", "201"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_FALSE(fs::exists(dir.File("bad")));
}

TEST_F(CompanionCommand, SendsItRawAfterSayingWhatToType) {
  LoopbackPeer peer;
  std::vector<uint8_t> received;
  std::thread amiga([&] {
    if (!peer.Accept(10000)) return;
    // TYPE SER: TO RAM:MivoTransPc takes whatever comes.
    for (;;) {
      const auto chunk = peer.Receive(1, 6000);
      if (chunk.empty()) break;
      received.insert(received.end(), chunk.begin(), chunk.end());
    }
  });
  const ProcessResult run =
      RunProcess({MIVO_BINARY, "--port", "tcp:" + peer.address(), "companion", "--send"}, 120000);
  amiga.join();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("TYPE SER: TO RAM:MivoTransPc"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("RAM:MivoTransPc\n"), std::string::npos) << run.err;
  EXPECT_EQ(received.size() % 200, 0u);
  ASSERT_GT(received.size(), Built().size());
  const ProcessResult write = RunProcess({MIVO_BINARY, "companion", "--to", dir.File("same")});
  EXPECT_EQ(received, ReadFile(dir.File("same")));
}

}  // namespace
}  // namespace mivo::testing
