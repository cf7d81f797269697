// mivo against a hostile or broken Amiga, over a pseudo-terminal and over TCP:
// one that floods while idle or during a transfer or a listing, talks for
// ever, trickles a byte a second, hangs up mid-block, closes the connection
// mid-transfer, or sends more than it announced. Every case ends within its
// stated bound, with a bounded resident size (read from /proc while the
// program runs; past a limit it is killed, so that a regression cannot take
// the machine's memory), and leaves the old local file as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/hostile/scripted_peer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/process.h"

namespace mivo::testing {
namespace {

// mivo holds one block buffer, a bounded input buffer and its program: a few
// MiB (AddressSanitizer's shadow and quarantine add some tens). A regression
// that reads without bound grows by the gigabyte.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint64_t kResidentLimitKiB = 256 * 1024;
#else
constexpr uint64_t kResidentLimitKiB = 64 * 1024;
#endif
constexpr uint64_t kKillAboveKiB = 1024 * 1024;
// The row that the listings' bound gives.
constexpr char kListingDidNotEnd[] = "The listing did not end";

// A kilobyte-ish field of /proc/PID/status ("VmHWM:  1234 kB"), or 0.
uint64_t StatusKiB(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1));
  }
  return 0;
}

// The processor time the program has used so far, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Watched {
  ProcessResult run;
  uint64_t peakKiB = 0;
  bool killedForMemory = false;
  double cpuSeconds = 0;
  bool signalled = false;
};

// Runs mivo on `port` and watches it: its peak resident size, its processor
// time, and `stopSignal` sent once the peer has misbehaved for a while.
Watched RunWatched(const std::string& port, const std::vector<std::string>& command,
                   double boundSeconds, const ScriptedPeer& peer, int stopSignal) {
  Watched w;
  std::vector<std::string> argv = {MIVO_BINARY, "--port", port};
  argv.insert(argv.end(), command.begin(), command.end());
  std::chrono::steady_clock::time_point misbehaving{};
  // Past the bound, but inside the test's own time limit of 120 s.
  w.run = RunProcess(argv, static_cast<int>(boundSeconds * 1000) + 15000, "", [&](pid_t pid) {
    w.peakKiB = std::max(w.peakKiB, StatusKiB(pid, "VmHWM"));
    w.cpuSeconds = std::max(w.cpuSeconds, CpuSeconds(pid));
    if (StatusKiB(pid, "VmRSS") > kKillAboveKiB) {
      w.killedForMemory = true;
      kill(pid, SIGKILL);
    }
    if (stopSignal == 0 || w.signalled || !peer.misbehaving()) return;
    const auto now = std::chrono::steady_clock::now();
    if (misbehaving == std::chrono::steady_clock::time_point{}) misbehaving = now;
    if (now - misbehaving >= std::chrono::milliseconds(300)) {
      kill(pid, stopSignal);
      w.signalled = true;
    }
  });
  return w;
}

// --- the peer's scripts ---

bool AnswerProbe(ScriptedPeer& p) {
  if (!p.Expect("?CON")) return false;
  p.Send("CONT");
  return true;
}

// "RFIL" and its name answered, then `size` announced.
bool AnswerFileRequest(ScriptedPeer& p, uint32_t size) {
  if (!AnswerProbe(p) || !p.Expect("RFIL") || !p.SkipName()) return false;
  p.Send("OKOK");
  p.Send(BigEndian(size));
  return true;
}

// "SFIL", its name and its size taken.
bool TakeFileSend(ScriptedPeer& p) {
  if (!AnswerProbe(p) || !p.Expect("SFIL") || !p.SkipName()) return false;
  p.Send("OKOK");
  if (!p.Skip(4)) return false;
  p.Send("OKOK");
  return true;
}

bool AnswerVolumes(ScriptedPeer& p) {
  if (!AnswerProbe(p) || !p.Expect("DINF")) return false;
  p.Send("OKOK");
  return true;
}

const std::vector<uint8_t> kBlock = Pattern(1024, 5);

void FloodWhileIdle(ScriptedPeer& p) { p.Flood(); }

void FloodDuringATransfer(ScriptedPeer& p) {
  if (AnswerFileRequest(p, 5000)) p.Flood();
}

void FloodDuringAListing(ScriptedPeer& p) {
  if (AnswerVolumes(p)) p.Flood();
}

// Volumes, sixty-four at a time, never a pause long enough to end the listing.
void EndlessListing(ScriptedPeer& p) {
  if (!AnswerVolumes(p)) return;
  p.Send("Mounted volumes:\n Unit      Size\n");
  std::string lines;
  for (int i = 0; i < 64; ++i) lines += "DH0:      1000K\n";
  p.Repeat(lines, 5);
}

void TrickleABlock(ScriptedPeer& p) {
  if (AnswerFileRequest(p, 5000)) p.Trickle(kBlock, 1000);
}

void HangUpMidBlock(ScriptedPeer& p) {
  if (!AnswerFileRequest(p, 5000)) return;
  p.Send(kBlock);
  if (!p.Expect("OKOK")) return;
  p.Send(BigEndian(Sum(kBlock)));
  if (!p.Expect("OKOK")) return;
  p.Send(std::vector<uint8_t>(kBlock.begin(), kBlock.begin() + 500));
  p.HangUp();
}

void CloseMidSend(ScriptedPeer& p) {
  if (!TakeFileSend(p) || !p.Skip(1024)) return;
  p.Send("OKOK");
  if (!p.Skip(4)) return;
  p.Send("OKOK");
  if (p.Skip(1024)) p.HangUp();
}

// Announces 1,000 bytes and sends three blocks' worth at every turn.
void MoreThanAnnounced(ScriptedPeer& p) {
  if (!AnswerFileRequest(p, 1000)) return;
  p.MarkMisbehaving();
  std::vector<uint8_t> tooMuch = kBlock;
  tooMuch.insert(tooMuch.end(), 2048, 0x55);
  do {
    p.Send(tooMuch);
  } while (p.Expect("NONO"));
}

struct Case {
  const char* name;
  std::vector<Transport> transports;
  std::vector<std::string> command;  // after "mivo --port PORT"; "OLD" is the old local file
  ScriptedPeer::Script script;
  int exitCode;
  const char* says;     // in what mivo printed
  double boundSeconds;  // the command ends within this
  int stopSignal = 0;   // sent 300 ms into the misbehaviour
};

const std::vector<Transport> kBoth = {Transport::kPty, Transport::kTcp};
const std::vector<std::string> kGet = {"get", "DH0:x", "OLD"};
// A wait that a peer on a loaded machine keeps: its answer must begin within it.
const std::vector<std::string> kVolumes = {"--wait-ms", "500", "volumes"};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // Read away before the probe up to the listing's bounds, and said for what it is.
      {"FloodWhileIdle", kBoth, kGet, FloodWhileIdle, 3,
       "the Amiga is still sending an earlier listing: ", 10},
      {"FloodDuringATransfer", kBoth, kGet, FloodDuringATransfer, 1, "FAILED: too many bad blocks",
       15},
      {"FloodDuringATransferThenCtrlC", kBoth, kGet, FloodDuringATransfer, 5, "CANCEL: ", 5,
       SIGINT},
      {"FloodDuringATransferThenSigterm",
       {Transport::kTcp},
       kGet,
       FloodDuringATransfer,
       5,
       "CANCEL: ",
       5,
       SIGTERM},
      {"FloodDuringAListing", kBoth, kVolumes, FloodDuringAListing, 1, kListingDidNotEnd, 90},
      {"EndlessListing", kBoth, kVolumes, EndlessListing, 1, kListingDidNotEnd, 90},
      {"TrickleAtOneByteASecond", kBoth, kGet, TrickleABlock, 1, "FAILED: too many bad blocks", 30},
      {"HangUpMidBlock", kBoth, kGet, HangUpMidBlock, 1,
       "FAILED: the serial line went away; 1024 of 5000 bytes received", 5},
      {"CloseMidTransfer",
       kBoth,
       {"put", "OLD", "RAM:x"},
       CloseMidSend,
       1,
       "FAILED: the serial line went away; 1024 of",
       5},
      {"MoreBytesThanAnnounced", kBoth, kGet, MoreThanAnnounced, 1, "FAILED: too many bad blocks",
       15},
  };
  return cases;
}

struct Row {
  const Case* c;
  Transport transport;
};

std::vector<Row> Rows() {
  std::vector<Row> rows;
  for (const Case& c : Cases()) {
    for (const Transport t : c.transports) rows.push_back({&c, t});
  }
  return rows;
}

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.c->name << (row.transport == Transport::kPty ? " over a pty" : " over TCP");
}

class HostilePeer : public ::testing::TestWithParam<Row> {};

TEST_P(HostilePeer, EndsInTimeWithBoundedMemoryAndTheOldFileIntact) {
  const Case& c = *GetParam().c;
  TempDir dir;
  const std::string old = dir.File("old");
  const auto oldBytes = Pattern(3000, 9);
  WriteFile(old, oldBytes);
  std::vector<std::string> command = c.command;
  for (auto& arg : command) {
    if (arg == "OLD") arg = old;
  }
  Watched w;
  {
    ScriptedPeer peer(GetParam().transport, c.script);
    w = RunWatched(peer.PortName(), command, c.boundSeconds, peer, c.stopSignal);
  }
  const std::string said = w.run.out + w.run.err;
  EXPECT_FALSE(w.killedForMemory) << "killed past " << kKillAboveKiB << " KiB";
  EXPECT_FALSE(w.run.timedOut);
  EXPECT_EQ(w.run.exitCode, c.exitCode) << said;
  EXPECT_NE(said.find(c.says), std::string::npos) << said;
  EXPECT_LT(w.run.seconds, c.boundSeconds) << said;
  EXPECT_GT(w.peakKiB, 0u) << "the resident size was never read";
  EXPECT_LT(w.peakKiB, kResidentLimitKiB);
  EXPECT_LT(w.cpuSeconds, 0.5 * w.run.seconds + 0.5) << "it spun";
  if (c.stopSignal != 0) {
    EXPECT_TRUE(w.signalled);
  }
  EXPECT_EQ(ReadFile(old), oldBytes) << "the old local file changed";
  RecordProperty("seconds", std::to_string(w.run.seconds));
  RecordProperty("peak_kib", std::to_string(w.peakKiB));
  RecordProperty("cpu_seconds", std::to_string(w.cpuSeconds));
}

INSTANTIATE_TEST_SUITE_P(Cases, HostilePeer, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& row) {
                           return std::string(row.param.c->name) +
                                  (row.param.transport == Transport::kPty ? "OverPty" : "OverTcp");
                         });

}  // namespace
}  // namespace mivo::testing
