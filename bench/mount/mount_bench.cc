// mivo-mount-bench: mivo mount as a user's programs use it, through the
// emulated cable against the simulated Amiga: ls -lR and find of a sample tree, cp -r
// of it, ten small files copied in, a copy and the head of a big file, cp -r
// of a folder of 150 small files, tar cf of the sample tree, grep -r over 50
// files; and the directory read of a folder of many entries, in process.
// Each case that reads gives the line's own time for its bytes beside its
// own, and the share of it that the line was busy with them.
#include <sys/resource.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "mount/amiga_fs.h"
#include "serial/clock.h"
#include "sim/pty_amiga.h"
#include "testbed/cable/emulated_cable.h"
#include "testbed/support/bench_files.h"
#include "testbed/support/child_process.h"

namespace mivo::bench {
namespace {

namespace fs = std::filesystem;

struct Options {
  uint32_t baud = 115200;
  uint32_t waitMs = 800;
  std::string sizes = "stat";
  // Left empty, it selects all the cases; see wanted in main.
  std::vector<std::string> only;
  // Each count gets a DirectoryRead of its own and a row of its own in the table.
  std::vector<uint32_t> entries{10000, 40000};
  std::string mivo = MIVO_BINARY;
};

// The sample tree: nine folders with the mount's top, a few small files.
struct SampleFile {
  const char* path;
  size_t bytes;
};
constexpr SampleFile kSample[] = {{"DH0/ReadMe.txt", 600},
                                  {"DH0/S/Startup-Sequence", 300},
                                  {"DH0/S/User-Startup", 232},
                                  {"DH0/Work/notes.txt", 1500},
                                  {"DH0/Work/src/main.c", 5000},
                                  {"DH0/Work/src/main.h", 800},
                                  {"DH0/Work/doc/guide.txt", 3000},
                                  {"DH0/Devs/system-configuration", 232},
                                  {"RAM/Notes.txt", 70},
                                  {"RAM/T/log.txt", 1200}};

// A file of its own for the cases that read one big file.
constexpr char kBigFile[] = "big.bin";
constexpr size_t kBigBytes = 300000;

// The folder of many small files and the folder grep reads.
constexpr int kManyFiles = 150;
constexpr size_t kManyBytes = 800;
constexpr int kGrepFiles = 50;
constexpr size_t kGrepBytes = 800;

uint64_t SampleBytes() {
  uint64_t bytes = 0;
  for (const SampleFile& file : kSample) bytes += file.bytes;
  return bytes;
}

// Text for grep: lines of letters, one line in each file holds the word.
std::vector<uint8_t> TextFile(size_t bytes, int index) {
  std::string text;
  while (text.size() < bytes) {
    text += (text.size() / 64 == 3 ? "the word needle is here " + std::to_string(index)
                                   : std::string("lorem ipsum dolor sit amet consectetur"));
    text += "\n";
  }
  text.resize(bytes);
  return std::vector<uint8_t>(text.begin(), text.end());
}

void MakeSampleTree(const std::string& root, const std::string& name) {
  uint32_t seed = 1;
  for (const SampleFile& file : kSample) {
    const fs::path path = fs::path(root) / file.path;
    fs::create_directories(path.parent_path());
    WriteBytes(path.string(), Pattern(file.bytes, seed++));
  }
  if (name == "cp -r of 150 files") {
    fs::create_directories(fs::path(root) / "DH0/Many");
    for (int i = 0; i < kManyFiles; ++i) {
      WriteBytes(root + "/DH0/Many/f" + std::to_string(i), Pattern(kManyBytes, 1000 + i));
    }
  }
  if (name == "grep -r of 50 files") {
    fs::create_directories(fs::path(root) / "DH0/Text");
    for (int i = 0; i < kGrepFiles; ++i) {
      WriteBytes(root + "/DH0/Text/t" + std::to_string(i) + ".txt", TextFile(kGrepBytes, i));
    }
  }
}

// Compares the second field of each line of /proc/mounts with the folder as plain text. The folder
// must therefore be spelled as the kernel lists it: an absolute path without spaces, which the
// kernel writes there as escapes.
bool IsMounted(const std::string& folder) {
  std::ifstream mounts("/proc/mounts");
  // The getline takes what is left of the line, so the next round starts at the device field of
  // the following one.
  for (std::string device, point, rest; mounts >> device >> point && std::getline(mounts, rest);) {
    if (point == folder) return true;
  }
  return false;
}

// The walk is driven by a: what it holds must be in b at the same relative path, of the same kind
// and with the same bytes. Names that exist just in b are not looked at, so pass the original as
// a.
bool SameTree(const std::string& a, const std::string& b) {
  for (const auto& entry : fs::recursive_directory_iterator(a)) {
    const fs::path other = fs::path(b) / fs::relative(entry.path(), a);
    // A folder missing from b ends the comparison here, because is_directory gives false for a
    // path that does not exist.
    if (entry.is_directory() != fs::is_directory(other)) return false;
    if (entry.is_regular_file() && ReadBytes(entry.path().string()) != ReadBytes(other.string())) {
      return false;
    }
  }
  return true;
}

struct Row {
  std::string name;
  bool ok = false;
  double commandSeconds = 0;  // the user's command, start to end
  double amigaSeconds = 0;    // until the Amiga holds what was copied in
  double mountCpu = 0;        // the mount process over its whole run
  int listings = -1;          // "DINF" and "DCMD" the Amiga served
  int sends = -1;             // "SFIL"
  int probes = -1;            // "?CON"
  uint64_t bytes = 0;         // the file bytes the case must move
  std::string why;
};

// Counts the command words of the simulated Amiga's log.
void CountWords(const std::string& log, Row& row) {
  std::ifstream words(log);
  row.listings = 0;
  row.sends = 0;
  row.probes = 0;
  for (std::string word; std::getline(words, word);) {
    row.listings += word == "DINF" || word == "DCMD";
    row.sends += word == "SFIL";
    row.probes += word == "?CON";
  }
}

// One mount of the sample tree through the cable, for one case.
class MountedAmiga {
 public:
  MountedAmiga(const Options& o, const ScratchFolder& dir) : dir_(dir) {
    sim::SimConfig config;
    config.volumes = {{"DH0", dir.File("amiga/DH0")}, {"RAM", dir.File("amiga/RAM")}};
    config.logFile = dir.File("amiga.log");
    // Both ends at the cable's rate, as a user sets them: the mount's
    // choices that go by the rate (what a fetch finishes rather than ends)
    // are the ones it makes on a real line of that rate.
    config.baudRate = o.baud;
    std::string error;
    amiga_ = sim::PtyAmiga::Start(config, &error);
    if (!amiga_) {
      why_ = error;
      return;
    }
    CableConfig cable;
    cable.baud = o.baud;
    cable.peerDevice = amiga_->DevicePath();
    cable_ = EmulatedCable::Start(cable, &error);
    if (!cable_) {
      why_ = error;
      return;
    }
    mountPoint_ = dir.File("mnt");
    fs::create_directories(mountPoint_);
    ChildSpec spec;
    spec.argv = {o.mivo,
                 "--port",
                 cable_->DeviceA(),
                 "--baud",
                 std::to_string(o.baud),
                 "--wait-ms",
                 std::to_string(o.waitMs),
                 "mount",
                 "--foreground",
                 "--sizes",
                 o.sizes,
                 mountPoint_};
    spec.errFile = dir.File("mount.err");
    mount_ = std::make_unique<Child>(spec);
    for (int i = 0; i < 3000 && !IsMounted(mountPoint_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!IsMounted(mountPoint_)) why_ = "the mount did not appear";
  }
  ~MountedAmiga() { Unmount(); }
  double Unmount() {
    if (!mount_) return 0;
    ChildSpec unmount;
    unmount.argv = {"/bin/fusermount3", "-u", mountPoint_};
    RunChild(unmount);
    const ChildRun run = mount_->Finish();
    mount_.reset();
    return run.cpuSeconds;
  }
  const std::string& why() const { return why_; }
  const std::string& mountPoint() const { return mountPoint_; }

 private:
  const ScratchFolder& dir_;
  // Members are destroyed in reverse order, so the cable goes before the Amiga whose device it
  // uses, and both go after the destructor has unmounted.
  std::unique_ptr<sim::PtyAmiga> amiga_;
  std::unique_ptr<EmulatedCable> cable_;
  std::unique_ptr<Child> mount_;
  std::string mountPoint_;
  std::string why_;
};

ChildRun Run(const std::vector<std::string>& argv) {
  ChildSpec spec;
  spec.argv = argv;
  // RunCase checks what ls and head print, so the output has to be kept.
  spec.captureOut = true;
  return RunChild(spec);
}

Row RunCase(const Options& o, const std::string& name) {
  Row row;
  row.name = name;
  ScratchFolder dir;
  MakeSampleTree(dir.File("amiga"), name);
  const bool big = name.find(kBigFile) != std::string::npos;
  if (big) WriteBytes(dir.File(std::string("amiga/DH0/") + kBigFile), Pattern(kBigBytes, 77));
  fs::create_directories(dir.File("pc"));
  MountedAmiga mounted(o, dir);
  if (!mounted.why().empty()) {
    row.why = mounted.why();
    return row;
  }
  const std::string mnt = mounted.mountPoint();
  const double start = MonotonicSeconds();
  if (name == "ls -lR") {
    const ChildRun run = Run({"/bin/ls", "-lR", mnt});
    row.commandSeconds = MonotonicSeconds() - start;
    row.ok = run.exitCode == 0 && run.out.find("main.c") != std::string::npos;
    if (!row.ok) row.why = "ls exit " + std::to_string(run.exitCode);
  } else if (name == "ls, 5 s, ls -lR") {
    // A person's pace: a look at DH0, five seconds of reading, then the whole
    // tree (the time of the second command).
    const ChildRun first = Run({"/bin/ls", mnt + "/DH0"});
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double second = MonotonicSeconds();
    const ChildRun run = Run({"/bin/ls", "-lR", mnt + "/DH0"});
    row.commandSeconds = MonotonicSeconds() - second;
    row.ok =
        first.exitCode == 0 && run.exitCode == 0 && run.out.find("main.c") != std::string::npos;
    if (!row.ok) row.why = "ls exit " + std::to_string(run.exitCode);
  } else if (name == "find") {
    // Names only, as find walks: each folder's listing, no file's size.
    const ChildRun run = Run({"/usr/bin/find", mnt + "/DH0"});
    row.commandSeconds = MonotonicSeconds() - start;
    row.ok = run.exitCode == 0 && run.out.find("main.c") != std::string::npos;
    if (!row.ok) row.why = "find exit " + std::to_string(run.exitCode);
  } else if (big) {
    row.bytes = name.rfind("head", 0) == 0 ? 1024 : kBigBytes;
    // A copy of it, or its first 16 bytes: the time until the program is done.
    const std::string file = mnt + "/DH0/" + kBigFile;
    const bool head = name.rfind("head", 0) == 0;
    const ChildRun run =
        head ? Run({"/usr/bin/head", "-c", "16", file}) : Run({"/bin/cp", file, dir.File("pc")});
    row.commandSeconds = MonotonicSeconds() - start;
    const auto bytes = Pattern(kBigBytes, 77);
    row.ok =
        run.exitCode == 0 && (head ? run.out == std::string(bytes.begin(), bytes.begin() + 16)
                                   : ReadBytes(dir.File(std::string("pc/") + kBigFile)) == bytes);
    if (!row.ok) row.why = "exit " + std::to_string(run.exitCode) + " or the bytes differ";
  } else if (name == "cp -r of 150 files") {
    row.bytes = kManyFiles * kManyBytes;
    const ChildRun run = Run({"/bin/cp", "-r", mnt + "/DH0/Many", dir.File("pc")});
    row.commandSeconds = MonotonicSeconds() - start;
    row.ok = run.exitCode == 0 && SameTree(dir.File("amiga/DH0/Many"), dir.File("pc/Many"));
    if (!row.ok) row.why = "cp exit " + std::to_string(run.exitCode) + " or the copy differs";
  } else if (name == "tar cf") {
    row.bytes = SampleBytes();
    const ChildRun run = Run({"/bin/tar", "cf", dir.File("pc/t.tar"), "-C", mnt, "DH0", "RAM"});
    row.commandSeconds = MonotonicSeconds() - start;
    fs::create_directories(dir.File("pc/x"));
    const ChildRun unpack = Run({"/bin/tar", "xf", dir.File("pc/t.tar"), "-C", dir.File("pc/x")});
    row.ok =
        run.exitCode == 0 && unpack.exitCode == 0 && SameTree(dir.File("amiga"), dir.File("pc/x"));
    if (!row.ok)
      row.why = "tar exit " + std::to_string(run.exitCode) + " or the archive is not whole";
  } else if (name == "grep -r of 50 files") {
    row.bytes = kGrepFiles * kGrepBytes;
    const ChildRun run = Run({"/bin/grep", "-r", "-c", "needle", mnt + "/DH0/Text"});
    row.commandSeconds = MonotonicSeconds() - start;
    row.ok = run.exitCode == 0 &&
             static_cast<int>(std::count(run.out.begin(), run.out.end(), '\n')) == kGrepFiles &&
             run.out.find(":0") == std::string::npos;
    if (!row.ok) row.why = "grep exit " + std::to_string(run.exitCode) + " or a file was missed";
  } else if (name == "cp -r") {
    row.bytes = SampleBytes();
    const ChildRun run = Run({"/bin/cp", "-r", mnt + "/DH0", mnt + "/RAM", dir.File("pc")});
    row.commandSeconds = MonotonicSeconds() - start;
    row.ok = run.exitCode == 0 && SameTree(dir.File("amiga"), dir.File("pc"));
    if (!row.ok) row.why = "cp exit " + std::to_string(run.exitCode) + " or the copy differs";
  } else {
    std::vector<std::string> argv = {"/bin/cp"};
    for (int i = 0; i < 10; ++i) {
      const std::string file = dir.File("pc/in" + std::to_string(i) + ".txt");
      WriteBytes(file, Pattern(2000, 100 + i));
      argv.push_back(file);
    }
    argv.push_back(mnt + "/RAM/");
    const ChildRun run = Run(argv);
    row.commandSeconds = MonotonicSeconds() - start;
    bool all = false;
    while (!all && MonotonicSeconds() - start < 900) {
      all = true;
      for (int i = 0; i < 10 && all; ++i) {
        const std::string file = "in" + std::to_string(i) + ".txt";
        all = ReadBytes(dir.File("amiga/RAM/" + file)) == ReadBytes(dir.File("pc/" + file));
      }
      if (!all) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    row.amigaSeconds = MonotonicSeconds() - start;
    row.ok = run.exitCode == 0 && all;
    if (!row.ok)
      row.why = "cp exit " + std::to_string(run.exitCode) + " or the Amiga's copies differ";
  }
  row.mountCpu = mounted.Unmount();
  CountWords(dir.File("amiga.log"), row);
  return row;
}

// A link that lists one folder of many files and can do nothing else.
class ManyEntries final : public mount::AmigaLink {
 public:
  explicit ManyEntries(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "file%06u.txt", i);
      entries_.push_back({name, false});
    }
  }
  std::optional<std::vector<mount::VolumeEntry>> Volumes() override {
    return std::vector<mount::VolumeEntry>{{"DH0", std::nullopt}};
  }
  Outcome Directory(const std::string&, std::vector<mount::RawEntry>* entries) override {
    *entries = entries_;
    return Outcome::kComplete;
  }
  Outcome Receive(mount::Fetch, const std::string&, const std::string&,
                  const mount::FetchProgress&) override {
    return Outcome::kFailed;
  }
  Outcome Send(const std::string&, const std::string&) override { return Outcome::kFailed; }

 private:
  std::vector<mount::RawEntry> entries_;
};

// User and system time of this whole process so far. It means something as the difference of two
// readings, as DirectoryRead uses it.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
         usage.ru_stime.tv_usec / 1e6;
}

// What ls -l asks of the mount: the folder's names, then each entry's attributes.
Row DirectoryRead(uint32_t count) {
  Row row;
  row.name = "directory read, " + std::to_string(count) + " entries";
  ScratchFolder dir;
  ManyEntries link(count);
  // The listing's own cost: the sizes of --sizes listed, which ls -l then
  // shows without asking the Amiga.
  mount::FsOptions options;
  options.sizesOnStat = false;
  mount::AmigaFs amigaFs(link, SystemClock(), dir.path(), options);
  const double start = MonotonicSeconds();
  const double cpu = CpuSeconds();
  std::vector<mount::ListedName> names;
  const int listed = amigaFs.ReadDir("/DH0", &names);
  size_t found = 0;
  for (const auto& listedName : names) {
    mount::Attr attr;
    if (amigaFs.GetAttr("/DH0/" + listedName.name, &attr) == 0) ++found;
  }
  row.commandSeconds = MonotonicSeconds() - start;
  row.mountCpu = CpuSeconds() - cpu;
  row.ok = listed == 0 && names.size() == count && found == count;
  if (!row.ok) row.why = "entries lost";
  return row;
}

std::string Fixed(double value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

}  // namespace
}  // namespace mivo::bench

int main(int argc, char** argv) {
  using namespace mivo::bench;
  CLI::App app{
      "mivo-mount-bench: mivo mount through the emulated cable against the simulated Amiga\n"
      "(ls -lR of a sample tree of nine folders, cp -r of it, ten files of 2,000 bytes\n"
      "copied in, cp and head -c 16 of a 300,000-byte file, cp -r of 150 files of 800\n"
      "bytes, tar cf of the sample tree, grep -r over 50 files of 800 bytes), and the\n"
      "mount's directory read of a folder of many entries in process; find of DH0 walks\n"
      "the tree for names only; pace is ls of DH0, five seconds, then ls -lR of DH0."};
  Options o;
  app.add_option("--baud", o.baud, "the cable's rate (default 115200)");
  app.add_option("--wait-ms", o.waitMs, "mivo's --wait-ms (default 800, mivo's own)");
  app.add_option("--sizes", o.sizes, "mivo mount's --sizes rule: stat or listed (default stat)")
      ->check(CLI::IsMember({"stat", "listed"}));
  app.add_option("--only", o.only,
                 "cases: ls, find, pace, cp, in, big, many, tar, grep, dir-read (default all)")
      ->delimiter(',');
  app.add_option("--entries", o.entries, "entries of the directory read (default 10000,40000)")
      ->delimiter(',');
  app.add_option("--mivo", o.mivo, "the mivo program to measure (default: the one built beside)");
  CLI11_PARSE(app, argc, argv);
  auto wanted = [&](const char* name) {
    return o.only.empty() || std::find(o.only.begin(), o.only.end(), name) != o.only.end();
  };
  std::cout << "Machine: " << MachineLine() << "\nCable: " << o.baud << " baud; mivo --wait-ms "
            << o.waitMs << "; --sizes " << o.sizes << "\n\n"
            << "| case | command s | line s | line share | on the Amiga s | listings | probes | "
               "sends | mount CPU s |\n"
            << "|---|---|---|---|---|---|---|---|---|\n";
  bool allOk = true;
  auto print = [&](const Row& row) {
    allOk = allOk && row.ok;
    // The line's own time for the bytes: ten bits a byte.
    const double line = static_cast<double>(row.bytes) * 10.0 / o.baud;
    std::cout << "| " << row.name << " | "
              << (row.ok ? Fixed(row.commandSeconds, 2) : "failed: " + row.why) << " | "
              << (row.bytes > 0 ? Fixed(line, 2) : "") << " | "
              << (row.bytes > 0 && row.ok && row.commandSeconds > 0
                      ? Fixed(line / row.commandSeconds, 2)
                      : "")
              << " | " << (row.amigaSeconds > 0 ? Fixed(row.amigaSeconds, 2) : "") << " | "
              << (row.listings >= 0 ? std::to_string(row.listings) : "") << " | "
              << (row.probes >= 0 ? std::to_string(row.probes) : "") << " | "
              << (row.sends >= 0 ? std::to_string(row.sends) : "") << " | "
              << Fixed(row.mountCpu, 3) << " |" << std::endl;
  };
  if (wanted("ls")) print(RunCase(o, "ls -lR"));
  if (wanted("find")) print(RunCase(o, "find"));
  if (wanted("pace")) print(RunCase(o, "ls, 5 s, ls -lR"));
  if (wanted("cp")) print(RunCase(o, "cp -r"));
  if (wanted("in")) print(RunCase(o, "ten files in"));
  if (wanted("big")) {
    print(RunCase(o, std::string("cp of ") + kBigFile + " (300,000 bytes)"));
    print(RunCase(o, std::string("head -c 16 of ") + kBigFile));
  }
  if (wanted("many")) print(RunCase(o, "cp -r of 150 files"));
  if (wanted("tar")) print(RunCase(o, "tar cf"));
  if (wanted("grep")) print(RunCase(o, "grep -r of 50 files"));
  if (wanted("dir-read")) {
    for (const uint32_t count : o.entries) print(DirectoryRead(count));
  }
  return allOk ? 0 : 1;
}
