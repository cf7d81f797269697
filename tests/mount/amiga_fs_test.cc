// The mount's file system logic on an Amiga in memory: the layout, the names
// it shows and refuses, the listings cached as a tree and their lifetime,
// sizes and times, reads that stream and stop, answers that need no Amiga
// while the link is busy, writes that go once and temporary files that never
// go, failures said where they are seen, and the error numbers of what the
// link cannot do.
#include "mount/amiga_fs.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <set>
#include <thread>

#include "link/transfer_jobs.h"
#include "names/amiga_names.h"
#include "tests/mount/fake_amiga.h"
#include "tests/support/process.h"

namespace mivo::mount {
namespace {

using Bytes = std::vector<uint8_t>;
using Names = std::vector<std::string>;
using ::mivo::testing::Pattern;

class AmigaFsTest : public ::testing::Test {
 public:
  // Files belong to this user and group, so a chown to these ids changes nothing and is accepted,
  // while another owner is refused.
  static constexpr uid_t kOwner = 1000;

  AmigaFsTest() {
    amiga.folders["DH0:"] = {{"Work", true}, {"ReadMe", false}, {"My File", false}};
    amiga.folders["DH0:Work"] = {{"src", true}, {"notes.txt", false}};
    amiga.folders["DH0:Work/src"] = {{"main.c", false}};
    amiga.folders["RAM:"] = {};
    amiga.files["DH0:ReadMe"] = {'h', 'e', 'l', 'l', 'o'};
    amiga.files["DH0:Work/notes.txt"] = Pattern(3000);
    amiga.files["DH0:Work/src/main.c"] = Pattern(10);
    amiga.files["DH0:My File"] = {'m'};
    amiga.files["ROM"] = Pattern(kRomBytes);
    Make();
  }
  // The rule of --sizes listed: a file shows 0 bytes until it has been read.
  static FsOptions ListedSizesOnly() {
    FsOptions options;
    options.sizesOnStat = false;
    return options;
  }
  void Make(FsOptions options = {}) {
    fs.reset();
    options.uid = kOwner;
    options.gid = kOwner;
    options.log = [this](const std::string& line) { logged.push_back(line); };
    fs = std::make_unique<AmigaFs>(amiga, clock, dir.path(), options);
    fs->SetInterruptCheck([this] { return interrupted.load(); });
  }
  Names List(const std::string& path) {
    std::vector<ListedName> listed;
    EXPECT_EQ(fs->ReadDir(path, &listed), 0) << path;
    Names names;
    for (const auto& l : listed) names.push_back(l.name);
    return names;
  }
  Attr AttrOf(const std::string& path) {
    Attr attr;
    EXPECT_EQ(fs->GetAttr(path, &attr), 0) << path;
    return attr;
  }
  uint64_t OpenFor(const std::string& path, int flags, bool* streamed = nullptr) {
    Opened opened;
    EXPECT_EQ(fs->Open(path, flags, &opened), 0) << path;
    if (streamed) *streamed = opened.streamed;
    return opened.handle;
  }
  Bytes ReadAll(const std::string& path) {
    const uint64_t h = OpenFor(path, O_RDONLY);
    Bytes bytes;
    char chunk[700];
    for (int got; (got = fs->Read(h, chunk, sizeof chunk, static_cast<off_t>(bytes.size()))) > 0;) {
      bytes.insert(bytes.end(), chunk, chunk + got);
    }
    EXPECT_EQ(fs->Release(h), 0);
    return bytes;
  }
  uint64_t CreateWith(const std::string& path, const Bytes& bytes) {
    Opened opened;
    EXPECT_EQ(fs->Create(path, &opened), 0) << path;
    if (!bytes.empty()) Write(opened.handle, bytes);
    return opened.handle;
  }
  void Write(uint64_t h, const Bytes& bytes, off_t at = 0) {
    EXPECT_EQ(fs->Write(h, reinterpret_cast<const char*>(bytes.data()), bytes.size(), at),
              static_cast<int>(bytes.size()));
  }
  void Close(uint64_t h) {
    EXPECT_EQ(fs->Flush(h), 0);
    EXPECT_EQ(fs->Release(h), 0);
  }
  // Lets the delay of a new file pass, and waits until the link has done what
  // was due.
  void LetTheDelayPass() {
    clock.Advance(kSendDelayMs);
    ASSERT_TRUE(fs->Settle(10000));
  }

  ::mivo::testing::TempDir dir;
  testing::TestClock clock{1000};
  testing::FakeAmiga amiga;
  // Set by the test thread while a call waiting on another thread polls it, hence atomic.
  std::atomic<bool> interrupted{false};
  std::vector<std::string> logged;  // written on the link thread, read once settled
  // Declared last so that it is destroyed first. Its destructor may still log unsent files and
  // remove its copies, which needs the log, the clock, the Amiga and the folder to be alive.
  std::unique_ptr<AmigaFs> fs;
};

TEST_F(AmigaFsTest, TheTopHoldsTheTwoImagesAndOneFolderPerVolume) {
  EXPECT_EQ(List("/"), (Names{"kickstart.rom", "DF0.adf", "DH0", "RAM"}));
  Attr attr = AttrOf("/kickstart.rom");
  EXPECT_EQ(attr.size, 524288u);
  EXPECT_FALSE(attr.writable);
  EXPECT_EQ(AttrOf("/DF0.adf").size, 901120u);
  EXPECT_TRUE(AttrOf("/DH0").directory);
  EXPECT_EQ(List("/DH0"), (Names{"Work", "ReadMe", "My File"}));
  EXPECT_EQ(List("/DH0/Work"), (Names{"src", "notes.txt"}));
  // A name that is missing gives ENOENT, while a path that goes on below a plain file gives
  // ENOTDIR.
  EXPECT_EQ(fs->GetAttr("/DH1", &attr), -ENOENT);
  EXPECT_EQ(fs->GetAttr("/DH0/ReadMe/x", &attr), -ENOTDIR);
}

TEST_F(AmigaFsTest, AHostileListingShowsAndReachesNothingOutsideItsFolder) {
  Make(ListedSizesOnly());
  amiga.volumes = {{"DH0", {}},           {"..", {}}, {"a/b", {}}, {"", {}},
                   {"KICKSTART.ROM", {}}, {"dh0", {}}};
  amiga.folders["DH0:"] = {{"..", true},      {".", true},      {"a/b", true},   {"", false},
                           {"x:y", false},    {"c\x01", false}, {"\x85", false}, {"Caf\xE9", false},
                           {"README", false}, {"readme", false}};
  EXPECT_EQ(List("/"), (Names{"kickstart.rom", "DF0.adf", "DH0"}));
  EXPECT_EQ(List("/DH0"), (Names{"Caf\xC3\xA9", "README"}));
  Attr attr;
  for (const char* path : {"/DH0/x:y", "/DH0/c\x01", "/DH0/a", "/DH0/.."}) {
    EXPECT_EQ(fs->GetAttr(path, &attr), -ENOENT) << path;
  }
  EXPECT_EQ(fs->GetAttr("/DH0/caf\xC3\x89", &attr), 0);  // É matches é on the Amiga
  ASSERT_TRUE(fs->Settle(5000));
  EXPECT_TRUE(amiga.received.empty());
}

TEST_F(AmigaFsTest, NamesMatchRegardlessOfCaseAndTheAmigaGetsItsOwnSpelling) {
  EXPECT_EQ(ReadAll("/dh0/WORK/Notes.TXT"), amiga.files["DH0:Work/notes.txt"]);
  // The path was typed in another case, but the request carries the spelling from the Amiga's
  // listing.
  EXPECT_EQ(amiga.received, (Names{"DH0:Work/notes.txt"}));
  EXPECT_EQ(ReadAll("/DH0/My File"), (Bytes{'m'}));
}

TEST_F(AmigaFsTest, WithListedSizesASizeIsTheLastOneAnnouncedAndGoesWithItsListing) {
  Make(ListedSizesOnly());
  Attr attr = AttrOf("/DH0/Work/notes.txt");
  EXPECT_FALSE(attr.sizeKnown);
  EXPECT_EQ(attr.size, 0u);
  const int64_t listedAt = attr.timeMs;
  EXPECT_EQ(ReadAll("/DH0/Work/notes.txt").size(), 3000u);
  attr = AttrOf("/DH0/Work/notes.txt");
  EXPECT_TRUE(attr.sizeKnown);
  EXPECT_EQ(attr.size, 3000u);
  EXPECT_EQ(attr.timeMs, listedAt);  // the same listing, the same time
  // Changed on the Amiga: the size learned before goes with the listing, and
  // a listing made afresh shows a new time, so that rsync and make look again.
  amiga.files["DH0:Work/notes.txt"] = Pattern(3001);
  clock.Advance(kCacheLifetimeMs);
  attr = AttrOf("/DH0/Work/notes.txt");
  EXPECT_FALSE(attr.sizeKnown);
  EXPECT_GT(attr.timeMs, listedAt);
  EXPECT_EQ(ReadAll("/DH0/Work/notes.txt").size(), 3001u);
  EXPECT_EQ(AttrOf("/DH0/Work/notes.txt").size, 3001u);
}

// The default rule: a stat asks the Amiga for a size it does not know, so
// that tar's header and cp's end are right; the fetch it starts serves the
// open that follows, and gives way to the line's next request when nobody
// reads it.
TEST_F(AmigaFsTest, AStatLearnsTheSizeAndAFetchNobodyReadsGivesWayToTheNextRequest) {
  List("/DH0/Work/src");
  Attr attr = AttrOf("/DH0/Work/notes.txt");
  EXPECT_TRUE(attr.sizeKnown);
  EXPECT_EQ(attr.size, 3000u);
  // Stat, then open and read, as tar and cp do: one fetch.
  EXPECT_EQ(AttrOf("/DH0/ReadMe").size, 5u);
  EXPECT_EQ(ReadAll("/DH0/ReadMe"), (Bytes{'h', 'e', 'l', 'l', 'o'}));
  ASSERT_TRUE(fs->Settle(5000));
  EXPECT_EQ(amiga.received, (Names{"DH0:Work/notes.txt", "DH0:ReadMe"}));
  // A fetch that only a stat wanted ends when the next request comes.
  amiga.received.clear();
  amiga.files["DH0:Work/big"] = Pattern(9000);
  amiga.folders["DH0:Work"].push_back({"big", false});
  clock.Advance(kCacheLifetimeMs);
  List("/DH0/Work");
  const int cancelled = amiga.cancelledFetches();
  amiga.ShutGate();
  EXPECT_EQ(AttrOf("/DH0/Work/big").size, 9000u);
  ASSERT_TRUE(amiga.WaitsAtGate());
  EXPECT_EQ(AttrOf("/DH0/Work/src/main.c").size, 10u);
  EXPECT_EQ(amiga.cancelledFetches(), cancelled + 1);
  amiga.OpenGate();
  ASSERT_TRUE(fs->Settle(5000));
  EXPECT_EQ(AttrOf("/DH0/Work/big").size, 9000u);  // learned once
  EXPECT_EQ(ReadAll("/DH0/Work/big"), Pattern(9000));
  EXPECT_EQ(amiga.received, (Names{"DH0:Work/big", "DH0:Work/src/main.c", "DH0:Work/big"}));
  // A file the Amiga will not send shows as listed, and its open says why.
  amiga.folders["DH0:Work"].push_back({"locked", false});
  clock.Advance(kCacheLifetimeMs);
  attr = AttrOf("/DH0/Work/locked");
  EXPECT_FALSE(attr.sizeKnown);
  Opened opened;
  ASSERT_EQ(fs->Open("/DH0/Work/locked", O_RDONLY, &opened), 0);
  char byte;
  EXPECT_EQ(fs->Read(opened.handle, &byte, 1, 0), -EIO);
  EXPECT_EQ(fs->Release(opened.handle), 0);
}

// Work ahead of a walk. A tree of folders below DH0:, in the order the
// Amiga lists them, and files whose sizes a walk's stats want.
class WalkAheadTest : public AmigaFsTest {
 public:
  void SetUp() override {
    amiga.folders["DH0:"] = {
        {"Work", true}, {"ReadMe", false}, {"Alpha", true}, {"My File", false}, {"Beta", true}};
    amiga.folders["DH0:Alpha"] = {{"Inner", true}, {"a.txt", false}};
    amiga.folders["DH0:Alpha/Inner"] = {};
    amiga.folders["DH0:Beta"] = {};
    amiga.files["DH0:Alpha/a.txt"] = Pattern(700);
  }
  void MakeWalking(bool sizesOnStat) {
    FsOptions options = sizesOnStat ? FsOptions{} : ListedSizesOnly();
    options.walkAhead = true;
    Make(options);
  }
  // The folders below `path` as a walk takes them: each read, then each of
  // its folders in turn.
  void Walk(const std::string& path, bool settleEachStep) {
    std::vector<ListedName> names;
    ASSERT_EQ(fs->ReadDir(path, &names), 0) << path;
    if (settleEachStep) {
      ASSERT_TRUE(fs->Settle(5000));
    }
    for (const ListedName& name : names) {
      if (name.attr.directory) Walk(path + "/" + name.name, settleEachStep);
    }
  }
};

// A walk of a tree sends each folder's listing once, and the link lists the
// subfolders of the folder read last ahead of the walk, in the order the
// folder gave them, so that the walk finds them here.
TEST_F(WalkAheadTest, AWalkSendsEachFolderListingOnceAndInTheOrderOfTheWalk) {
  for (const bool settle : {true, false}) {
    SCOPED_TRACE(settle ? "the link idle between steps" : "a walk that does not wait");
    amiga.listed.clear();
    MakeWalking(false);
    Walk("/DH0", settle);
    ASSERT_TRUE(fs->Settle(5000));
    Names sorted = amiga.listed;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (Names{"DH0:", "DH0:Alpha", "DH0:Alpha/Inner", "DH0:Beta", "DH0:Work",
                             "DH0:Work/src"}));
    if (settle) {
      // The folders of DH0: in its order, then each one's below as the walk
      // got to it.
      EXPECT_EQ(amiga.listed, (Names{"DH0:", "DH0:Work", "DH0:Alpha", "DH0:Beta", "DH0:Work/src",
                                     "DH0:Alpha/Inner"}));
    }
    EXPECT_TRUE(amiga.received.empty()) << "sizes fetched under --sizes listed";
  }
}

// Nothing is listed unasked above a folder a program read: not the volumes
// (a drive without a disk, a floppy's seeks), and nothing once the folders
// were forgotten.
TEST_F(WalkAheadTest, OnlyTheFoldersOfAFolderReadAreListedAhead) {
  MakeWalking(false);
  List("/");
  ASSERT_TRUE(fs->Settle(5000));
  EXPECT_EQ(amiga.directoryCalls, 0);
  List("/DH0/Beta");
  ASSERT_TRUE(fs->Settle(5000));
  EXPECT_EQ(amiga.listed, (Names{"DH0:", "DH0:Beta"}));  // a lookup is no walk
}

// With sizes on stat, the sizes of a folder's files are learned once the link
// has been idle a while, in the folder's order, each fetch ended after the
// size; a walk's stats then find them known.
TEST_F(WalkAheadTest, SizesAreLearnedAheadOnceTheLinkIsIdleAndStatsFindThem) {
  amiga.folders["DH0:"].push_back({"locked", false});  // the Amiga will not give it
  MakeWalking(true);
  List("/DH0");
  ASSERT_TRUE(fs->Settle(5000));
  EXPECT_TRUE(amiga.received.empty()) << "sizes learned while a program was still asking";
  clock.Advance(kSizesAheadAfterMs);
  ASSERT_TRUE(fs->Settle(5000));
  EXPECT_EQ(amiga.received, (Names{"DH0:ReadMe", "DH0:My File", "DH0:locked"}));
  EXPECT_EQ(amiga.cancelledFetches(), 2);  // each ended once its size was told
  EXPECT_EQ(AttrOf("/DH0/ReadMe").size, 5u);
  EXPECT_EQ(AttrOf("/DH0/My File").size, 1u);
  EXPECT_EQ(amiga.received.size(), 3u) << "a stat asked again";
  EXPECT_EQ(ReadAll("/DH0/ReadMe"), (Bytes{'h', 'e', 'l', 'l', 'o'}));
  // The refusal forgot nothing: the folder is not listed again.
  List("/DH0");
  EXPECT_EQ(std::count(amiga.listed.begin(), amiga.listed.end(), "DH0:"), 1);
}

// A program's request goes ahead of the work ahead of a walk: a fetch under
// way for a size ends at its next block, unless its rest costs less than
// ending it, and the next request is served before the next such fetch.
struct AheadCase {
  const char* name;
  uint64_t finishCheaply;
  bool endedAfterItsSize;
};

class AheadGivesWayTest : public WalkAheadTest, public ::testing::WithParamInterface<AheadCase> {};

TEST_P(AheadGivesWayTest, AReadGoesAheadOfTheWorkAheadOfAWalk) {
  const AheadCase c = GetParam();
  amiga.folders["DH0:"].push_back({"Many", true});
  amiga.folders["DH0:Many"] = {};
  for (int i = 0; i < 4; ++i) {
    const std::string name = "f" + std::to_string(i);
    amiga.folders["DH0:Many"].push_back({name, false});
    amiga.files["DH0:Many/" + name] = Pattern(3000, static_cast<uint32_t>(i));
  }
  amiga.finishCheaply = c.finishCheaply;
  MakeWalking(true);
  amiga.ShutGate();
  List("/DH0/Many");
  ASSERT_TRUE(fs->Settle(5000));
  clock.Advance(kSizesAheadAfterMs);
  if (c.endedAfterItsSize) {
    for (int i = 0; i < 500 && amiga.cancelledFetches() == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(amiga.cancelledFetches(), 0);
  } else {
    ASSERT_TRUE(amiga.WaitsAtGate());
  }
  // A read while that fetch runs or has just ended.
  auto opening =
      std::async(std::launch::async, [&] { return OpenFor("/DH0/Alpha/a.txt", O_RDONLY); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  amiga.OpenGate();
  const uint64_t h = opening.get();
  char bytes[700];
  EXPECT_EQ(fs->Read(h, bytes, sizeof bytes, 0), 700);
  EXPECT_EQ(Bytes(bytes, bytes + 700), Pattern(700));
  EXPECT_EQ(fs->Release(h), 0);
  clock.Advance(kSizesAheadAfterMs);  // idle again: the rest is learned
  ASSERT_TRUE(fs->Settle(5000));
  ASSERT_GE(amiga.received.size(), 2u);
  EXPECT_EQ(amiga.received[0], "DH0:Many/f0");
  if (!c.endedAfterItsSize) {
    EXPECT_EQ(amiga.received[1], "DH0:Alpha/a.txt");
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(AttrOf("/DH0/Many/f" + std::to_string(i)).size, 3000u);
  }
  // Learned once each; a fetch finished whole serves its reader from here.
  EXPECT_EQ(std::count(amiga.received.begin(), amiga.received.end(), "DH0:Many/f1"), 1);
  EXPECT_EQ(ReadAll("/DH0/Many/f0"), Pattern(3000, 0));
  const auto f0 = std::count(amiga.received.begin(), amiga.received.end(), "DH0:Many/f0");
  EXPECT_EQ(f0, c.endedAfterItsSize ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Rests, AheadGivesWayTest,
                         ::testing::Values(AheadCase{"ExpensiveRestEndsAfterTheSize", 0, true},
                                           AheadCase{"CheapRestIsFinished", 1u << 20, false}),
                         [](const ::testing::TestParamInfo<AheadCase>& param) {
                           return std::string(param.param.name);
                         });

// What the mount knows of a folder stays while the folder is in use (looked
// at, or a file of it read), so that a copy, a grep or a tar working through
// it sees one listing; it goes once the folder has been idle for the cache time.
TEST_F(AmigaFsTest, AListingStaysWhileItsFolderIsInUseAndGoesOnceIdle) {
  amiga.folders["DH0:Work"].push_back({"long", false});
  amiga.files["DH0:Work/long"] = Pattern(8 * 1024);
  List("/DH0/Work");
  const int volumes = amiga.volumeCalls;
  const int listings = amiga.directoryCalls;
  const int64_t listedAt = AttrOf("/DH0/Work/notes.txt").timeMs;
  for (int i = 0; i < 4; ++i) {
    clock.Advance(kCacheLifetimeMs / 2);
    AttrOf("/DH0/Work/src");
  }
  // A long read of one of its files keeps the folders above it too.
  amiga.ShutGate();
  const uint64_t h = OpenFor("/DH0/Work/long", O_RDONLY);
  char chunk[1024];
  for (int piece = 0; piece < 8; ++piece) {
    clock.Advance(kCacheLifetimeMs / 2);
    amiga.Allow(1);
    EXPECT_EQ(fs->Read(h, chunk, sizeof chunk, piece * 1024), 1024);
  }
  EXPECT_EQ(fs->Release(h), 0);
  amiga.OpenGate();
  ASSERT_TRUE(fs->Settle(5000));
  EXPECT_EQ(AttrOf("/DH0/Work/notes.txt").timeMs, listedAt);
  EXPECT_EQ(amiga.directoryCalls, listings);
  EXPECT_EQ(amiga.volumeCalls, volumes);
  clock.Advance(kCacheLifetimeMs);
  EXPECT_GT(AttrOf("/DH0/Work/notes.txt").timeMs, listedAt);
  EXPECT_GT(amiga.directoryCalls, listings);
}

// Five rounds of looking, listing and reading cost one volume list, one folder list and one fetch.
TEST_F(AmigaFsTest, ListingsAndCopiesServeRepeatedLooksUntilTheirLifetimeEnds) {
  for (int i = 0; i < 5; ++i) {
    AttrOf("/DH0/ReadMe");
    List("/DH0");
    ReadAll("/DH0/ReadMe");
  }
  ASSERT_TRUE(fs->Settle(5000));
  EXPECT_EQ(amiga.volumeCalls, 1);
  EXPECT_EQ(amiga.directoryCalls, 1);
  EXPECT_EQ(amiga.received.size(), 1u);
  // Advancing by exactly the lifetime is enough: a listing is fresh while it is younger than that
  // and stale once it is that old.
  clock.Advance(kCacheLifetimeMs);
  AttrOf("/DH0/ReadMe");
  ReadAll("/DH0/ReadMe");
  ASSERT_TRUE(fs->Settle(5000));
  EXPECT_EQ(amiga.volumeCalls, 2);
  EXPECT_EQ(amiga.directoryCalls, 2);
  EXPECT_EQ(amiga.received.size(), 2u);
}

TEST_F(AmigaFsTest, ALookupDoesNotListAgainTheFoldersAboveAFreshOne) {
  List("/DH0");
  // Puts half a lifetime between the two sets of listings. After the second step the upper ones
  // are two halves and 1 ms old, past the limit, while Work and src are little more than half a
  // lifetime old.
  clock.Advance(kCacheLifetimeMs / 2);
  List("/DH0/Work/src");
  ASSERT_TRUE(fs->Settle(5000));
  const int volumes = amiga.volumeCalls;
  const int directories = amiga.directoryCalls;
  // The top and DH0: are stale now, Work and src still fresh.
  clock.Advance(kCacheLifetimeMs / 2 + 1);
  EXPECT_EQ(AttrOf("/DH0/Work/src/main.c").directory, false);
  EXPECT_EQ(List("/dh0/work/SRC"), (Names{"main.c"}));
  EXPECT_EQ(ReadAll("/DH0/Work/src/main.c"), Pattern(10));
  ASSERT_TRUE(fs->Settle(5000));
  // Walking down from the top would find the volume list stale and ask for it again. The lookup
  // has to start from the deepest listing that is still fresh.
  EXPECT_EQ(amiga.volumeCalls, volumes);
  EXPECT_EQ(amiga.directoryCalls, directories);
}

TEST_F(AmigaFsTest, AListingUnderWayIsSharedByEveryoneWhoNeedsIt) {
  // A waiting call looks now and then whether it was interrupted: that tells
  // which calls are waiting.
  std::mutex mutex;
  std::condition_variable changed;
  std::set<std::thread::id> waiting;
  fs->SetInterruptCheck([&] {
    std::lock_guard lock(mutex);
    waiting.insert(std::this_thread::get_id());
    changed.notify_all();
    return false;
  });
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Holds the listing at the fake until every lookup is waiting. The shared future stays ready
  // once released, so the folder listing that follows passes straight through.
  amiga.whileListing = [&] { released.wait(); };
  std::vector<std::future<int>> looks;
  for (const char* path : {"/DH0/ReadMe", "/DH0/Work", "/DH0"}) {
    looks.push_back(std::async(std::launch::async, [this, path] {
      Attr attr;
      return fs->GetAttr(path, &attr);
    }));
  }
  {
    std::unique_lock lock(mutex);
    // Releasing earlier could let one lookup finish and the others find its cached result, which
    // would not show that they shared a listing under way. Each lookup runs on its own thread, so
    // counting thread ids counts the waiting calls.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return waiting.size() == looks.size(); }));
  }
  release.set_value();
  for (auto& look : looks) EXPECT_EQ(look.get(), 0);
  ASSERT_TRUE(fs->Settle(5000));
  EXPECT_EQ(amiga.volumeCalls, 1);
  EXPECT_EQ(amiga.directoryCalls, 1);
}

TEST_F(AmigaFsTest, AVolumeThatCannotBeListedIsNoMediumAndAFolderGoneIsNoEntry) {
  // The volume is in the list but has no folder behind it, like a drive without a disk: it still
  // shows as a directory, and listing it gives ENOMEDIUM. A folder that is gone from a volume
  // gives ENOENT instead.
  amiga.volumes.push_back({"DF0", uint64_t{880} << 10});
  std::vector<ListedName> names;
  EXPECT_TRUE(AttrOf("/DF0").directory);
  EXPECT_EQ(fs->ReadDir("/DF0", &names), -ENOMEDIUM);
  Attr attr;
  EXPECT_EQ(fs->GetAttr("/DF0/anything", &attr), -ENOMEDIUM);
  amiga.folders.erase("DH0:Work/src");
  EXPECT_EQ(fs->ReadDir("/DH0/Work/src", &names), -ENOENT);
  amiga.failListings = true;
  clock.Advance(kCacheLifetimeMs);
  EXPECT_EQ(fs->GetAttr("/DH0", &attr), -EIO);
  amiga.failListings = false;
  // The clock has not moved since the EIO, so this passes only if a failed listing is not cached.
  EXPECT_EQ(fs->GetAttr("/DH0", &attr), 0);
}

// The listing is stale the moment it has been read: the folder's entries
// must still come from it, each once, with nothing listed again on the way.
TEST_F(AmigaFsTest, AListingThatGoesStaleWhileItIsReadStillGivesItsEntries) {
  amiga.folders["DH0:Work"].clear();
  // Every third entry is a folder, so an entry paired with a neighbour's attributes would be
  // noticed.
  for (int i = 0; i < 300; ++i) {
    amiga.folders["DH0:Work"].push_back({"entry" + std::to_string(i), i % 3 == 0});
  }
  List("/DH0");
  ASSERT_TRUE(fs->Settle(5000));
  // Time jumps by two lifetimes while the folder is being read, so the listing is already too old
  // when it arrives. DH0: was listed beforehand so that the count below is for Work alone.
  amiga.whileListing = [this] { clock.Advance(2 * kCacheLifetimeMs); };
  const int before = amiga.directoryCalls;
  std::vector<ListedName> names;
  ASSERT_EQ(fs->ReadDir("/DH0/Work", &names), 0);
  EXPECT_EQ(amiga.directoryCalls, before + 1);
  ASSERT_EQ(names.size(), 300u);
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(names[i].name, "entry" + std::to_string(i));
    EXPECT_EQ(names[i].attr.directory, i % 3 == 0) << i;
  }
  // Each look after it lists afresh, and finds what it looks for.
  EXPECT_TRUE(AttrOf("/DH0/Work/entry3").directory);
  EXPECT_FALSE(AttrOf("/DH0/Work/entry4").directory);
}

TEST_F(AmigaFsTest, AFolderOf40000EntriesIsListedOnceAndEveryEntryFound) {
  Make(ListedSizesOnly());
  constexpr int kEntries = 40000;
  auto& folder = amiga.folders["RAM:"];
  for (int i = 0; i < kEntries; ++i) folder.push_back({"f" + std::to_string(i), i % 7 == 0});
  folder.push_back({"F17", false});  // a twin of f17: the first one counts
  std::vector<ListedName> names;
  ASSERT_EQ(fs->ReadDir("/RAM", &names), 0);
  ASSERT_EQ(names.size(), static_cast<size_t>(kEntries));
  EXPECT_EQ(names[kEntries - 1].name, "f" + std::to_string(kEntries - 1));
  for (int i = 0; i < kEntries; i += 1) {
    Attr attr;
    ASSERT_EQ(fs->GetAttr("/RAM/" + names[i].name, &attr), 0) << i;
    EXPECT_EQ(attr.directory, i % 7 == 0);
  }
  ASSERT_TRUE(fs->Settle(5000));
  EXPECT_EQ(amiga.directoryCalls, 1);
}

// A folder too big for the listing bounds at the line's rate gives EIO, is
// said once in the log, and the rest of the mount keeps working.
TEST_F(AmigaFsTest, AFolderOverTheListingBoundsIsSaidOnceAndTheRestWorks) {
  amiga.folders["DH0:"].push_back({"Huge", true});
  amiga.overLimit = {"DH0:Huge"};
  std::vector<ListedName> names;
  for (int i = 0; i < 3; ++i) {
    clock.Advance(kCacheLifetimeMs);
    EXPECT_EQ(fs->ReadDir("/DH0/Huge", &names), -EIO);
    EXPECT_EQ(List("/DH0/Work"), (Names{"src", "notes.txt"}));
    EXPECT_EQ(ReadAll("/DH0/ReadMe"), (Bytes{'h', 'e', 'l', 'l', 'o'}));
  }
  ASSERT_TRUE(fs->Settle(5000));
  EXPECT_EQ(logged, (Names{"DH0:Huge cannot be listed: its listing did not end within 2 minutes "
                           "or 1 MiB at this line's rate; the rest of the Amiga is not affected"}));
}

TEST_F(AmigaFsTest, TheVolumeListGivesTheSizesThatDfShows) {
  SpaceInfo space;
  ASSERT_EQ(fs->StatFs("/DH0/Work", &space), 0);
  EXPECT_TRUE(space.known);
  EXPECT_EQ(space.bytes, uint64_t{40} << 20);
  // RAM has no size in the volume list, and the answer says so through known instead of claiming a
  // volume of 0 bytes.
  ASSERT_EQ(fs->StatFs("/RAM", &space), 0);
  EXPECT_FALSE(space.known);
  amiga.volumes.push_back({"DF0", uint64_t{880} << 10});
  clock.Advance(kCacheLifetimeMs);
  ASSERT_EQ(fs->StatFs("/", &space), 0);
  // The top of the mount adds up the volumes whose size is known: 40 MiB for DH0 and 880 KiB for
  // the floppy. The lifetime had to pass first, because the volume list comes from the cache.
  EXPECT_EQ(space.bytes, (uint64_t{40} << 20) + (uint64_t{880} << 10));
}

TEST_F(AmigaFsTest, AnOpenReturnsAtOnceAndAReadWaitsOnlyForItsOwnBytes) {
  amiga.files["DH0:big"] = Pattern(300000, 9);
  amiga.folders["DH0:"].push_back({"big", false});
  // Shut before the open, because the fetch starts with the open and might otherwise be over
  // before the test looks.
  amiga.ShutGate();
  bool streamed = false;
  const uint64_t h = OpenFor("/DH0/big", O_RDONLY, &streamed);
  EXPECT_TRUE(streamed);
  ASSERT_TRUE(amiga.WaitsAtGate());
  // The size is known as soon as the Amiga announced it.
  Attr attr = AttrOf("/DH0/big");
  EXPECT_TRUE(attr.sizeKnown);
  EXPECT_EQ(attr.size, 300000u);
  // The read blocks until bytes arrive, so it needs its own thread while this one lets the
  // transfer move.
  auto head = std::async(std::launch::async, [&] {
    char bytes[16];
    const int got = fs->Read(h, bytes, sizeof bytes, 0);
    return std::pair{got, Bytes(bytes, bytes + 16)};
  });
  // One step through the gate has to be enough for the first 16 bytes. A read that waited for the
  // whole file would hang here.
  amiga.Allow(1);
  const auto [got, bytes] = head.get();
  EXPECT_EQ(got, 16);
  EXPECT_EQ(bytes, Bytes(amiga.files["DH0:big"].begin(), amiga.files["DH0:big"].begin() + 16));
  // The close before the end cancels the rest, and the line serves the next request.
  EXPECT_EQ(fs->Release(h), 0);
  ASSERT_TRUE(fs->Settle(5000));
  EXPECT_EQ(amiga.cancelledFetches(), 1);
  amiga.OpenGate();
  EXPECT_EQ(ReadAll("/DH0/ReadMe"), (Bytes{'h', 'e', 'l', 'l', 'o'}));
}

TEST_F(AmigaFsTest, AStatAfterTheOpenWaitsForTheSizeTheAmigaAnnounces) {
  // Fetched while the link is free: once the ROM occupies it, a listing would have to wait, and
  // the test could not tell that from waiting for the size.
  List("/DH0/Work");
  amiga.ShutGate();
  const uint64_t rom = OpenFor("/kickstart.rom", O_RDONLY);
  ASSERT_TRUE(amiga.WaitsAtGate());
  const uint64_t notes = OpenFor("/DH0/Work/notes.txt", O_RDONLY);  // behind the ROM
  auto look = std::async(std::launch::async, [&] {
    Attr attr;
    const int error = fs->GetAttr("/DH0/Work/notes.txt", &attr);
    return std::pair{error, attr};
  });
  // A 0 now would end a copy (cp, rsync) that looks at the size after its open.
  EXPECT_EQ(look.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  // Closing the ROM's only reader cancels its fetch and frees the link. The gate is still shut, so
  // the size must come from the announcement and not from the finished file.
  EXPECT_EQ(fs->Release(rom), 0);
  const auto [error, attr] = look.get();
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(attr.sizeKnown);
  EXPECT_EQ(attr.size, 3000u);
  amiga.OpenGate();
  EXPECT_EQ(fs->Release(notes), 0);
}

TEST_F(AmigaFsTest, ReadersShareOneFetchAndTheLastCloseAloneCancelsIt) {
  amiga.ShutGate();
  const uint64_t first = OpenFor("/DH0/Work/notes.txt", O_RDONLY);
  const uint64_t second = OpenFor("/DH0/Work/notes.txt", O_RDONLY);
  ASSERT_TRUE(amiga.WaitsAtGate());
  // The first reader leaves while the transfer is held. The second still needs it, so the fetch
  // goes on, and both opens together cost the Amiga one request.
  EXPECT_EQ(fs->Release(first), 0);
  amiga.OpenGate();
  char bytes[3000];
  EXPECT_EQ(fs->Read(second, bytes, sizeof bytes, 0), 3000);
  EXPECT_EQ(Bytes(bytes, bytes + 3000), Pattern(3000));
  // A read that starts at the end gives 0, which is end of file and no error.
  EXPECT_EQ(fs->Read(second, bytes, sizeof bytes, 3000), 0);
  EXPECT_EQ(fs->Release(second), 0);
  ASSERT_TRUE(fs->Settle(5000));
  EXPECT_EQ(amiga.received, (Names{"DH0:Work/notes.txt"}));
  EXPECT_EQ(amiga.cancelledFetches(), 0);
}

TEST_F(AmigaFsTest, AnInterruptedReadEndsAtOnceAndItsCloseCancelsTheFetch) {
  amiga.ShutGate();
  const uint64_t h = OpenFor("/kickstart.rom", O_RDONLY);
  ASSERT_TRUE(amiga.WaitsAtGate());
  auto read = std::async(std::launch::async, [&] {
    char bytes[1024];
    return fs->Read(h, bytes, sizeof bytes, 0);
  });
  // Still waiting after 300 ms: the read is blocked by the gate, so the end that follows comes
  // from the interrupt.
  EXPECT_EQ(read.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  interrupted = true;
  EXPECT_EQ(read.get(), -EINTR);
  // Taken back at once, because a later call that waits would otherwise end with EINTR too.
  interrupted = false;
  EXPECT_EQ(fs->Release(h), 0);
  ASSERT_TRUE(fs->Settle(5000));
  EXPECT_EQ(amiga.cancelledFetches(), 1);
  // A listing that waits behind a transfer gives up the same way.
  amiga.ShutGate();
  const uint64_t again = OpenFor("/kickstart.rom", O_RDONLY);
  ASSERT_TRUE(amiga.WaitsAtGate());
  auto look = std::async(std::launch::async, [&] {
    Attr attr;
    // RAM has not been listed yet, so this lookup needs the link, which the ROM transfer holds.
    return fs->GetAttr("/RAM/x", &attr);
  });
  EXPECT_EQ(look.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  interrupted = true;
  EXPECT_EQ(look.get(), -EINTR);
  interrupted = false;
  EXPECT_EQ(fs->Release(again), 0);
}

TEST_F(AmigaFsTest, WhatNeedsNoAmigaIsAnsweredWhileATransferRuns) {
  // Fills the cache while the link is free. What is asked for behind the shut gate further down
  // has to come from these listings and this copy.
  List("/DH0");
  ReadAll("/DH0/ReadMe");
  amiga.ShutGate();
  const uint64_t h = OpenFor("/kickstart.rom", O_RDONLY);
  ASSERT_TRUE(amiga.WaitsAtGate());
  // Each of these would hang at the shut gate if it asked for the link.
  EXPECT_EQ(AttrOf("/kickstart.rom").size, 524288u);
  EXPECT_EQ(AttrOf("/DF0.adf").size, 901120u);
  EXPECT_EQ(List("/DH0"), (Names{"Work", "ReadMe", "My File"}));
  EXPECT_EQ(AttrOf("/DH0/ReadMe").size, 5u);
  EXPECT_EQ(ReadAll("/DH0/ReadMe"), (Bytes{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(fs->Release(h), 0);
}

TEST_F(AmigaFsTest, AFetchedFileIsServedWholeFromHere) {
  ReadAll("/DH0/Work/notes.txt");
  // Starts as the opposite of what is expected, so the open has to set it.
  bool streamed = true;
  const uint64_t h = OpenFor("/DH0/Work/notes.txt", O_RDONLY, &streamed);
  EXPECT_FALSE(streamed);  // the kernel may cache it, and map it into memory
  EXPECT_EQ(fs->Release(h), 0);
  OpenFor("/kickstart.rom", O_RDONLY, &streamed);
  EXPECT_TRUE(streamed);
}

TEST_F(AmigaFsTest, AnOpenReaderKeepsItsCopyAfterTheLifetimeEnds) {
  const uint64_t h = OpenFor("/DH0/ReadMe", O_RDONLY);
  char bytes[5];
  EXPECT_EQ(fs->Read(h, bytes, 5, 0), 5);
  clock.Advance(2 * kCacheLifetimeMs);
  ReadAll("/DH0/Work/notes.txt");  // lists afresh, which drops the old copies
  // The handle keeps its copy in use: dropping old copies from the cache must not take the bytes
  // away from a program that still has the file open.
  EXPECT_EQ(fs->Read(h, bytes, 5, 0), 5);
  EXPECT_EQ(std::string(bytes, 5), "hello");
  EXPECT_EQ(fs->Release(h), 0);
}

TEST_F(AmigaFsTest, TheImagesAreFetchedWhenFirstOpened) {
  EXPECT_EQ(ReadAll("/kickstart.rom"), amiga.files["ROM"]);
  ReadAll("/kickstart.rom");
  ASSERT_TRUE(fs->Settle(5000));
  // Opened twice, sent once: the second read uses the copy of the first.
  EXPECT_EQ(amiga.received, (Names{"ROM"}));
}

// Each sequence is what a program does, as the kernel passes it on: the
// shell's redirection closes a duplicate before it writes, a copy closes
// once, editors and rsync write temporary files and rename them.
struct WriteCase {
  const char* name;
  // Gets the fixture as an argument because these functions stand outside any test body; that is
  // also why the fixture's members are public.
  std::function<void(AmigaFsTest&)> run;
  // Compared in order, with the names as the Amiga spells them, so a missing, extra or doubled
  // send fails.
  Names sent;  // what the Amiga is sent, once every delay has passed
};

class WritesTest : public AmigaFsTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WritesTest, EachFileGoesOnceAndNoTemporaryOneEver) {
  // Puts DH0: into the cache before counting, so a listing made during the case can only come from
  // the writes themselves.
  List("/DH0");
  ASSERT_TRUE(fs->Settle(5000));
  const int listings = amiga.directoryCalls;
  GetParam().run(*this);
  LetTheDelayPass();
  EXPECT_EQ(amiga.sent, GetParam().sent);
  for (const std::string& path : GetParam().sent) {
    EXPECT_EQ(amiga.files[path], (Bytes{'n', 'e', 'w'})) << path;
  }
  // The folder learns of what was sent: nothing listed again for it.
  EXPECT_EQ(amiga.directoryCalls, listings);
  EXPECT_TRUE(logged.empty());
  // More time passes, but less than a cache lifetime, to catch a file that is queued again after
  // it went.
  clock.Advance(kCacheLifetimeMs / 2);
  ASSERT_TRUE(fs->Settle(5000));
  EXPECT_EQ(amiga.sent, GetParam().sent);
}

const Bytes kNew = {'n', 'e', 'w'};

INSTANTIATE_TEST_SUITE_P(
    Programs, WritesTest,
    ::testing::Values(
        WriteCase{"ShellRedirectionToANewFile",
                  [](AmigaFsTest& fx) {
                    const uint64_t h = fx.CreateWith("/DH0/f", {});
                    // Nothing has been written yet. Sending at this flush would give the Amiga an
                    // empty file first and the real one later.
                    EXPECT_EQ(fx.fs->Flush(h), 0);  // the duplicate closed before the write
                    fx.Write(h, kNew);
                    fx.Close(h);
                    EXPECT_TRUE(fx.fs->Settle(5000));
                    EXPECT_TRUE(fx.amiga.sent.empty());  // not yet: its delay has not passed
                  },
                  {"DH0:f"}},
        WriteCase{"ShellRedirectionOverAFileTheAmigaHas",
                  [](AmigaFsTest& fx) {
                    // The Amiga already has this name, so it cannot be a temporary file of the
                    // program. The flush after the write sends it at once, which lets the close
                    // report a failure.
                    const uint64_t h = fx.OpenFor("/DH0/ReadMe", O_WRONLY | O_TRUNC);
                    EXPECT_EQ(fx.fs->Flush(h), 0);
                    fx.Write(h, kNew);
                    EXPECT_EQ(fx.fs->Flush(h), 0);  // sent here, and its outcome told
                    EXPECT_EQ(fx.amiga.sent, (Names{"DH0:ReadMe"}));
                    EXPECT_EQ(fx.fs->Release(h), 0);
                  },
                  {"DH0:ReadMe"}},
        WriteCase{"TwoDescriptorsThatWroteNothingAfterTheSend",
                  [](AmigaFsTest& fx) {
                    const uint64_t h = fx.OpenFor("/DH0/ReadMe", O_RDWR | O_TRUNC);
                    fx.Write(h, kNew);
                    fx.Close(h);
                    // Opened after the send and closed without a write: there is nothing new to
                    // send, so its flush must not repeat the file.
                    const uint64_t reader = fx.OpenFor("/DH0/ReadMe", O_RDONLY);
                    fx.Close(reader);
                  },
                  {"DH0:ReadMe"}},
        WriteCase{"SedInPlace",
                  [](AmigaFsTest& fx) {
                    // Leaves a copy of the old contents in the cache. After the rename, a read
                    // that still found this copy would return "hello".
                    fx.ReadAll("/DH0/ReadMe");
                    const uint64_t h = fx.CreateWith("/DH0/sedABisRK", kNew);
                    EXPECT_EQ(fx.fs->Chmod("/DH0/sedABisRK"), 0);
                    EXPECT_EQ(
                        fx.fs->Chown("/DH0/sedABisRK", AmigaFsTest::kOwner, AmigaFsTest::kOwner),
                        0);
                    fx.Close(h);
                    // Allowed because the temporary file is still here and has not been sent. The
                    // Amiga sees just the final name, with no rename on its side.
                    EXPECT_EQ(fx.fs->Rename("/DH0/sedABisRK", "/DH0/ReadMe"), 0);
                    EXPECT_EQ(fx.ReadAll("/DH0/ReadMe"), kNew);  // before it has gone
                  },
                  {"DH0:ReadMe"}},
        WriteCase{"EditorSaveWithASwapFile",
                  [](AmigaFsTest& fx) {
                    const uint64_t swap = fx.CreateWith("/DH0/.ReadMe.swp", {'s', 'w'});
                    // Even an fsync must not send a new file: the swap file would then be on the
                    // Amiga, where the link cannot delete it.
                    EXPECT_EQ(fx.fs->Fsync(swap), 0);
                    const uint64_t probe = fx.CreateWith("/DH0/4913", {});
                    fx.Close(probe);
                    EXPECT_EQ(fx.fs->Unlink("/DH0/4913"), 0);
                    const uint64_t temp = fx.CreateWith("/DH0/ReadMe.tmp", kNew);
                    fx.Close(temp);
                    // The target is typed "readme", but the Amiga has ReadMe, and the file is sent
                    // under that existing spelling.
                    EXPECT_EQ(fx.fs->Rename("/DH0/ReadMe.tmp", "/DH0/readme"), 0);
                    fx.Close(swap);
                    EXPECT_EQ(fx.fs->Unlink("/DH0/.ReadMe.swp"), 0);
                  },
                  {"DH0:ReadMe"}},
        WriteCase{"RsyncIntoTheMount",
                  [](AmigaFsTest& fx) {
                    for (const char* name : {"r1.txt", "r2.txt"}) {
                      const std::string temp = std::string("/DH0/.") + name + ".9PpoDV";
                      const uint64_t h = fx.CreateWith(temp, kNew);
                      fx.Close(h);
                      EXPECT_EQ(fx.fs->Chmod(temp), 0);
                      EXPECT_EQ(fx.fs->Utimens(temp), 0);
                      // An id of -1 leaves the owner as it is, so this asks for the group the file
                      // already has and changes nothing.
                      EXPECT_EQ(fx.fs->Chown(temp, static_cast<uid_t>(-1), AmigaFsTest::kOwner), 0);
                      EXPECT_EQ(fx.fs->Rename(temp, std::string("/DH0/") + name), 0);
                    }
                  },
                  {"DH0:r1.txt", "DH0:r2.txt"}},
        WriteCase{"ATemporaryFileRemovedWhileOpen",
                  [](AmigaFsTest& fx) {
                    const uint64_t h = fx.CreateWith("/DH0/tmp", {'x'});
                    // As on any Unix file system, the open handle goes on working after the name
                    // is gone. The later write succeeds, but the close has no name to send the
                    // bytes to.
                    EXPECT_EQ(fx.fs->Unlink("/DH0/tmp"), 0);
                    fx.Write(h, {'y'}, 1);
                    fx.Close(h);
                    Attr attr;
                    EXPECT_EQ(fx.fs->GetAttr("/DH0/tmp", &attr), -ENOENT);
                    const uint64_t kept = fx.CreateWith("/DH0/kept", kNew);
                    fx.Close(kept);
                  },
                  {"DH0:kept"}}),
    [](const ::testing::TestParamInfo<WriteCase>& param) { return param.param.name; });

TEST_F(AmigaFsTest, AFileWrittenHereShowsAtOnceWithItsSizeAndTime) {
  Make(ListedSizesOnly());
  List("/DH0");
  const Bytes data = Pattern(1025);
  const uint64_t h = CreateWith("/DH0/new.bin", data);
  Attr attr = AttrOf("/DH0/new.bin");
  EXPECT_EQ(attr.size, 1025u);
  EXPECT_TRUE(attr.sizeKnown);
  const Names whileWritten = List("/DH0");
  EXPECT_NE(std::find(whileWritten.begin(), whileWritten.end(), "new.bin"), whileWritten.end());
  Close(h);
  LetTheDelayPass();
  EXPECT_EQ(amiga.files["DH0:new.bin"], data);
  // What was sent is read back from here, with its size and the time it went.
  const int64_t sentAt = AttrOf("/DH0/new.bin").timeMs;
  EXPECT_GT(sentAt, AttrOf("/DH0/ReadMe").timeMs);
  EXPECT_EQ(ReadAll("/DH0/new.bin"), data);
  ASSERT_TRUE(fs->Settle(5000));
  EXPECT_TRUE(amiga.received.empty());
  EXPECT_EQ(AttrOf("/DH0/new.bin").size, 1025u);
}

TEST_F(AmigaFsTest, AnEmptyNewFileIsSentToo) {
  const uint64_t h = CreateWith("/RAM/empty", {});
  Close(h);
  LetTheDelayPass();
  // Counted before it is looked up, because operator[] would create the missing entry and make the
  // next check pass.
  ASSERT_EQ(amiga.files.count("RAM:empty"), 1u);
  EXPECT_EQ(amiga.files["RAM:empty"], Bytes{});
}

TEST_F(AmigaFsTest, FsyncSendsAFileTheAmigaHasAndLeavesANewOneForItsLastClose) {
  // An existing file goes at the fsync because the program can still be told of a failure. The new
  // one waits, since it may yet turn out to be temporary.
  const uint64_t h = OpenFor("/DH0/ReadMe", O_WRONLY | O_TRUNC);
  Write(h, kNew);
  EXPECT_EQ(fs->Fsync(h), 0);
  EXPECT_EQ(amiga.sent, (Names{"DH0:ReadMe"}));
  EXPECT_EQ(fs->Fsync(h), 0);  // nothing new: nothing sent again
  Close(h);
  const uint64_t fresh = CreateWith("/DH0/fresh", kNew);
  EXPECT_EQ(fs->Fsync(fresh), 0);
  EXPECT_EQ(amiga.sent, (Names{"DH0:ReadMe"}));
  Close(fresh);
  LetTheDelayPass();
  EXPECT_EQ(amiga.sent, (Names{"DH0:ReadMe", "DH0:fresh"}));
}

// A failure is told once, where the user can see it, and the file is never
// sent again on its own.
TEST_F(AmigaFsTest, AFailedSendIsToldAtTheCloseThatSentIt) {
  for (const auto& [result, error] :
       {std::pair{Outcome::kFailed, -EIO}, std::pair{Outcome::kRefused, -EACCES}}) {
    amiga.transferResult = result;
    amiga.sent.clear();
    const uint64_t h = OpenFor("/DH0/ReadMe", O_WRONLY | O_TRUNC);
    Write(h, kNew);
    EXPECT_EQ(fs->Flush(h), error);
    EXPECT_EQ(fs->Release(h), 0);
    LetTheDelayPass();
    EXPECT_EQ(amiga.sent, (Names{"DH0:ReadMe"}));
    EXPECT_TRUE(logged.empty());
  }
  amiga.transferResult = Outcome::kComplete;
  EXPECT_EQ(ReadAll("/DH0/ReadMe"), (Bytes{'h', 'e', 'l', 'l', 'o'}));
}

// A new file goes after its close, when no call is left to return an error to. The log takes it,
// and the failure is kept until the next open reports it.
TEST_F(AmigaFsTest, AFailedSendAfterTheCloseIsLoggedAndTheNextOpenSaysSo) {
  amiga.refusedSends = {"DH0:refused"};
  const uint64_t h = CreateWith("/DH0/refused", kNew);
  Close(h);
  LetTheDelayPass();
  EXPECT_EQ(amiga.sent, (Names{"DH0:refused"}));
  ASSERT_EQ(logged, (Names{"DH0:refused was not sent: the Amiga refused it"}));
  // Until an open has told the failure, the name stays visible, with size 0, so that there is
  // something to open.
  EXPECT_EQ(AttrOf("/DH0/refused").size, 0u);
  Opened opened;
  EXPECT_EQ(fs->Open("/DH0/refused", O_RDONLY, &opened), -EACCES);
  Attr attr;
  EXPECT_EQ(fs->GetAttr("/DH0/refused", &attr), -ENOENT);  // said once, then as it is
  clock.Advance(10 * kSendDelayMs);
  ASSERT_TRUE(fs->Settle(5000));
  EXPECT_EQ(amiga.sent, (Names{"DH0:refused"}));
}

// A new file's close cannot say how its send went: a failure keeps its
// bytes on the PC, so that `mv` into the mount never loses a file, and the log
// says where; an earlier file kept under the same name stays.
TEST_F(AmigaFsTest, ANewFileThatDidNotGoIsKeptAndTheLogSaysWhere) {
  ::mivo::testing::TempDir kept;
  FsOptions options;
  options.keepFolder = kept.File("unsent");
  Make(options);
  const std::string first = kept.File("unsent/DH0/Work/lost.bin");
  for (const auto& [result, reason, at, error] :
       {std::tuple{Outcome::kFailed, "the transfer failed", first, -EIO},
        std::tuple{Outcome::kRefused, "the Amiga refused it", first + ".1", -EACCES}}) {
    SCOPED_TRACE(reason);
    amiga.transferResult = result;
    logged.clear();
    const Bytes data = Pattern(1500, static_cast<uint32_t>(result));
    Close(CreateWith("/DH0/Work/lost.bin", data));
    LetTheDelayPass();
    ASSERT_EQ(logged, (Names{"DH0:Work/lost.bin was not sent: " + std::string(reason) +
                             "; its bytes are kept in " + at}));
    EXPECT_EQ(::mivo::testing::ReadFile(at), data);
    Opened opened;
    EXPECT_EQ(fs->Open("/DH0/Work/lost.bin", O_RDONLY, &opened), error);
  }
  EXPECT_EQ(::mivo::testing::ReadFile(first),
            Pattern(1500, static_cast<uint32_t>(Outcome::kFailed)));
}

// The end of the mount cuts a send under way: that file is logged and kept
// too, with the ones that had not started.
TEST_F(AmigaFsTest, TheEndOfTheMountDuringASendLogsAndKeepsEveryFileThatDidNotGo) {
  ::mivo::testing::TempDir kept;
  FsOptions options;
  options.keepFolder = kept.File("unsent");
  Make(options);
  amiga.gateSends = true;
  amiga.ShutGate();
  Close(CreateWith("/RAM/first", kNew));
  clock.Advance(kSendDelayMs);
  ASSERT_TRUE(amiga.WaitsAtGate());
  Close(CreateWith("/RAM/second", {'2'}));
  fs->StopSoon();
  fs.reset();
  std::sort(logged.begin(), logged.end());
  EXPECT_EQ(logged,
            (Names{"RAM:first was not sent: the mount ended first; its bytes are kept in " +
                       kept.File("unsent/RAM/first"),
                   "RAM:second was not sent: the mount ended first; its bytes are kept in " +
                       kept.File("unsent/RAM/second")}));
  EXPECT_EQ(::mivo::testing::ReadFile(kept.File("unsent/RAM/first")), kNew);
  EXPECT_EQ(::mivo::testing::ReadFile(kept.File("unsent/RAM/second")), Bytes{'2'});
  EXPECT_EQ(amiga.files.count("RAM:first"), 0u);
}

TEST_F(AmigaFsTest, AnInterruptedCloseEndsAtOnceAndSendsNothingLater) {
  // The listing is needed now: the ROM transfer is about to hold the link, and the open below must
  // not wait for a folder.
  List("/DH0");
  amiga.ShutGate();
  const uint64_t reader = OpenFor("/kickstart.rom", O_RDONLY);
  ASSERT_TRUE(amiga.WaitsAtGate());
  const uint64_t h = OpenFor("/DH0/ReadMe", O_WRONLY | O_TRUNC);
  Write(h, kNew);
  auto close = std::async(std::launch::async, [&] { return fs->Flush(h); });
  // The send is queued behind the held ROM transfer, so the close has to wait for its turn.
  EXPECT_EQ(close.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  interrupted = true;
  EXPECT_EQ(close.get(), -EINTR);
  interrupted = false;
  EXPECT_EQ(fs->Release(h), 0);
  EXPECT_EQ(fs->Release(reader), 0);
  amiga.OpenGate();
  LetTheDelayPass();
  // The program was told that its close failed. Sending the file afterwards, once the link is
  // free, would contradict that, so the interrupt also takes it out of the queue.
  EXPECT_TRUE(amiga.sent.empty());
}

TEST_F(AmigaFsTest, ChangingPartOfAFileSendsItWholeWithTheChange) {
  // Opened without O_TRUNC, so the old bytes count: "hello" is brought here, its first letter
  // replaced, and "Jello" goes back whole, as the link can only send complete files.
  uint64_t h = OpenFor("/DH0/ReadMe", O_WRONLY);
  Write(h, {'J'});
  EXPECT_EQ(fs->Release(h), 0);  // a close without its flush: sent after the delay
  LetTheDelayPass();
  EXPECT_EQ(amiga.files["DH0:ReadMe"], (Bytes{'J', 'e', 'l', 'l', 'o'}));

  h = OpenFor("/DH0/ReadMe", O_WRONLY | O_APPEND);
  Write(h, {'!'});  // appended whatever offset the kernel thought
  // The append had made "Jello!"; cutting to 3 leaves "Jel", and the next append goes to the new
  // end and gives "Jel?".
  EXPECT_EQ(fs->Truncate("/DH0/ReadMe", &h, 3), 0);
  Write(h, {'?'});
  Close(h);
  EXPECT_EQ(amiga.files["DH0:ReadMe"], (Bytes{'J', 'e', 'l', '?'}));

  // Truncated and closed without a write. The flush sends nothing, as a shell's first close looks
  // the same, so the empty file goes when the delay has passed.
  h = OpenFor("/DH0/ReadMe", O_WRONLY | O_TRUNC);
  Close(h);
  LetTheDelayPass();
  EXPECT_EQ(amiga.files["DH0:ReadMe"], Bytes{});
  EXPECT_EQ(amiga.sent.size(), 3u);
}

// A file opened for writing is fetched only when a program reads it or
// writes part of it: one opened with truncation, cut to nothing before any
// read (a file manager's copy, truncate -s 0) or replaced by a rename never is.
TEST_F(AmigaFsTest, AFileReplacedWholeIsNeverFetched) {
  Make(ListedSizesOnly());
  const std::vector<std::pair<const char*, std::function<void(AmigaFsTest&)>>> cases = {
      {"opened with truncation",
       [](AmigaFsTest& fx) {
         const uint64_t h = fx.OpenFor("/DH0/ReadMe", O_WRONLY | O_TRUNC);
         fx.Write(h, kNew);
         fx.Close(h);
       }},
      {"cut to nothing, then written",
       [](AmigaFsTest& fx) {
         const uint64_t h = fx.OpenFor("/DH0/ReadMe", O_WRONLY);
         EXPECT_EQ(fx.fs->Truncate("/DH0/ReadMe", &h, 0), 0);
         fx.Write(h, kNew);
         fx.Close(h);
       }},
      {"opened for writing and closed untouched",
       [](AmigaFsTest& fx) { fx.Close(fx.OpenFor("/DH0/ReadMe", O_RDWR)); }},
      {"replaced by a rename",
       [](AmigaFsTest& fx) {
         fx.Close(fx.CreateWith("/DH0/.ReadMe.tmp", kNew));
         EXPECT_EQ(fx.fs->Rename("/DH0/.ReadMe.tmp", "/DH0/ReadMe"), 0);
         fx.LetTheDelayPass();
       }},
  };
  for (const auto& [name, replace] : cases) {
    SCOPED_TRACE(name);
    amiga.files["DH0:ReadMe"] = {'h', 'e', 'l', 'l', 'o'};
    amiga.received.clear();
    clock.Advance(kCacheLifetimeMs);
    List("/DH0");
    replace(*this);
    ASSERT_TRUE(fs->Settle(5000));
    EXPECT_TRUE(amiga.received.empty()) << amiga.received.front();
    if (std::string(name) != "opened for writing and closed untouched") {
      EXPECT_EQ(amiga.files["DH0:ReadMe"], kNew);
    }
  }
  // Reading through a descriptor opened for writing fetches the bytes first.
  amiga.files["DH0:ReadMe"] = {'h', 'e', 'l', 'l', 'o'};
  clock.Advance(kCacheLifetimeMs);
  List("/DH0");
  const uint64_t h = OpenFor("/DH0/ReadMe", O_RDWR);
  char got[8];
  EXPECT_EQ(fs->Read(h, got, sizeof got, 0), 5);
  EXPECT_EQ(amiga.received, (Names{"DH0:ReadMe"}));
  Close(h);
}

TEST_F(AmigaFsTest, WhatTheLinkCannotDoFailsAtOnceAndChangesNothing) {
  // A copy of all contents, compared at the end to show that none of the refused calls reached the
  // Amiga.
  const auto before = amiga.files;
  EXPECT_EQ(fs->Unlink("/DH0/ReadMe"), -EPERM);
  EXPECT_EQ(fs->Rmdir("/DH0/Work"), -EPERM);
  EXPECT_EQ(fs->Rename("/DH0/ReadMe", "/DH0/Other"), -EPERM);
  EXPECT_EQ(fs->Mkdir("/DH0/New"), -EPERM);
  EXPECT_EQ(fs->Chown("/DH0/ReadMe", kOwner + 1, static_cast<gid_t>(-1)), -EPERM);
  // Cutting a file by its path, with no open handle, is refused, unlike the truncate through a
  // handle in the test before.
  EXPECT_EQ(fs->Truncate("/DH0/ReadMe", nullptr, 1), -EPERM);
  // A missing name is reported as missing and not as forbidden, so programs that tolerate ENOENT
  // carry on.
  EXPECT_EQ(fs->Unlink("/DH0/Nothing"), -ENOENT);
  Opened opened;
  EXPECT_EQ(fs->Open("/kickstart.rom", O_WRONLY, &opened), -EROFS);
  EXPECT_EQ(fs->Open("/DF0.adf", O_RDWR, &opened), -EROFS);
  EXPECT_EQ(fs->Unlink("/DF0.adf"), -EROFS);
  EXPECT_EQ(fs->Create("/kickstart.rom", &opened), -EROFS);
  // The top holds volumes, and a new one cannot be made from here.
  EXPECT_EQ(fs->Create("/newvolume", &opened), -EPERM);
  // Accepted and dropped: what rsync, sed and touch do after a copy.
  EXPECT_EQ(fs->Chmod("/DH0/ReadMe"), 0);
  EXPECT_EQ(fs->Chown("/DH0/ReadMe", kOwner, kOwner), 0);
  EXPECT_EQ(fs->Utimens("/DH0/ReadMe"), 0);
  // A file written here that has gone cannot be moved either.
  const uint64_t h = CreateWith("/DH0/gone", kNew);
  Close(h);
  LetTheDelayPass();
  // Once sent, the file is one of the Amiga's, and the rules for those apply. Before the send both
  // calls would have worked on the local copy.
  EXPECT_EQ(fs->Rename("/DH0/gone", "/DH0/moved"), -EPERM);
  EXPECT_EQ(fs->Unlink("/DH0/gone"), -EPERM);
  EXPECT_EQ(amiga.sent, (Names{"DH0:gone"}));
  // Takes out the one file that was meant to arrive, so the rest can be compared with the copy
  // from the start.
  amiga.files.erase("DH0:gone");
  EXPECT_EQ(amiga.files, before);
}

TEST_F(AmigaFsTest, ARenameThatWouldReplaceIsRefusedWhenAsked) {
  const uint64_t h = CreateWith("/DH0/temp", kNew);
  Close(h);
  // The three refused renames leave /DH0/temp where it was, which the successful ones after them
  // depend on. The clock stands still in between, so the file has not been sent yet.
  EXPECT_EQ(fs->Rename("/DH0/temp", "/DH0/ReadMe", RENAME_NOREPLACE), -EEXIST);
  EXPECT_EQ(fs->Rename("/DH0/temp", "/DH0/Work"), -EISDIR);
  EXPECT_EQ(fs->Rename("/DH0/temp", "/DH0/ReadMe", RENAME_EXCHANGE), -EINVAL);
  EXPECT_EQ(fs->Rename("/DH0/temp", "/RAM/moved"), 0);
  // Both names are the same to the Amiga. The change of case has to be accepted, not taken for a
  // file in its own way, and the last spelling is the one that is sent.
  EXPECT_EQ(fs->Rename("/RAM/moved", "/RAM/Moved"), 0);
  LetTheDelayPass();
  EXPECT_EQ(amiga.sent, (Names{"RAM:Moved"}));
}

TEST_F(AmigaFsTest, AReadOnlyMountRefusesEveryChangeWithEROFS) {
  FsOptions options;
  options.readOnly = true;
  Make(options);
  Opened opened;
  EXPECT_EQ(fs->Create("/DH0/new", &opened), -EROFS);
  EXPECT_EQ(fs->Open("/DH0/ReadMe", O_WRONLY, &opened), -EROFS);
  // Opening for reading but with O_TRUNC would empty the file, so it counts as a change.
  EXPECT_EQ(fs->Open("/DH0/ReadMe", O_RDONLY | O_TRUNC, &opened), -EROFS);
  EXPECT_EQ(fs->Unlink("/DH0/ReadMe"), -EROFS);
  EXPECT_EQ(fs->Mkdir("/DH0/New"), -EROFS);
  // A writable mount accepts this call and the chmod after it and drops them; a read-only one has
  // to refuse them.
  EXPECT_EQ(fs->Utimens("/DH0/ReadMe"), -EROFS);
  EXPECT_EQ(fs->Chmod("/DH0/ReadMe"), -EROFS);
  EXPECT_FALSE(AttrOf("/DH0/ReadMe").writable);
  EXPECT_EQ(ReadAll("/DH0/ReadMe"), (Bytes{'h', 'e', 'l', 'l', 'o'}));
  ASSERT_TRUE(fs->Settle(5000));
  EXPECT_TRUE(amiga.sent.empty());
}

TEST_F(AmigaFsTest, NamesTheAmigaCannotHoldAreRefused) {
  Opened opened;
  EXPECT_EQ(fs->Create("/DH0/\xE2\x82\xAC", &opened), -EILSEQ);  // the euro sign is not Latin-1
  EXPECT_EQ(fs->Create("/DH0/RAM:x", &opened), -EINVAL);         // would name another volume
  EXPECT_EQ(fs->Create("/DH0/" + std::string(300, 'n'), &opened), -ENAMETOOLONG);
  EXPECT_EQ(fs->Create("/DH0/Work", &opened), -EISDIR);
  Close(CreateWith("/DH0/Caf\xC3\xA9", {}));
  // Overwriting an existing file keeps the Amiga's spelling of its name.
  Close(CreateWith("/DH0/readme", {}));
  LetTheDelayPass();
  EXPECT_EQ(amiga.sent, (Names{"DH0:Caf\xE9", "DH0:ReadMe"}));  // in the order they were closed
}

// The longest path counts the Latin-1 bytes that go out: a folder whose path
// would be longer is never asked for, and a name of "é"s fits by its Latin-1.
TEST_F(AmigaFsTest, APathLongerThanTheLinkSendsIsNeverAskedFor) {
  const std::string deep(200, 'd');
  const std::string deeper(60, 'e');
  amiga.folders["DH0:"].push_back({deep, true});
  amiga.folders["DH0:" + deep] = {{deeper, true}, {std::string(50, '\xE9'), false}};
  amiga.folders["DH0:" + deep + "/" + deeper] = {{"x", false}};
  std::string accents;
  for (int i = 0; i < 50; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(List("/DH0/" + deep), (Names{deeper, accents}));
  EXPECT_FALSE(AttrOf("/DH0/" + deep + "/" + accents).directory);
  Attr attr;
  EXPECT_EQ(fs->GetAttr("/DH0/" + deep + "/" + deeper, &attr), -ENAMETOOLONG);
  std::vector<ListedName> listed;
  EXPECT_EQ(fs->ReadDir("/DH0/" + deep + "/" + deeper, &listed), -ENAMETOOLONG);
  Opened opened;
  EXPECT_EQ(fs->Create("/DH0/" + deep + "/" + deeper, &opened), -ENAMETOOLONG);
  EXPECT_EQ(fs->Create("/DH0/" + deep + "/" + deeper + "/x", &opened), -ENAMETOOLONG);
  ASSERT_TRUE(fs->Settle(5000));
  EXPECT_TRUE(amiga.sent.empty());
  for (const std::string& path : amiga.listed) EXPECT_LE(path.size(), mivo::kAmigaPathMax) << path;
  for (const std::string& path : amiga.received)
    EXPECT_LE(path.size(), mivo::kAmigaPathMax) << path;
}

TEST_F(AmigaFsTest, ANameWithSpacesAtItsEndStaysReachable) {
  Close(CreateWith("/DH0/trail ", kNew));
  LetTheDelayPass();
  EXPECT_EQ(amiga.sent, (Names{"DH0:trail "}));
  // The Amiga lists it without them, as padding; the name sent is remembered.
  amiga.folders["DH0:"].push_back({"trail", false});
  amiga.files["DH0:trail "] = kNew;
  // The folder was cached before the fake got its new entry, so the lifetime must pass for the
  // listing to be asked for again.
  clock.Advance(kCacheLifetimeMs);
  const Names names = List("/DH0");
  EXPECT_NE(std::find(names.begin(), names.end(), "trail "), names.end());
  EXPECT_EQ(ReadAll("/DH0/trail "), kNew);
  // The name with the space and the one without lead to the same file. It is received once, under
  // the name it was sent with, and the second read uses the copy.
  EXPECT_EQ(ReadAll("/DH0/trail"), kNew);
  ASSERT_TRUE(fs->Settle(5000));
  EXPECT_EQ(amiga.received, (Names{"DH0:trail "}));
}

TEST_F(AmigaFsTest, AFailedFetchGivesEIOAndTheNextOneTriesAgain) {
  amiga.transferResult = Outcome::kFailed;
  uint64_t h = OpenFor("/DH0/ReadMe", O_RDONLY);
  char bytes[5];
  EXPECT_EQ(fs->Read(h, bytes, 5, 0), -EIO);
  EXPECT_EQ(fs->Release(h), 0);
  amiga.transferResult = Outcome::kComplete;
  EXPECT_EQ(ReadAll("/DH0/ReadMe"), (Bytes{'h', 'e', 'l', 'l', 'o'}));
  // A file that vanished since it was listed: EIO, and the folder is listed afresh.
  amiga.files.erase("DH0:My File");
  h = OpenFor("/DH0/My File", O_RDONLY);
  EXPECT_EQ(fs->Read(h, bytes, 5, 0), -EIO);
  EXPECT_EQ(fs->Release(h), 0);
  const int listings = amiga.directoryCalls;
  EXPECT_TRUE(AttrOf("/DH0/Work").directory);
  EXPECT_EQ(amiga.directoryCalls, listings + 1);
}

TEST_F(AmigaFsTest, TheLocalCopiesGoWithTheFileSystem) {
  ReadAll("/DH0/ReadMe");
  // Left open on purpose: a file that has not been closed is not ready to go, so ending the mount
  // gives it up and says so in the log.
  CreateWith("/DH0/w", {'1'});
  EXPECT_FALSE(std::filesystem::is_empty(dir.path()));
  fs.reset();
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_EQ(logged, (Names{"DH0:w was not sent: the mount ended first"}));
}

TEST_F(AmigaFsTest, FilesStillWaitingAreSentWhenTheMountEnds) {
  Close(CreateWith("/RAM/a", kNew));
  Close(CreateWith("/RAM/b", kNew));
  // The clock has not been advanced, so both files are still within their delay. They are sent
  // anyway, in the order they were closed.
  fs->SendWaiting();
  EXPECT_EQ(amiga.sent, (Names{"RAM:a", "RAM:b"}));
}

}  // namespace
}  // namespace mivo::mount
