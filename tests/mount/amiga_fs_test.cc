// The mount's file system logic on an Amiga in memory: the layout, the names
// it shows and refuses, the caches and their lifetime, reading whole files,
// writing on close, and the error numbers of what the link cannot do.
#include "mount/amiga_fs.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "link/transfer_jobs.h"
#include "tests/mount/fake_amiga.h"
#include "tests/support/fake_clock.h"
#include "tests/support/process.h"

namespace mivo::mount {
namespace {

using Bytes = std::vector<uint8_t>;
using Names = std::vector<std::string>;

class AmigaFsTest : public ::testing::Test {
 protected:
  AmigaFsTest() {
    amiga.folders["DH0:"] = {{"Work", true}, {"ReadMe", false}, {"My File", false}};
    amiga.folders["DH0:Work"] = {{"src", true}, {"notes.txt", false}};
    amiga.folders["DH0:Work/src"] = {};
    amiga.folders["RAM:"] = {};
    amiga.files["DH0:ReadMe"] = {'h', 'e', 'l', 'l', 'o'};
    amiga.files["DH0:Work/notes.txt"] = ::mivo::testing::Pattern(3000);
    amiga.files["DH0:My File"] = {'m'};
    amiga.files["ROM"] = ::mivo::testing::Pattern(kRomBytes);
    Make(false);
  }
  void Make(bool readOnly) {
    fs.reset();
    fs = std::make_unique<AmigaFs>(amiga, clock, dir.path(), readOnly);
  }
  Names List(const std::string& path) {
    std::vector<ListedName> listed;
    EXPECT_EQ(fs->ReadDir(path, &listed), 0) << path;
    Names names;
    for (const auto& l : listed) names.push_back(l.name);
    return names;
  }
  Bytes ReadAll(const std::string& path) {
    uint64_t h = 0;
    EXPECT_EQ(fs->Open(path, O_RDONLY, &h), 0) << path;
    Bytes bytes;
    char chunk[700];
    for (int got; (got = fs->Read(h, chunk, sizeof chunk, static_cast<off_t>(bytes.size()))) > 0;) {
      bytes.insert(bytes.end(), chunk, chunk + got);
    }
    EXPECT_EQ(fs->Release(h), 0);
    return bytes;
  }
  int WriteAll(const std::string& path, const Bytes& bytes, uint64_t* handle) {
    if (const int error = fs->Create(path, handle); error != 0) return error;
    if (!bytes.empty()) {
      EXPECT_EQ(fs->Write(*handle, reinterpret_cast<const char*>(bytes.data()), bytes.size(), 0),
                static_cast<int>(bytes.size()));
    }
    return 0;
  }

  ::mivo::testing::TempDir dir;
  ::mivo::testing::FakeClock clock{1000};
  testing::FakeAmiga amiga;
  std::unique_ptr<AmigaFs> fs;
};

TEST_F(AmigaFsTest, TheTopHoldsTheTwoImagesAndOneFolderPerVolume) {
  EXPECT_EQ(List("/"), (Names{"kickstart.rom", "DF0.adf", "DH0", "RAM"}));
  Attr attr;
  ASSERT_EQ(fs->GetAttr("/kickstart.rom", &attr), 0);
  EXPECT_EQ(attr.size, 524288u);
  EXPECT_FALSE(attr.writable);
  ASSERT_EQ(fs->GetAttr("/DF0.adf", &attr), 0);
  EXPECT_EQ(attr.size, 901120u);
  ASSERT_EQ(fs->GetAttr("/DH0", &attr), 0);
  EXPECT_TRUE(attr.directory);
  EXPECT_EQ(List("/DH0"), (Names{"Work", "ReadMe", "My File"}));
  EXPECT_EQ(List("/DH0/Work"), (Names{"src", "notes.txt"}));
  EXPECT_EQ(fs->GetAttr("/DH1", &attr), -ENOENT);
  EXPECT_EQ(fs->GetAttr("/DH0/ReadMe/x", &attr), -ENOTDIR);
}

TEST_F(AmigaFsTest, AHostileListingShowsAndReachesNothingOutsideItsFolder) {
  amiga.volumes = {"DH0", "..", "a/b", "", "KICKSTART.ROM", "dh0"};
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
  EXPECT_TRUE(amiga.received.empty());
}

TEST_F(AmigaFsTest, NamesMatchRegardlessOfCaseAndTheAmigaGetsItsOwnSpelling) {
  EXPECT_EQ(ReadAll("/dh0/WORK/Notes.TXT"), amiga.files["DH0:Work/notes.txt"]);
  EXPECT_EQ(amiga.received, (Names{"DH0:Work/notes.txt"}));
  EXPECT_EQ(ReadAll("/DH0/My File"), (Bytes{'m'}));
}

TEST_F(AmigaFsTest, ASizeIsUnknownUntilTheFileIsFirstRead) {
  Attr attr;
  ASSERT_EQ(fs->GetAttr("/DH0/Work/notes.txt", &attr), 0);
  EXPECT_FALSE(attr.sizeKnown);
  EXPECT_EQ(attr.size, 0u);
  EXPECT_EQ(ReadAll("/DH0/Work/notes.txt").size(), 3000u);
  ASSERT_EQ(fs->GetAttr("/DH0/Work/notes.txt", &attr), 0);
  EXPECT_TRUE(attr.sizeKnown);
  EXPECT_EQ(attr.size, 3000u);
  // It stays known when the copy and the listing are long gone.
  clock.Advance(10 * kCacheLifetimeMs);
  ASSERT_EQ(fs->GetAttr("/DH0/Work/notes.txt", &attr), 0);
  EXPECT_EQ(attr.size, 3000u);
}

TEST_F(AmigaFsTest, ListingsAndCopiesServeRepeatedLooksUntilTheirLifetimeEnds) {
  Attr attr;
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(fs->GetAttr("/DH0/ReadMe", &attr), 0);
    List("/DH0");
    ReadAll("/DH0/ReadMe");
  }
  EXPECT_EQ(amiga.volumeCalls, 1);
  EXPECT_EQ(amiga.directoryCalls, 1);
  EXPECT_EQ(amiga.received.size(), 1u);
  clock.Advance(kCacheLifetimeMs);
  ASSERT_EQ(fs->GetAttr("/DH0/ReadMe", &attr), 0);
  ReadAll("/DH0/ReadMe");
  EXPECT_EQ(amiga.volumeCalls, 2);
  EXPECT_EQ(amiga.directoryCalls, 2);
  EXPECT_EQ(amiga.received.size(), 2u);
}

TEST_F(AmigaFsTest, AnOpenReaderKeepsItsCopyAfterTheLifetimeEnds) {
  uint64_t h = 0;
  ASSERT_EQ(fs->Open("/DH0/ReadMe", O_RDONLY, &h), 0);
  clock.Advance(2 * kCacheLifetimeMs);
  ReadAll("/DH0/Work/notes.txt");  // sweeps the copies that are too old
  char bytes[5];
  EXPECT_EQ(fs->Read(h, bytes, 5, 0), 5);
  EXPECT_EQ(std::string(bytes, 5), "hello");
  EXPECT_EQ(fs->Release(h), 0);
}

TEST_F(AmigaFsTest, TheImagesAreFetchedWhenFirstOpened) {
  EXPECT_EQ(ReadAll("/kickstart.rom"), amiga.files["ROM"]);
  ReadAll("/kickstart.rom");
  EXPECT_EQ(amiga.received, (Names{"ROM"}));
}

TEST_F(AmigaFsTest, AWrittenFileGoesOutWhenClosedAndItsFolderIsListedAfresh) {
  List("/DH0");
  const Bytes data = ::mivo::testing::Pattern(1025);
  uint64_t h = 0;
  ASSERT_EQ(WriteAll("/DH0/new.bin", data, &h), 0);
  // Visible while it is written, before the Amiga has it.
  Attr attr;
  ASSERT_EQ(fs->GetAttr("/DH0/new.bin", &attr), 0);
  EXPECT_EQ(attr.size, 1025u);
  const Names whileWritten = List("/DH0");
  EXPECT_NE(std::find(whileWritten.begin(), whileWritten.end(), "new.bin"), whileWritten.end());
  EXPECT_TRUE(amiga.sent.empty());
  const int listingsBefore = amiga.directoryCalls;
  EXPECT_EQ(fs->Flush(h), 0);
  EXPECT_EQ(amiga.sent, (Names{"DH0:new.bin"}));
  EXPECT_EQ(amiga.files["DH0:new.bin"], data);
  EXPECT_EQ(fs->Flush(h), 0);  // nothing new: nothing sent again
  EXPECT_EQ(fs->Release(h), 0);
  EXPECT_EQ(amiga.sent.size(), 1u);
  amiga.folders["DH0:"].push_back({"new.bin", false});
  EXPECT_EQ(List("/DH0"), (Names{"Work", "ReadMe", "My File", "new.bin"}));
  EXPECT_EQ(amiga.directoryCalls, listingsBefore + 1);
  // What was sent is read back from here, and its size is known.
  EXPECT_EQ(ReadAll("/DH0/new.bin"), data);
  EXPECT_TRUE(std::find(amiga.received.begin(), amiga.received.end(), "DH0:new.bin") ==
              amiga.received.end());
  ASSERT_EQ(fs->GetAttr("/DH0/new.bin", &attr), 0);
  EXPECT_EQ(attr.size, 1025u);
}

TEST_F(AmigaFsTest, AnEmptyNewFileIsSentToo) {
  uint64_t h = 0;
  ASSERT_EQ(WriteAll("/RAM/empty", {}, &h), 0);
  EXPECT_EQ(fs->Flush(h), 0);
  EXPECT_EQ(fs->Release(h), 0);
  EXPECT_EQ(amiga.files["RAM:empty"], Bytes{});
}

TEST_F(AmigaFsTest, AFailedSendReachesTheClosingProgram) {
  for (const auto& [result, error] :
       {std::pair{LinkResult::kFailed, -EIO}, std::pair{LinkResult::kRefused, -EACCES}}) {
    amiga.transferResult = result;
    uint64_t h = 0;
    ASSERT_EQ(WriteAll("/DH0/lost", {'x'}, &h), 0);
    EXPECT_EQ(fs->Flush(h), error);
    fs->Release(h);
  }
  EXPECT_EQ(amiga.files.count("DH0:lost"), 0u);
}

TEST_F(AmigaFsTest, ChangingPartOfAFileSendsItWholeWithTheChange) {
  uint64_t h = 0;
  ASSERT_EQ(fs->Open("/DH0/ReadMe", O_WRONLY, &h), 0);
  EXPECT_EQ(fs->Write(h, "J", 1, 0), 1);
  EXPECT_EQ(fs->Release(h), 0);  // a close without its flush still sends
  EXPECT_EQ(amiga.files["DH0:ReadMe"], (Bytes{'J', 'e', 'l', 'l', 'o'}));

  ASSERT_EQ(fs->Open("/DH0/ReadMe", O_WRONLY | O_APPEND, &h), 0);
  EXPECT_EQ(fs->Write(h, "!", 1, 0), 1);  // appended whatever offset the kernel thought
  EXPECT_EQ(fs->Truncate("/DH0/ReadMe", &h, 3), 0);
  EXPECT_EQ(fs->Write(h, "?", 1, 0), 1);
  EXPECT_EQ(fs->Flush(h), 0);
  EXPECT_EQ(fs->Release(h), 0);
  EXPECT_EQ(amiga.files["DH0:ReadMe"], (Bytes{'J', 'e', 'l', '?'}));

  ASSERT_EQ(fs->Open("/DH0/ReadMe", O_WRONLY | O_TRUNC, &h), 0);
  EXPECT_EQ(fs->Flush(h), 0);
  EXPECT_EQ(fs->Release(h), 0);
  EXPECT_EQ(amiga.files["DH0:ReadMe"], Bytes{});
}

TEST_F(AmigaFsTest, WhatTheLinkCannotDoFailsAtOnceAndChangesNothing) {
  const auto before = amiga.files;
  EXPECT_EQ(fs->Unlink("/DH0/ReadMe"), -EPERM);
  EXPECT_EQ(fs->Rmdir("/DH0/Work"), -EPERM);
  EXPECT_EQ(fs->Rename("/DH0/ReadMe", "/DH0/Other"), -EPERM);
  EXPECT_EQ(fs->Mkdir("/DH0/New"), -EPERM);
  EXPECT_EQ(fs->Chmod("/DH0/ReadMe"), -EPERM);
  EXPECT_EQ(fs->Chown("/DH0/ReadMe"), -EPERM);
  EXPECT_EQ(fs->Truncate("/DH0/ReadMe", nullptr, 1), -EPERM);
  EXPECT_EQ(fs->Unlink("/DH0/Nothing"), -ENOENT);
  uint64_t h = 0;
  EXPECT_EQ(fs->Open("/kickstart.rom", O_WRONLY, &h), -EROFS);
  EXPECT_EQ(fs->Open("/DF0.adf", O_RDWR, &h), -EROFS);
  EXPECT_EQ(fs->Unlink("/DF0.adf"), -EROFS);
  EXPECT_EQ(fs->Create("/kickstart.rom", &h), -EROFS);
  EXPECT_EQ(fs->Create("/newvolume", &h), -EPERM);
  EXPECT_EQ(fs->Utimens("/DH0/ReadMe"), 0);
  EXPECT_TRUE(amiga.sent.empty());
  EXPECT_EQ(amiga.files, before);
}

TEST_F(AmigaFsTest, AReadOnlyMountRefusesEveryChangeWithEROFS) {
  Make(true);
  uint64_t h = 0;
  EXPECT_EQ(fs->Create("/DH0/new", &h), -EROFS);
  EXPECT_EQ(fs->Open("/DH0/ReadMe", O_WRONLY, &h), -EROFS);
  EXPECT_EQ(fs->Open("/DH0/ReadMe", O_RDONLY | O_TRUNC, &h), -EROFS);
  EXPECT_EQ(fs->Unlink("/DH0/ReadMe"), -EROFS);
  EXPECT_EQ(fs->Mkdir("/DH0/New"), -EROFS);
  EXPECT_EQ(fs->Utimens("/DH0/ReadMe"), -EROFS);
  Attr attr;
  ASSERT_EQ(fs->GetAttr("/DH0/ReadMe", &attr), 0);
  EXPECT_FALSE(attr.writable);
  EXPECT_EQ(ReadAll("/DH0/ReadMe"), (Bytes{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_TRUE(amiga.sent.empty());
}

TEST_F(AmigaFsTest, NamesTheAmigaCannotHoldAreRefused) {
  uint64_t h = 0;
  EXPECT_EQ(fs->Create("/DH0/\xE2\x82\xAC", &h), -EILSEQ);  // the euro sign is not Latin-1
  EXPECT_EQ(fs->Create("/DH0/RAM:x", &h), -EINVAL);         // would name another volume
  EXPECT_EQ(fs->Create("/DH0/" + std::string(300, 'n'), &h), -ENAMETOOLONG);
  EXPECT_EQ(fs->Create("/DH0/Work", &h), -EISDIR);
  ASSERT_EQ(fs->Create("/DH0/Caf\xC3\xA9", &h), 0);
  EXPECT_EQ(fs->Release(h), 0);
  EXPECT_EQ(amiga.sent, (Names{"DH0:Caf\xE9"}));
  // Overwriting an existing file keeps the Amiga's spelling of its name.
  ASSERT_EQ(fs->Create("/DH0/readme", &h), 0);
  EXPECT_EQ(fs->Release(h), 0);
  EXPECT_EQ(amiga.sent.back(), "DH0:ReadMe");
}

TEST_F(AmigaFsTest, AFailedRequestGivesEIOAndTheNextOneTriesAgain) {
  amiga.failListings = true;
  Attr attr;
  EXPECT_EQ(fs->GetAttr("/DH0", &attr), -EIO);
  amiga.failListings = false;
  EXPECT_EQ(fs->GetAttr("/DH0", &attr), 0);
  amiga.transferResult = LinkResult::kFailed;
  uint64_t h = 0;
  EXPECT_EQ(fs->Open("/DH0/ReadMe", O_RDONLY, &h), -EIO);
  amiga.transferResult = LinkResult::kDone;
  EXPECT_EQ(ReadAll("/DH0/ReadMe"), (Bytes{'h', 'e', 'l', 'l', 'o'}));
  // A file that vanished since it was listed: ENOENT, and the folder is listed afresh.
  amiga.files.erase("DH0:My File");
  const int listings = amiga.directoryCalls;
  EXPECT_EQ(fs->Open("/DH0/My File", O_RDONLY, &h), -ENOENT);
  EXPECT_EQ(fs->GetAttr("/DH0/Work", &attr), 0);
  EXPECT_EQ(amiga.directoryCalls, listings + 1);
}

TEST_F(AmigaFsTest, TheLocalCopiesGoWithTheFileSystem) {
  ReadAll("/DH0/ReadMe");
  uint64_t h = 0;
  ASSERT_EQ(WriteAll("/DH0/w", {'1'}, &h), 0);
  EXPECT_FALSE(std::filesystem::is_empty(dir.path()));
  fs.reset();
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace mivo::mount
