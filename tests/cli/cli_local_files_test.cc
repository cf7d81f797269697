// Local files of every kind as the file a receive writes and the file a send
// reads, through the mivo program against the simulated Amiga: only a regular
// file (or a new name) is written or read, everything else is refused with
// exit 4 before the transfer starts, nothing of another user's is removed,
// and nothing waits on a pipe.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>

#include "files/file_texts.h"
#include "sim/transfer_handlers.h"
#include "tests/align/hunk_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/process.h"
#include "tests/support/pty_pair.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;
using testing::BackgroundProcess;
using testing::Pattern;
using testing::ProcessResult;
using testing::ReadFile;
using testing::RunProcess;
using testing::TempDir;
using testing::WriteFile;

// A run that a pipe held would end here, killed, instead of holding the suite.
constexpr int kBoundMs = 30000;
constexpr uid_t kOtherUser = 65534;  // nobody
constexpr gid_t kOtherGroup = 65534;
// OpenToOtherUser looks for this program before a row relies on it, and Mivo starts the command
// through it to drop root's rights.
constexpr char kSetpriv[] = "/usr/bin/setpriv";

// Making a device node, giving a file away and mounting need root, and root is not held back by
// file permissions. Rows about either ask here first.
bool IsRoot() { return ::geteuid() == 0; }

// What a name is: the name itself (a link not followed) and what it leads to.
struct Snapshot {
  // From lstat, so a link that leads nowhere still counts as existing.
  bool exists = false;
  // From stat, which follows links. When it is false, `followed` keeps its zeros and must not be
  // read as a result.
  bool leadsSomewhere = false;
  struct stat name {};
  struct stat followed {};
  std::vector<uint8_t> bytes;  // of a regular file at the end of the name
  std::string linkTarget;
};

// Only a regular file's bytes are read: opening a FIFO for reading could block the test itself.
// The link target is asked for only on a symbolic link, as fs::read_symlink throws on anything
// else.
Snapshot Take(const std::string& path) {
  Snapshot s;
  s.exists = ::lstat(path.c_str(), &s.name) == 0;
  s.leadsSomewhere = ::stat(path.c_str(), &s.followed) == 0;
  if (s.leadsSomewhere && S_ISREG(s.followed.st_mode)) s.bytes = ReadFile(path);
  if (s.exists && S_ISLNK(s.name.st_mode)) s.linkTarget = fs::read_symlink(path).string();
  return s;
}

// Times are not compared, since reading the bytes in Take can itself move the access time.
void ExpectSameStat(const struct stat& after, const struct stat& before) {
  EXPECT_EQ(after.st_mode, before.st_mode);  // the kind and the mode
  // A file replaced by another with the same bytes and mode passes every other check here; the
  // inode number gives it away.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_nlink, before.st_nlink);
  EXPECT_EQ(after.st_rdev, before.st_rdev);
}

// Compares a fresh Take with the one from before the run. The ASSERTs end only this helper, so the
// calling row goes on with its other checks.
void ExpectUntouched(const std::string& path, const Snapshot& before) {
  SCOPED_TRACE("untouched: " + path);
  const Snapshot after = Take(path);
  ASSERT_EQ(after.exists, before.exists);
  // Nothing was there before and nothing is there now: that is the whole check.
  if (!before.exists) return;
  ExpectSameStat(after.name, before.name);
  EXPECT_EQ(after.linkTarget, before.linkTarget);
  // Must hold before the followed stats are compared, because they are filled in only where the
  // name leads somewhere.
  ASSERT_EQ(after.leadsSomewhere, before.leadsSomewhere);
  if (before.leadsSomewhere) ExpectSameStat(after.followed, before.followed);
  EXPECT_EQ(after.bytes, before.bytes);
}

// The Make helpers return void because ASSERT needs it. The row loop wraps `make` in
// ASSERT_NO_FATAL_FAILURE, so a failure here ends the test and not just the helper.
void MakeFifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path; }

// bind is what puts the socket's name into the folder. The name stays after the descriptor is
// closed, so no process needs to hold it during the run.
void MakeSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, to leave a byte for the terminating zero that the memcpy below takes along with
  // its `+ 1`.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  ::close(fd);
}

// A device node of its own: /dev/null itself must never be at stake.
void MakeDevice(const std::string& path) {
  // mknod of a character device needs root, so the rows that use this set needsRoot.
  ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
}

// The mode is set by chmod after the write because the umask would trim a mode given at creation,
// and the kNewKeepsStamp rows compare it bit for bit.
void MakeRegular(const std::string& path, mode_t mode = 0644) {
  WriteFile(path, {'o', 'l', 'd'});
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// The refusal as the error stream words it: the path, a colon, the kind and then the common text,
// all in one piece, so a test that finds it knows the kind was named for this very path.
std::string NotAFile(const std::string& path, const char* kind) {
  return path + ": " + kind + texts::kNotARegularFile;
}

std::string Folder(const std::string& path) { return fs::path(path).parent_path().string(); }

// The simulated Amiga with DH0:x, a floppy and its generated ROM.
class LocalFiles : public ::testing::Test {
 protected:
  // The folder and the floppy image are written before the simulator starts with their paths. The
  // simulator then writes the name of its line into the "device" file, and no test can run mivo
  // until that name has been read.
  LocalFiles() {
    fs::create_directories(dh0);
    WriteFile(amigaFile, amigaBytes);
    WriteFile(adf, floppy);
    sim = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{MIVO_SIM_BINARY, "--path-file", dir.File("device"), "--volume",
                                 "DH0=" + dh0, "--adf", adf});
    device = testing::WaitForFileLine(dir.File("device"));
    // EXPECT and not ASSERT, since a constructor cannot use the fatal form.
    EXPECT_FALSE(device.empty()) << "the simulator did not say where it listens";
  }

  // Runs mivo on the simulator's line, with kBoundMs as the limit. As the other user, the setpriv
  // words come first and the "--" ends setpriv's own options, so that those after it reach mivo.
  ProcessResult Mivo(const std::vector<std::string>& command, bool asOtherUser = false) {
    std::vector<std::string> argv;
    // The two ids are kOtherUser and kOtherGroup written out as text and must change together with
    // them. Clearing the groups matters as well: a group kept from root could still open a folder
    // the row means to be closed.
    if (asOtherUser) argv = {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    argv.insert(argv.end(), {MIVO_BINARY, "--port", device});
    argv.insert(argv.end(), command.begin(), command.end());
    return RunProcess(argv, kBoundMs);
  }

  // A folder of its own for each row.
  std::string RowFolder() {
    // Counts up before use, so the first folder is "row1". With a folder for each row, a FILE.part
    // left by one cannot be met by the next.
    const std::string folder = dir.File("row" + std::to_string(++rows_));
    fs::create_directories(folder);
    return folder;
  }

  // Lets the user "nobody" reach the test's folders and the line.
  bool OpenToOtherUser() {
    // On false the caller skips the row. The other user needs both changes: to pass through the
    // test's folder, and to open the line for reading and writing.
    if (::access(kSetpriv, X_OK) != 0) return false;
    return ::chmod(dir.path().c_str(), 0755) == 0 && ::chmod(device.c_str(), 0666) == 0;
  }

  // Declared before the paths below because they are built from it in order of declaration. It is
  // also destroyed after `sim`, so the folder outlives the simulator's object.
  TempDir dir;
  const std::string dh0 = dir.File("dh0");
  const std::string amigaFile = dh0 + "/x";
  const std::string adf = dir.File("df0.adf");
  const std::vector<uint8_t> amigaBytes = Pattern(3000, 11);
  const std::vector<uint8_t> floppy = Pattern(901120, 12);
  std::unique_ptr<BackgroundProcess> sim;
  std::string device;

 private:
  int rows_ = 0;
};

// The ways to receive a file. kGetMissing asks for a name that DH0 does not hold, so its receive
// fails after the local file has been accepted, with exit 1 and not 4.
enum class Receive { kGet, kGetVerified, kGetMissing, kRom, kReadDisk, kRawReceive };

// Called twice for each row: once with the plain word "FILE" to get the command's name for the
// trace, then with the real path for the run.
std::vector<std::string> ReceiveArgs(Receive command, const std::string& file) {
  switch (command) {
    case Receive::kGet:
      return {"get", "DH0:x", file};
    case Receive::kGetVerified:
      return {"get", "--verify", "DH0:x", file};
    case Receive::kGetMissing:
      return {"get", "DH0:missing", file};
    case Receive::kRom:
      return {"rom", file};
    case Receive::kReadDisk:
      return {"read-disk", file};
    case Receive::kRawReceive:
      // The raw receives in this table are all refused before they start, so the quiet time would
      // count only if a refusal were lost.
      return {"raw-receive", file, "--idle-ms", "1000"};
  }
  // Reached by no named value. The switch has no default, so that a compiler can point out a new
  // value without a case.
  return {};
}

// The first row of output, used where exit 4 is expected. The default names DH0:x, which fits kGet
// and kGetVerified; the kGetMissing row expects exit 1 and never asks for a title.
const char* TitleOf(Receive command) {
  switch (command) {
    case Receive::kRom:
      return "Reception de la ROM";
    case Receive::kReadDisk:
      return "Reception d'une disquette en DF0:";
    case Receive::kRawReceive:
      return "Reception de donnees par type to SER:";
    default:
      return "Reception du fichier: DH0:x";
  }
}

// What FILE is after the run.
enum class FileAfter {
  kUntouched,      // as it was made, whatever it is
  kNew,            // the bytes received, in a regular file (a link still the same link)
  kNewKeepsStamp,  // the same, with the mode, owner, group and link count it had
  kAbsent,
};

// One row of the receive table. `make` prepares FILE, snapshots are taken, mivo runs, and then the
// exit code, the error, FILE, FILE.part and last `also` are checked. The fields are filled by
// position, so a new one belongs at the end, with a default.
struct Destination {
  const char* name;
  Receive command;
  std::function<void(const std::string& file)> make;  // puts the row's thing at FILE
  int exitCode;
  FileAfter file;
  bool partUntouched;  // FILE.part stays as made (else: there is none afterwards)
  // Null where no error text is checked. It is a function because the path is known only once the
  // row has its folder.
  std::function<std::string(const std::string& file)> error;  // a text the error names
  bool needsRoot = false;
  bool asOtherUser = false;  // run as "nobody" when root, so that permissions count
  // Further checks of the row's own, on files beside FILE or on the output. Null where there are
  // none.
  std::function<void(const std::string& file, const ProcessResult&)> also = {};
};

TEST_F(LocalFiles, AReceiveWritesOnlyIntoARegularFileOrANewOne) {
  const auto rom = sim::GeneratedRomImage();
  auto none = [](const std::string&) {};
  // Gives back a function that holds the kind and waits for the path; the loop calls it once the
  // row's FILE is known.
  auto kindError = [](const char* kind) {
    return [kind](const std::string& file) { return NotAFile(file, kind); };
  };
  // With FILE.part taken, the bytes come in through FILE.2.part and the output must say so, naming
  // both.
  auto namesTheFreePart = [](const std::string& f, const ProcessResult& run) {
    EXPECT_NE(run.out.find(f +
                           ".part was there already and is left alone; the bytes came in "
                           "through " +
                           f + ".2.part"),
              std::string::npos)
        << run.out;
    EXPECT_FALSE(fs::exists(f + ".2.part"));  // it became FILE
  };
  // The FIFO lies beside FILE and FILE is only the link to it, so the refusal must come from what
  // the name leads to, while the error still names the link.
  auto linkToFifo = [](const std::string& f) {
    MakeFifo(f + "-fifo");
    fs::create_symlink(f + "-fifo", f);
  };
  // The same kinds come back with other commands because each has to refuse for itself. In the
  // rows where the bytes arrive, kNewKeepsStamp goes with a FILE that was there before and kNew
  // with one that was not.
  const std::vector<Destination> rows = {
      {"a regular file (mode 0640)", Receive::kGet,
       [](const std::string& f) { MakeRegular(f, 0640); }, 0, FileAfter::kNewKeepsStamp, false,
       nullptr},
      {"a missing file", Receive::kGet, none, 0, FileAfter::kNew, false, nullptr},
      {"a folder", Receive::kGet, [](const std::string& f) { fs::create_directory(f); }, 4,
       FileAfter::kUntouched, false, kindError(texts::kKindFolder)},
      {"a FIFO", Receive::kGet, MakeFifo, 4, FileAfter::kUntouched, false,
       kindError(texts::kKindPipe)},
      {"a FIFO", Receive::kRom, MakeFifo, 4, FileAfter::kUntouched, false,
       kindError(texts::kKindPipe)},
      {"a FIFO", Receive::kRawReceive, MakeFifo, 4, FileAfter::kUntouched, false,
       kindError(texts::kKindPipe)},
      {"a socket", Receive::kGet, MakeSocket, 4, FileAfter::kUntouched, false,
       kindError(texts::kKindSocket)},
      {"a device node", Receive::kGet, MakeDevice, 4, FileAfter::kUntouched, false,
       kindError(texts::kKindDevice), true},
      {"a device node", Receive::kReadDisk, MakeDevice, 4, FileAfter::kUntouched, false,
       kindError(texts::kKindDevice), true},
      {"a device node", Receive::kRawReceive, MakeDevice, 4, FileAfter::kUntouched, false,
       kindError(texts::kKindDevice), true},
      {"a symbolic link to a file", Receive::kGet,
       [](const std::string& f) {
         MakeRegular(f + "-real", 0600);
         fs::create_symlink(f + "-real", f);
       },
       0, FileAfter::kNewKeepsStamp, false, nullptr, false, false,
       [](const std::string& f, const ProcessResult&) {
         // The loop looks for a leftover at FILE.part only. For a link, the bytes may have come in
         // beside the real file, so that name is checked here.
         EXPECT_FALSE(fs::exists(f + "-real.part"));
       }},
      {"a symbolic link to a FIFO", Receive::kGet, linkToFifo, 4, FileAfter::kUntouched, false,
       kindError(texts::kKindPipe), false, false,
       [](const std::string& f, const ProcessResult&) {
         EXPECT_FALSE(fs::exists(f + "-fifo.part"));
       }},
      {"a symbolic link to a FIFO", Receive::kRom, linkToFifo, 4, FileAfter::kUntouched, false,
       kindError(texts::kKindPipe)},
      // Whatever is at FILE.part may hold the only copy of something: it is
      // left as it was, and the bytes come in through a free name beside it.
      {"FILE.part left by an earlier run", Receive::kGet,
       [](const std::string& f) {
         MakeRegular(f);
         WriteFile(f + ".part", Pattern(100));
       },
       0, FileAfter::kNewKeepsStamp, true, nullptr, false, false, namesTheFreePart},
      {"FILE.part a symbolic link", Receive::kGet,
       [](const std::string& f) {
         MakeRegular(f);
         MakeRegular(f + "-victim");
         fs::create_symlink(f + "-victim", f + ".part");
       },
       0, FileAfter::kNewKeepsStamp, true, nullptr, false, false,
       [&](const std::string& f, const ProcessResult& run) {
         // The link at FILE.part must survive, and so must what it leads to: a receive that opened
         // FILE.part for writing would have emptied this file through the link.
         EXPECT_EQ(ReadFile(f + "-victim"), (std::vector<uint8_t>{'o', 'l', 'd'}));
         namesTheFreePart(f, run);
       }},
      {"FILE.part a FIFO", Receive::kGet,
       [](const std::string& f) {
         MakeRegular(f);
         MakeFifo(f + ".part");
       },
       0, FileAfter::kNewKeepsStamp, true, nullptr, false, false, namesTheFreePart},
      {"FILE.part a folder", Receive::kRom,
       [](const std::string& f) { fs::create_directory(f + ".part"); }, 0, FileAfter::kNew, true,
       nullptr, false, false, namesTheFreePart},
      {"FILE.part with another name (a hard link)", Receive::kGet,
       [](const std::string& f) {
         MakeRegular(f + ".part");
         // FILE.part now has two names, so emptying it would also empty the "-keep" file. FILE
         // itself is not made, hence kNew.
         fs::create_hard_link(f + ".part", f + "-keep");
       },
       0, FileAfter::kNew, true, nullptr, false, false, namesTheFreePart},
      {"FILE.part of another user", Receive::kGet,
       [](const std::string& f) {
         MakeRegular(f);
         MakeRegular(f + ".part");
         // Comes after MakeRegular has written the file and set its mode. Giving it to another
         // user needs root, which the row asks for.
         ASSERT_EQ(::chown((f + ".part").c_str(), kOtherUser, kOtherGroup), 0);
       },
       0, FileAfter::kNewKeepsStamp, true, nullptr, true, false, namesTheFreePart},
      {"FILE.part and FILE.2.part taken, the receive failing", Receive::kGetMissing,
       [](const std::string& f) {
         MakeRegular(f);
         WriteFile(f + ".part", Pattern(100));
         WriteFile(f + ".2.part", Pattern(50));
       },
       1, FileAfter::kUntouched, true, nullptr, false, false,
       [](const std::string& f, const ProcessResult& run) {
         EXPECT_EQ(ReadFile(f + ".2.part"), Pattern(50));
         // With .part and .2.part taken, .3.part is the next name in the series. No byte came from
         // the missing file, so none may be left behind.
         EXPECT_FALSE(fs::exists(f + ".3.part"));
         EXPECT_NE(run.out.find(f + ".part was there already and is left alone"), std::string::npos)
             << run.out;
       }},
      {"a read-only folder", Receive::kGet,
       [](const std::string& f) { ASSERT_EQ(::chmod(Folder(f).c_str(), 0555), 0); }, 4,
       FileAfter::kAbsent, false,
       [](const std::string& f) { return f + ".part: " + std::strerror(EACCES); }, false, true},
      {"a file with two names (hard links)", Receive::kGet,
       [](const std::string& f) {
         // Mode 0604 gives others more than the group, which a plain creation with a umask would
         // hardly yield, so finding it afterwards shows that it was carried over.
         MakeRegular(f, 0604);
         fs::create_hard_link(f, f + "-other");
       },
       0, FileAfter::kNewKeepsStamp, false, nullptr, false, false,
       [](const std::string& f, const ProcessResult& run) {
         // Equal bytes under both names show that the receive did not part them: had FILE been
         // replaced by a new file, the other name would still read "old".
         EXPECT_EQ(ReadFile(f + "-other"), ReadFile(f));
         EXPECT_NE(run.out.find(f + " has 2 names (hard links)"), std::string::npos) << run.out;
       }},
      {"a file with two names, verified", Receive::kGetVerified,
       [](const std::string& f) {
         MakeRegular(f);
         fs::create_hard_link(f, f + "-other");
       },
       0, FileAfter::kNewKeepsStamp, false, nullptr, false, false,
       [](const std::string& f, const ProcessResult& run) {
         EXPECT_EQ(ReadFile(f + "-other"), ReadFile(f));
         EXPECT_NE(run.out.find("VERIFY OK"), std::string::npos) << run.out;
       }},
      {"a file of another user (mode 0604)", Receive::kGet,
       [](const std::string& f) {
         MakeRegular(f, 0604);
         ASSERT_EQ(::chown(f.c_str(), kOtherUser, kOtherGroup), 0);
       },
       0, FileAfter::kNewKeepsStamp, false, nullptr, true},
      {"a file of another user", Receive::kRom,
       [](const std::string& f) {
         MakeRegular(f, 0640);
         ASSERT_EQ(::chown(f.c_str(), kOtherUser, kOtherGroup), 0);
       },
       0, FileAfter::kNewKeepsStamp, false, nullptr, true},
  };
  for (const Destination& row : rows) {
    const std::vector<std::string> args = ReceiveArgs(row.command, "FILE");
    SCOPED_TRACE(std::string(row.name) + ", mivo " + args[0]);
    // Printed and passed over instead of GTEST_SKIP, which would end the whole table at this row.
    if (row.needsRoot && !IsRoot()) {
      std::cout << "skipped without root: " << row.name << "\n";
      continue;
    }
    bool asOther = false;
    // Root could write into the read-only folder and the row would prove nothing, so it runs as
    // the other user. Without root the test's own user is already bound by the permissions and
    // mivo runs directly.
    if (row.asOtherUser && IsRoot()) {
      if (!OpenToOtherUser()) {
        std::cout << "skipped without " << kSetpriv << ": " << row.name << "\n";
        continue;
      }
      asOther = true;
    }
    const std::string folder = RowFolder();
    const std::string file = folder + "/FILE";
    ASSERT_NO_FATAL_FAILURE(row.make(file));
    // Taken after `make` and before the run, so that they hold the row's own setup. A name that is
    // not there gives a snapshot with `exists` false.
    const Snapshot before = Take(file);
    const Snapshot partBefore = Take(file + ".part");

    // The folder's mode is put back right after the run, before any check can leave the loop, so
    // that a read-only folder does not hinder the clean-up.
    const ProcessResult run = Mivo(ReceiveArgs(row.command, file), asOther);
    ::chmod(folder.c_str(), 0755);
    // A killed run has no exit code or output worth checking, so the row ends here and the table
    // goes on.
    if (run.timedOut) {
      ADD_FAILURE() << "mivo was still running after " << kBoundMs << " ms";
      continue;
    }
    EXPECT_EQ(run.exitCode, row.exitCode) << run.out << run.err;
    if (row.error) {
      EXPECT_NE(run.err.find(row.error(file)), std::string::npos) << run.err;
    }
    if (row.exitCode == 4) {
      // Refused before the transfer: the title row alone.
      EXPECT_EQ(run.out, std::string(TitleOf(row.command)) + "\n");
    }

    // What the simulator sends for this command: its generated ROM, the whole floppy or DH0:x.
    // Used only where FILE should hold the received bytes.
    const std::vector<uint8_t>& expected = row.command == Receive::kRom        ? rom
                                           : row.command == Receive::kReadDisk ? floppy
                                                                               : amigaBytes;
    const Snapshot after = Take(file);
    switch (row.file) {
      case FileAfter::kUntouched:
        ExpectUntouched(file, before);
        break;
      case FileAfter::kAbsent:
        EXPECT_FALSE(after.exists);
        break;
      case FileAfter::kNew:
      case FileAfter::kNewKeepsStamp:
        // Guards the checks below: without a file at the end of the name, the followed stat is all
        // zeros.
        ASSERT_TRUE(after.leadsSomewhere);
        EXPECT_TRUE(S_ISREG(after.followed.st_mode));
        EXPECT_EQ(after.bytes, expected);
        // Both are empty for a plain file. For a link, this fails if the receive put a regular
        // file in place of the link.
        EXPECT_EQ(after.linkTarget, before.linkTarget);
        if (row.file == FileAfter::kNewKeepsStamp) {
          EXPECT_EQ(after.followed.st_mode, before.followed.st_mode);
          EXPECT_EQ(after.followed.st_uid, before.followed.st_uid);
          EXPECT_EQ(after.followed.st_gid, before.followed.st_gid);
          EXPECT_EQ(after.followed.st_nlink, before.followed.st_nlink);
          // Only for a file with more than one name. With a single name FILE may be a new inode,
          // since the .part file can take its place, but doing that here would cut the other names
          // off.
          if (before.followed.st_nlink > 1) {
            EXPECT_EQ(after.followed.st_ino, before.followed.st_ino);  // written in place
          }
        }
        break;
    }
    // Either FILE.part was there first and is just as it was, or the run leaves none, whether it
    // succeeded or was refused.
    if (row.partUntouched) {
      ExpectUntouched(file + ".part", partBefore);
    } else {
      EXPECT_FALSE(Take(file + ".part").exists);
    }
    if (row.also) row.also(file, run);
  }
}

// A small tmpfs of its own, unmounted at the end.
class SmallDisk {
 public:
  // A failed mount is not an error here: the reason is kept at once, before another call can
  // overwrite errno, and the test skips with it.
  SmallDisk(const std::string& folder, const char* size) : folder_(folder) {
    fs::create_directories(folder);
    const std::string options = std::string("size=") + size;
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) why_ = std::strerror(errno);
  }
  ~SmallDisk() {
    // A lazy unmount: the folder is free at once even if some process still has a file open on the
    // disk.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  // A copy would unmount the same folder a second time.
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string why_;
};

// A file with two names on a nearly full disk: a receive into it either
// writes it in place with room reserved for all the bytes first, or, with no
// room for them beside the old ones, gives that name a file of its own and
// says so; with no room even for the bytes on their way it fails, and both
// names keep the old text. Never half a file.
TEST_F(LocalFiles, AFileWithHardLinksOnAFullDiskIsNeverHalfWritten) {
  if (!IsRoot()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  // The size that the three disks are measured against: the incoming file needs this much room
  // once for FILE.part and once more to be written in place.
  const auto six = Pattern(600000, 13);
  WriteFile(dh0 + "/six.bin", six);
  const std::vector<uint8_t> old = {'m', 'y', ' ', 'n', 'o', 't', 'e', 's'};
  // With 600000 bytes to receive, "2m" (2097152) holds them twice. "1m" (1048576) with a filler of
  // 250000 holds them once, leaving under 200000, too little for a second copy. With a filler of
  // 700000 the sum is 1300000 and not even one copy fits.
  const struct {
    const char* name;
    const char* size;  // of the disk
    size_t filler;     // bytes already on it beside the notes
    int exitCode;
    bool linkBroken;
  } cases[] = {
      {"room for the bytes twice", "2m", 0, 0, false},
      {"room for the bytes once", "1m", 250000, 0, true},
      {"no room for the bytes", "1m", 700000, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = RowFolder() + "/disk";
    // Lives for one pass of the loop, so each case is unmounted before the next one mounts its
    // own.
    SmallDisk disk(folder, c.size);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.why();
    const std::string notes = folder + "/notes";
    WriteFile(notes, old);
    fs::create_hard_link(notes, folder + "/notes-link");
    // Written before the run, so that the room is already gone when mivo looks for it.
    if (c.filler > 0) WriteFile(folder + "/filler", Pattern(c.filler, 2));
    struct stat before {};
    ASSERT_EQ(::stat(notes.c_str(), &before), 0);

    const ProcessResult run = Mivo({"get", "DH0:six.bin", notes});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    struct stat after {};
    ASSERT_EQ(::stat(notes.c_str(), &after), 0);
    // The receive ran out of room while the bytes were still on their way: both names must be the
    // same old file, and the output says where the partial bytes are.
    if (c.exitCode != 0) {
      EXPECT_EQ(ReadFile(notes), old);
      EXPECT_EQ(ReadFile(folder + "/notes-link"), old);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_nlink, 2u);
      EXPECT_NE(run.out.find("The bytes received so far are in " + notes + ".part"),
                std::string::npos)
          << run.out;
    } else if (c.linkBroken) {
      // The name given to mivo gets the new bytes in a file of its own, with the old mode and a
      // link count of 1, while the other name keeps the notes.
      EXPECT_EQ(ReadFile(notes), six);
      EXPECT_EQ(ReadFile(folder + "/notes-link"), old);
      EXPECT_EQ(after.st_nlink, 1u);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_NE(run.out.find(notes + " had 2 names (hard links), and the disk had no room"),
                std::string::npos)
          << run.out;
    } else {
      EXPECT_EQ(ReadFile(notes), six);
      EXPECT_EQ(ReadFile(folder + "/notes-link"), six);
      // The same inode shows that the bytes were written in place, which is why the other name
      // reads them too.
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_NE(run.out.find(notes + " has 2 names (hard links)"), std::string::npos) << run.out;
    }
    // A .part file may remain only after a failure, where it holds what was received.
    EXPECT_FALSE(c.exitCode == 0 && fs::exists(notes + ".part"));
  }
}

TEST_F(LocalFiles, AnEmptyNameIsAUsageError) {
  // "FILE" stands for a real file, put in below, so that the empty name is the one thing wrong
  // with each command.
  const std::vector<std::vector<std::string>> commands = {
      {"get", "DH0:x", ""},
      {"get", "", "FILE"},
      {"rom", ""},
      {"read-disk", ""},
      {"write-disk", "--yes", ""},
      {"put", "", "RAM:"},
      {"put", "FILE", ""},
      {"raw-send", ""},
      {"raw-receive", ""},
      {"info", ""},
      {"align", "", "FILE"},
      {"align", "FILE", ""},
  };
  WriteFile(dir.File("FILE"), Pattern(10));
  // A copy, because the marker is replaced in it.
  for (auto command : commands) {
    for (auto& arg : command) {
      if (arg == "FILE") arg = dir.File("FILE");
    }
    SCOPED_TRACE(command[0]);
    const ProcessResult run = Mivo(command);
    EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
    EXPECT_NE(run.err.find("the name is empty"), std::string::npos) << run.err;
    // Not even the title row: the command is turned down before it begins, unlike the exit 4
    // refusals, which print their title first.
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(ReadFile(amigaFile), amigaBytes);
}

// A plain enum because its values index kSendNames, bytesFor and each row's exitCode. A new
// command goes before kSends, which is the count, and needs an entry at the same place in all
// three.
enum Send { kPut, kRawSend, kWriteDisk, kInfo, kAlign, kSends };
const char* const kSendNames[kSends] = {"put", "raw-send", "write-disk", "info", "align"};

struct Source {
  const char* name;
  // Puts the row's thing at FILE, a regular file with `bytes` where it has one;
  // gives the name to hand to mivo.
  std::function<std::string(const std::string& file, const std::vector<uint8_t>& bytes)> make;
  // One code for each command, in the order of the enum. They can differ within a row: a missing
  // file gives 4 everywhere but at align, which gives 1.
  int exitCode[kSends];
  // Null for the rows that succeed and for the missing file, where there is nothing whose kind
  // could be named.
  const char* kind;           // what the error calls it, or null
  bool throughShell = false;  // FILE is the shell's <(cat ...) of the bytes
};

TEST_F(LocalFiles, ASendReadsOnlyARegularFile) {
  // Each command gets input it can accept, so that the first row can expect 0 from all of them: a
  // generated ROM image for info, a hunk file for align, and for write-disk as many bytes as the
  // floppy holds.
  const std::vector<uint8_t> bytesFor[kSends] = {Pattern(2000, 21), Pattern(100, 22),
                                                 Pattern(901120, 23), sim::GeneratedRomImage(),
                                                 testing::OneCodeHunk(250)};
  auto regular = [](const std::string& f, const std::vector<uint8_t>& bytes) {
    WriteFile(f, bytes);
    return f;
  };
  const std::vector<Source> rows = {
      {"a regular file", regular, {0, 0, 0, 0, 0}, nullptr},
      {"a symbolic link to a file",
       [&](const std::string& f, const std::vector<uint8_t>& bytes) {
         regular(f + "-real", bytes);
         fs::create_symlink(f + "-real", f);
         return f;
       },
       {0, 0, 0, 0, 0},
       nullptr},
      {"a missing file",
       [](const std::string& f, const std::vector<uint8_t>&) { return f; },
       {4, 4, 4, 4, 1},
       nullptr},
      {"a folder",
       [](const std::string& f, const std::vector<uint8_t>&) {
         fs::create_directory(f);
         return f;
       },
       {4, 4, 4, 4, 4},
       texts::kKindFolder},
      {"a FIFO without a writer",
       [](const std::string& f, const std::vector<uint8_t>&) {
         // Opening a FIFO for reading waits for a writer unless it is opened non-blocking. None
         // ever comes here, so a command that waited would run into kBoundMs.
         MakeFifo(f);
         return f;
       },
       {4, 4, 4, 4, 4},
       texts::kKindPipe},
      {"a pipe of the shell, <(cat FILE)", regular, {4, 4, 4, 4, 4}, texts::kKindPipe, true},
      {"a socket",
       [](const std::string& f, const std::vector<uint8_t>&) {
         MakeSocket(f);
         return f;
       },
       {4, 4, 4, 4, 4},
       texts::kKindSocket},
      {"a device",
       [](const std::string&, const std::vector<uint8_t>&) { return "/dev/null"; },
       {4, 4, 4, 4, 4},
       texts::kKindDevice},
      {"a symbolic link to a FIFO",
       [](const std::string& f, const std::vector<uint8_t>&) {
         MakeFifo(f + "-fifo");
         fs::create_symlink(f + "-fifo", f);
         return f;
       },
       {4, 4, 4, 4, 4},
       texts::kKindPipe},
  };
  for (const Source& row : rows) {
    for (int send = 0; send < kSends; ++send) {
      SCOPED_TRACE(std::string(row.name) + ", mivo " + kSendNames[send]);
      const std::string folder = RowFolder();
      const std::vector<uint8_t>& bytes = bytesFor[send];
      // Not always the path passed in: the device row ignores it and gives back /dev/null.
      const std::string name = row.make(folder + "/FILE", bytes);
      const std::string dest = folder + "/aligned";
      // A put or write-disk that succeeded in an earlier pass changed these, so both are put back
      // before each run and can be compared afterwards.
      WriteFile(amigaFile, amigaBytes);
      WriteFile(adf, floppy);
      testing::PtyPair line;  // raw-send's Amiga: every byte that goes out is seen

      std::vector<std::string> command;
      switch (send) {
        case kPut:
          // Sent to DH0:x, the file that amigaFile names on this side, so the effect of the put
          // can be read back directly.
          command = {MIVO_BINARY, "--port", device, "put", name, "DH0:x"};
          break;
        case kRawSend:
          command = {MIVO_BINARY, "--port", line.slavePath(), "raw-send", name};
          break;
        case kWriteDisk:
          command = {MIVO_BINARY, "--port", device, "write-disk", "--yes", name};
          break;
        case kInfo:
          // info and align work on local files and are given no port.
          command = {MIVO_BINARY, "info", name};
          break;
        case kAlign:
          command = {MIVO_BINARY, "align", name, dest};
          break;
      }
      if (row.throughShell) {
        // The name the program sees is the shell's /dev/fd/N of a pipe.
        std::string script = "exec";
        for (const auto& arg : command) {
          // Only the source argument becomes a process substitution; the others are quoted as they
          // are. For info this gives: exec 'mivo' 'info' <(cat '/row/FILE'), with the full paths
          // in place of these short ones.
          script += " " + (arg == name ? "<(cat '" + name + "')" : "'" + arg + "'");
        }
        // bash by name, because a plain sh need not know <(...). The "exec" in the script puts
        // mivo in the shell's place, so the exit code and the time limit apply to mivo itself.
        command = {"/bin/bash", "-c", script};
      }
      const ProcessResult run = RunProcess(command, kBoundMs);
      if (run.timedOut) {
        ADD_FAILURE() << "mivo was still running after " << kBoundMs << " ms";
        continue;
      }
      const int code = row.exitCode[send];
      EXPECT_EQ(run.exitCode, code) << run.out << run.err;
      if (row.kind) {
        // The shell picks the number in /dev/fd/N, so for that row the path is left out and the
        // text is looked for from the colon on.
        const std::string shown = row.throughShell ? std::string(": ") : name + ": ";
        EXPECT_NE(run.err.find(shown + row.kind + texts::kNotARegularFile), std::string::npos)
            << run.err;
      }
      const bool sent = code == 0;
      // Checked after every command and not just after put: DH0:x may change only through a put
      // that succeeded, and the floppy below only through such a write-disk.
      EXPECT_EQ(ReadFile(amigaFile), send == kPut && sent ? bytes : amigaBytes);
      EXPECT_EQ(ReadFile(adf), send == kWriteDisk && sent ? bytes : floppy);
      if (send == kRawSend) {
        const size_t expected = sent ? bytes.size() : 0;
        // When the source was refused, zero bytes are asked for and the check after this one shows
        // that nothing went out on the line.
        EXPECT_EQ(line.Receive(expected, 1000), sent ? bytes : std::vector<uint8_t>{});
        EXPECT_TRUE(line.Receive(1, 200).empty());  // and not a byte more
      }
      if (send == kAlign) {
        // The output of align exists only after success, so a refused source leaves no empty or
        // partial file at that name.
        EXPECT_EQ(fs::exists(dest), sent);
      }
    }
  }
}

}  // namespace
}  // namespace mivo
