// mivo-transfer-bench: mivo against ZMODEM (lrzsz's sz and rz) through the
// same emulated cable, side by side in one run: wall time, the PC side's
// processor time, the payload rate and its share of the line's byte rate.
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

#include "serial/posix/termios2_shim.h"
#include "sim/pty_amiga.h"
#include "sim/transfer_handlers.h"
#include "testbed/cable/emulated_cable.h"
#include "testbed/support/bench_files.h"
#include "testbed/support/child_process.h"

namespace mivo::bench {
namespace {

namespace fs = std::filesystem;

// With `follow` the same `baud` goes to mivo, the simulated Amiga and both ZMODEM ports; without
// it mivo gets no --baud and the simulator keeps its own default, so only the cable's pacing sets
// the speed.
struct Options {
  uint32_t baud = 115200;  // 0: unthrottled
  bool follow = false;     // the cable paces at the rate the PC sets; mivo and the sim use it
  std::vector<uint32_t> latencies{0};
  std::vector<std::string> only;
  uint32_t fileBytes = 200000;
  bool zmodem = true;
  bool direct = false;  // mivo on the simulated Amiga's own device, no cable between
  std::string mivo = MIVO_BINARY;
  std::string sz = "/usr/bin/sz";
  std::string rz = "/usr/bin/rz";
};

// One transfer of the table: its bytes and which way they go.
struct Case {
  // The name is a key, not just a label: Payload, RunMivo and --only compare against it, so a new
  // or renamed case has to be changed in each of them.
  std::string name;
  uint32_t bytes;
  bool toPc;
};

// The functions below fill this by position (`{false, 0, 0, error}`), so the order of the fields
// matters. A default one counts as not ok, which main relies on for a ZMODEM run that was skipped.
struct Measure {
  bool ok = false;
  double wall = 0;
  double cpu = 0;
  std::string why;
};

// A following cable gets rate 0 here, because its pace comes from the port and not from a fixed
// setting.
CableConfig Cable(const Options& o, uint32_t latency) {
  CableConfig cable;
  cable.baud = o.follow ? 0 : o.baud;
  cable.followRate = o.follow;
  cable.latencyMs = latency;
  return cable;
}

// Both programs call this for the same case and so move identical bytes. The ROM has to be the
// simulator's own image, since that is what it is compared with. Otherwise the seed comes from
// size and direction: at 200000 bytes get uses 200001 and put 200002, so the two files differ.
std::vector<uint8_t> Payload(const Case& c) {
  if (c.name == "rom") return sim::GeneratedRomImage();
  return Pattern(c.bytes, c.bytes + (c.toPc ? 1 : 2));
}

// Puts the payload on the sending side, runs mivo once as a child process and compares what
// arrived on the other side. The times are those of the whole mivo process, start-up included;
// setting up the simulator and the cable is not in them.
Measure RunMivo(const Options& o, const Case& c, uint32_t latency) {
  ScratchFolder dir;
  fs::create_directories(dir.File("dh0"));
  const auto payload = Payload(c);
  sim::SimConfig config;
  config.volumes.push_back({"DH0", dir.File("dh0")});
  config.adfImage = dir.File("df0.adf");
  // The simulated drive has an image in every case. For write-disk it starts as zeros, so a later
  // match with the payload can only come from the transfer.
  WriteBytes(config.adfImage,
             c.name == "read-disk" ? payload : std::vector<uint8_t>(sim::kSimAdfBytes));
  if (c.name == "get") WriteBytes(dir.File("dh0/file"), payload);
  if (c.name == "write-disk" || c.name == "put") WriteBytes(dir.File("local"), payload);
  if (o.follow) config.baudRate = o.baud;
  std::string error;
  auto amiga = sim::PtyAmiga::Start(config, &error);
  if (!amiga) return {false, 0, 0, error};
  CableConfig cableConfig = Cable(o, latency);
  cableConfig.peerDevice = amiga->DevicePath();
  // Declared after `amiga`, so it is destroyed first: the cable lets go of the simulator's device
  // before the simulator ends. With --direct it stays null and mivo opens that device itself.
  std::unique_ptr<EmulatedCable> cable;
  if (!o.direct) {
    cable = EmulatedCable::Start(cableConfig, &error);
    if (!cable) return {false, 0, 0, error};
  }
  std::vector<std::string> argv = {o.mivo, "--port",
                                   o.direct ? amiga->DevicePath() : cable->DeviceA()};
  if (o.follow) argv.insert(argv.end(), {"--baud", std::to_string(o.baud)});
  // The file to compare at the end. When receiving it is the one mivo writes; write-disk and put
  // point it at the simulated Amiga's image or volume instead.
  std::string result = dir.File("result");
  if (c.name == "read-disk") argv.insert(argv.end(), {"read-disk", result});
  if (c.name == "rom") argv.insert(argv.end(), {"rom", result});
  if (c.name == "get") argv.insert(argv.end(), {"get", "DH0:file", result});
  if (c.name == "write-disk") {
    argv.insert(argv.end(), {"write-disk", "--yes", dir.File("local")});
    result = config.adfImage;
  }
  if (c.name == "put") {
    argv.insert(argv.end(), {"put", dir.File("local"), "DH0:file"});
    result = dir.File("dh0/file");
  }
  ChildSpec spec;
  spec.argv = argv;
  const ChildRun run = RunChild(spec);
  Measure m{run.exitCode == 0, run.wallSeconds, run.cpuSeconds, ""};
  if (!m.ok) m.why = "mivo exit " + std::to_string(run.exitCode);
  // An exit code of 0 is not enough, the bytes must match too. The times are kept, but Cells shows
  // only the reason.
  if (m.ok && ReadBytes(result) != payload) m = {false, m.wall, m.cpu, "bytes differ"};
  return m;
}

// The rate of a pseudo-terminal end, as a serial program on it would find it.
void SetRate(const std::string& device, uint32_t rate) {
  // O_NOCTTY keeps the device from becoming this program's controlling terminal, and O_CLOEXEC
  // keeps the descriptor out of the child processes started later.
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  posix::SetArbitraryBaudRate(fd, rate);
  ::close(fd);
}

// Runs sz and rz at the two ends of one cable, with no simulated Amiga: the far end is simply the
// other program. Which of them stands for the PC depends on the case's direction, and only that
// one's processor time is reported.
Measure RunZmodem(const Options& o, const Case& c, uint32_t latency) {
  ScratchFolder dir;
  fs::create_directories(dir.File("in"));
  const auto payload = Payload(c);
  WriteBytes(dir.File("file"), payload);
  std::string error;
  auto cable = EmulatedCable::Start(Cable(o, latency), &error);
  if (!cable) return {false, 0, 0, error};
  // End A is the PC's: the receiver there for transfers to the PC, the sender otherwise.
  const std::string pc = cable->DeviceA();
  const std::string amiga = cable->DeviceB();
  // A terminal rate of 0 means hang up, so an unthrottled cable still needs a real rate on its
  // ports.
  const uint32_t rate = o.baud == 0 ? 115200 : o.baud;
  SetRate(pc, rate);
  SetRate(amiga, rate);
  const std::string receiverEnd = c.toPc ? pc : amiga;
  const std::string senderEnd = c.toPc ? amiga : pc;
  ChildSpec receiving;
  receiving.argv = {o.rz, "-b", "-y", "-q"};
  receiving.stdio = receiverEnd;
  // rz stores the file under the name sz sends, in its current folder. A folder of its own keeps
  // it from overwriting the source, which is also called `file`.
  receiving.workingDir = dir.File("in");
  ChildSpec sending;
  sending.argv = {o.sz, "-b", "-q", dir.File("file")};
  sending.stdio = senderEnd;
  // The receiver first, ready when the sender starts. The time is sz's, from
  // its start to its end: after the last "OO" sz drains and flushes its tty,
  // which on a pseudo-terminal (unlike a UART) can throw the "OO" away before
  // the cable has taken it, and rz then waits out its own time-outs (30 s)
  // with the file long complete.
  Child receiver(receiving);
  // Gives rz time to start. The pause falls before sz starts, so it is not in the reported wall
  // time.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Child sender(sending);
  const ChildRun sent = sender.Finish();
  const ChildRun received = receiver.Finish();
  const double wall = sent.wallSeconds;
  // Both programs must succeed, though the wall time is the sender's alone.
  Measure m{sent.exitCode == 0 && received.exitCode == 0, wall,
            c.toPc ? received.cpuSeconds : sent.cpuSeconds, ""};
  if (!m.ok)
    m.why = "sz exit " + std::to_string(sent.exitCode) + ", rz exit " +
            std::to_string(received.exitCode);
  if (m.ok && ReadBytes(dir.File("in/file")) != payload) m = {false, wall, m.cpu, "bytes differ"};
  return m;
}

std::string Fixed(double value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

std::string Cells(const Measure& m, const Case& c, double lineBytesPerSecond) {
  if (!m.ok) return "failed: " + m.why + " | | | |";
  const double rate = c.bytes / m.wall;
  const std::string payload =
      lineBytesPerSecond > 0 ? Fixed(rate, 0) + " B/s" : Fixed(rate / 1e6, 1) + " MB/s";
  const std::string share = lineBytesPerSecond > 0 ? Fixed(rate / lineBytesPerSecond, 3) : "";
  return Fixed(m.wall, 2) + " | " + Fixed(m.cpu, 3) + " (" + Fixed(100 * m.cpu / m.wall, 2) +
         "%) | " + payload + " | " + share;
}

}  // namespace
}  // namespace mivo::bench

int main(int argc, char** argv) {
  using namespace mivo::bench;
  CLI::App app{
      "mivo-transfer-bench: mivo against ZMODEM (sz and rz) through the same emulated cable.\n"
      "Prints a table: wall time, the PC side's processor time (share of one core), and the\n"
      "share of the line's byte rate (baud / 10) the payload reached, or MB/s unthrottled."};
  Options o;
  app.add_option("--baud", o.baud, "the cable's rate (default 115200; 0: unthrottled)");
  app.add_flag(
      "--follow", o.follow,
      "mivo and the simulated Amiga use --baud, and the cable follows the rate the PC sets");
  app.add_option("--latency-ms", o.latencies, "latencies each way to measure (default 0)")
      ->delimiter(',');
  app.add_option("--only", o.only, "transfers: read-disk, write-disk, rom, get, put (default all)")
      ->delimiter(',');
  app.add_option("--file-bytes", o.fileBytes, "size of the file for get and put (default 200000)");
  app.add_flag("!--no-zmodem", o.zmodem, "measure mivo alone");
  app.add_option("--mivo", o.mivo, "the mivo program to measure (default: the one built beside)");
  app.add_flag("--direct", o.direct,
               "mivo alone on the simulated Amiga's own pseudo-terminal, no cable (unthrottled)");
  CLI11_PARSE(app, argc, argv);
  // Rate 0 makes the table show MB/s without a share. ZMODEM is off because its two programs need
  // a cable between them.
  if (o.direct) {
    o.baud = 0;
    o.zmodem = false;
  }

  // The sizes are what the rates are worked out from. For rom, Payload ignores the size given
  // here, so it has to equal the length of the simulator's image or the rate comes out wrong.
  std::vector<Case> cases = {{"read-disk", 901120, true},
                             {"write-disk", 901120, false},
                             {"rom", 524288, true},
                             {"get", o.fileBytes, true},
                             {"put", o.fileBytes, false}};
  if (!o.only.empty()) {
    // Filtering the list keeps its order, so the rows come out in this order whatever the order in
    // --only.
    std::erase_if(cases, [&](const Case& c) {
      return std::find(o.only.begin(), o.only.end(), c.name) == o.only.end();
    });
  }
  // Ten bits on the line for each byte: 115200 baud gives 11520 bytes per second.
  const double line = o.baud / 10.0;
  std::cout << "Machine: " << MachineLine() << "\n"
            << "Cable: "
            << (o.direct      ? std::string("none, mivo on the simulator's pseudo-terminal")
                : o.baud == 0 ? std::string("unthrottled")
                              : std::to_string(o.baud) + " baud")
            << (o.follow ? ", following the rate the PC sets" : ", whatever the ports are set to")
            << "\n\n"
            << "| transfer | bytes | latency ms | mivo s | mivo PC CPU s | mivo rate | mivo share"
            << " | ZMODEM s | ZMODEM PC CPU s | ZMODEM rate | ZMODEM share | mivo/ZMODEM |\n"
            << "|---|---|---|---|---|---|---|---|---|---|---|---|\n";
  bool allOk = true;
  for (const uint32_t latency : o.latencies) {
    for (const auto& c : cases) {
      const Measure mivo = RunMivo(o, c, latency);
      Measure zmodem;
      if (o.zmodem) zmodem = RunZmodem(o, c, latency);
      // A skipped ZMODEM run leaves `zmodem.ok` false, so it counts here only when ZMODEM was
      // asked for. The same false leaves the last column empty.
      allOk = allOk && mivo.ok && (!o.zmodem || zmodem.ok);
      // The last column is ZMODEM's time over mivo's: 120 s against 100 s gives 1.200, so above 1
      // mivo was faster. Each row is flushed as soon as its case is done, which shows progress
      // during long runs.
      std::cout << "| " << c.name << " | " << c.bytes << " | " << latency << " | "
                << Cells(mivo, c, line) << " | "
                << (o.zmodem ? Cells(zmodem, c, line) : std::string("| | |")) << " | "
                << (mivo.ok && zmodem.ok ? Fixed(zmodem.wall / mivo.wall, 3) : std::string())
                << " |" << std::endl;
    }
  }
  // One failed transfer makes the exit code 1, but the remaining cases still run and print.
  return allOk ? 0 : 1;
}
