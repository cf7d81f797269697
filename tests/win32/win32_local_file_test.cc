// Local files on Windows: names outside the ANSI code page, a received file
// replacing the old one only when complete, and the aligner refusing to write
// over its own source whatever the destination's spelling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "align/aligner.h"
#include "files/local_file.h"
#include "files/part_file.h"
#include "tests/align/hunk_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/win32/wine_rig.h"

namespace mivo {
namespace {

using testing::WideFileExists;
using testing::WideTempDir;

// A file that cannot be opened and an empty file both come back as an empty vector, and the error
// text is dropped. Comparing the result with non-empty expected bytes therefore fails the test in
// either case.
std::vector<uint8_t> ReadWhole(const std::string& path) {
  std::string error;
  auto file = LocalFile::OpenForReading(path, &error);
  if (!file) return {};
  // The size is held at zero or above before the cast, because a negative size turned into size_t
  // would ask for an enormous buffer.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(file->Size(), 0)));
  // There is one read, and the vector is then cut to the count it returned. A short read shows up
  // as a shorter vector, not as a tail of zero bytes.
  bytes.resize(file->Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
  return bytes;
}

// An ASSERT in a helper returns from the helper only, so the calling test records the failure but
// still runs on.
void WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
  auto file = LocalFile::CreateAnew(path);
  ASSERT_NE(file, nullptr) << path;
  ASSERT_EQ(file->Write(bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.size());
}

// The names are UTF-8 written as byte escapes, so they do not depend on how the compiler reads the
// source. Tests below pick entries 2 and 3 by index because they lie outside the Western code
// page, so keep the order when adding names.
const char* const kNames[] = {
    "plain.adf",
    "\xc3\xa9t\xc3\xa9.rom",                 // été.rom: in the Western code page
    "\xd0\x94\xd0\xb8\xd1\x81\xd0\xba.adf",  // Диск.adf: outside it
    "\xe6\x97\xa5\xe6\x9c\xac.txt",          // 日本.txt: in no single-byte code page
};

TEST(Win32LocalFile, NamesOutsideTheAnsiCodePageKeepTheirBytes) {
  WideTempDir dir;
  ASSERT_FALSE(dir.path().empty());
  // 70000 is more than 16 bits can count: a length cut to 16 bits would leave 70000 - 65536 = 4464
  // bytes, and the comparison below would fail.
  const auto bytes = testing::Pattern(70000, 3);
  for (const char* name : kNames) {
    const std::string path = dir.File(name);
    WriteWhole(path, bytes);
    // The name on disk is checked separately, since writing and reading both go through LocalFile
    // and would agree with each other even on a wrongly converted name.
    EXPECT_TRUE(WideFileExists(path)) << name;
    EXPECT_EQ(ReadWhole(path), bytes) << name;
  }
}

TEST(Win32LocalFile, BinaryBytesAreNotTranslated) {
  WideTempDir dir;
  // Each byte here is one that a text-mode stream would alter: CR LF would shrink to LF on
  // reading, a lone LF would grow to CR LF on writing, and 0x1A would end the read early. The zero
  // would cut short anything handled as a C string.
  const std::vector<uint8_t> bytes = {'\r', '\n', 0x1A, '\n', 0, 0xFF, '\r'};
  WriteWhole(dir.File("eol.bin"), bytes);
  EXPECT_EQ(ReadWhole(dir.File("eol.bin")), bytes);
}

TEST(Win32LocalFile, AFolderIsNeitherReadNorCreatedAsAFile) {
  WideTempDir dir;
  std::string error;
  EXPECT_EQ(LocalFile::OpenForReading(dir.path(), &error), nullptr);
  EXPECT_FALSE(CanCreateFile(dir.path(), &error));
  EXPECT_FALSE(CanCreateFile(dir.File("no-such-folder\\x.rom"), &error));
  // The accepted case shows that the refusals above come from the paths themselves and not from a
  // check that turns everything down.
  EXPECT_TRUE(CanCreateFile(dir.File(kNames[2]), &error)) << error;
}

TEST(Win32LocalFile, ADeviceIsNeitherReadNorWrittenAsAFile) {
  // Windows matches device names without regard to case, so both spellings have to be caught.
  for (const char* device : {"NUL", "nul"}) {
    SCOPED_TRACE(device);
    std::string error;
    EXPECT_EQ(LocalFile::OpenForReading(device, &error), nullptr);
    EXPECT_NE(error.find("a device, not a regular file"), std::string::npos) << error;
    EXPECT_EQ(LocalFile::CreateAnew(device, &error), nullptr);
    EXPECT_FALSE(CanCreateFile(device, &error));
    PartFile part;
    EXPECT_FALSE(OpenPartFile(device, part, &error));
    // A refused open must leave the PartFile without a file, so that a caller has nothing to write
    // to or commit.
    EXPECT_EQ(part.file, nullptr);
  }
}

TEST(Win32LocalFile, ATemporaryFolderUnderANonAnsiNameIsSpelledInAscii) {
  WideTempDir dir;  // its own name holds characters outside every ANSI code page
  const std::wstring base = win32::Widen(dir.path()) + L"\\";
  wchar_t before[MAX_PATH + 1] = {};
  GetEnvironmentVariableW(L"TMP", before, MAX_PATH + 1);
  // Windows looks for the temporary folder in TMP first and then in TEMP, so both are pointed at
  // the folder with the non-ANSI name.
  SetEnvironmentVariableW(L"TMP", base.c_str());
  SetEnvironmentVariableW(L"TEMP", base.c_str());
  std::string error;
  const std::string made = MakeTemporaryFolder("mivo-demo-", &error);
  SetEnvironmentVariableW(L"TMP", before);
  SetEnvironmentVariableW(L"TEMP", before);
  ASSERT_FALSE(made.empty()) << error;
  // Without the cast, a signed char would let non-ASCII bytes through: 0xC3 would be -61, which is
  // below 0x80.
  EXPECT_TRUE(std::all_of(made.begin(), made.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80;
  })) << made;
  // The ANSI call is deliberate: it finds the folder only if the narrow spelling works as it
  // stands. The value for failure has all bits set, the directory bit included, so it must be
  // ruled out before that bit is tested.
  const DWORD attributes = GetFileAttributesA(made.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << made;
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(Win32PartFile, ACompleteReceiveReplacesTheOldFileByAnyName) {
  WideTempDir dir;
  for (const char* name : kNames) {
    const std::string target = dir.File(name);
    // The target exists beforehand with other contents, so the commit has to replace a file and
    // not merely create one.
    WriteWhole(target, {1, 2, 3});
    PartFile part;
    std::string error;
    ASSERT_TRUE(OpenPartFile(target, part, &error)) << error;
    EXPECT_TRUE(WideFileExists(target + ".part")) << name;
    const auto bytes = testing::Pattern(5000, 9);
    ASSERT_EQ(part.file->Write(bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.size());
    ASSERT_TRUE(CommitPartFile(part)) << name;
    EXPECT_EQ(ReadWhole(target), bytes) << name;
    EXPECT_FALSE(WideFileExists(target + ".part")) << name;
  }
}

TEST(Win32PartFile, AnUnfinishedReceiveLeavesTheOldFileAlone) {
  WideTempDir dir;
  const std::string target = dir.File(kNames[3]);
  WriteWhole(target, {7, 7, 7});
  PartFile part;
  ASSERT_TRUE(OpenPartFile(target, part));
  const uint8_t some[] = {1, 2};
  part.file->Write(some, 2);
  // Keeping the part file ends the receive without a commit: the two bytes received stay under the
  // .part name and the target still holds its three old bytes.
  EXPECT_TRUE(KeepPartFile(part));
  EXPECT_EQ(ReadWhole(target), (std::vector<uint8_t>{7, 7, 7}));
  EXPECT_EQ(ReadWhole(target + ".part"), (std::vector<uint8_t>{1, 2}));
}

TEST(Win32PartFile, ATargetWithTwoNamesIsWrittenInPlace) {
  WideTempDir dir;
  const std::string target = dir.File(kNames[2]);
  const std::string other = dir.File(kNames[3]);
  WriteWhole(target, {1, 2, 3});
  // The new name comes first and the existing file second. Both names now lead to one file, and
  // moving a finished part file over one of them would split the pair, leaving the other name with
  // {1, 2, 3}. That is why both names are read back below.
  ASSERT_TRUE(CreateHardLinkW(win32::Widen(other).c_str(), win32::Widen(target).c_str(), nullptr));
  PartFile part;
  ASSERT_TRUE(OpenPartFile(target, part));
  const auto bytes = testing::Pattern(3000, 4);
  ASSERT_EQ(part.file->Write(bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.size());
  ASSERT_TRUE(CommitPartFile(part));
  EXPECT_TRUE(part.writtenInPlace);
  EXPECT_EQ(ReadWhole(target), bytes);
  EXPECT_EQ(ReadWhole(other), bytes);
  EXPECT_FALSE(WideFileExists(target + ".part"));
}

TEST(Win32PartFile, AReadOnlyTargetIsRefused) {
  WideTempDir dir;
  const std::string target = dir.File("locked.rom");
  WriteWhole(target, {1});
  ASSERT_TRUE(SetFileAttributesW(win32::Widen(target).c_str(), FILE_ATTRIBUTE_READONLY));
  PartFile part;
  std::string error;
  EXPECT_FALSE(OpenPartFile(target, part, &error));
  EXPECT_NE(error.find("locked.rom"), std::string::npos) << error;
  // Windows does not delete a file marked read-only, so the mark is taken off before the folder is
  // cleared away.
  SetFileAttributesW(win32::Widen(target).c_str(), FILE_ATTRIBUTE_NORMAL);
}

std::string Upper(std::string text) {
  // toupper is undefined for negative values other than EOF, hence the unsigned char parameter.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

TEST(Win32Aligner, NoSpellingOfTheSourceIsWrittenOver) {
  WideTempDir dir;
  const std::string source = dir.File("prog");
  const auto original = testing::OneCodeHunk(10);
  WriteWhole(source, original);
  std::string forward = source;
  std::replace(forward.begin(), forward.end(), '\\', '/');
  // The last spelling climbs out of the folder and comes back in by its own name: for C:\\t\\d it
  // is C:\\t\\d\\..\\d\\prog. Comparing strings would catch only the first entry.
  const std::string spellings[] = {
      source, Upper(source), forward, dir.path() + "\\.\\prog",
      dir.path() + "\\..\\" + dir.path().substr(dir.path().find_last_of('\\') + 1) + "\\prog"};
  for (const auto& dest : spellings) {
    const AlignFileResult result = AlignExecutable(source, dest, 200);
    EXPECT_EQ(result.result, Outcome::kLocalFile) << dest;
    // The message must quote the destination as the caller spelled it, not in a resolved form.
    EXPECT_EQ(result.message, "The destination " + dest +
                                  " cannot be written: it is the source "
                                  "file itself");
    EXPECT_EQ(ReadWhole(source), original) << dest;
  }
}

TEST(Win32Aligner, WritesAndReplacesUnderANameOutsideTheAnsiCodePage) {
  WideTempDir dir;
  const std::string source = dir.File(kNames[2]);
  const std::string dest = dir.File(kNames[3]);
  WriteWhole(source, testing::OneCodeHunk(10));
  WriteWhole(dest, {9, 9});
  ASSERT_EQ(AlignExecutable(source, dest, 200).result, Outcome::kComplete);
  const auto aligned = ReadWhole(dest);
  // The old destination held 2 bytes, and 2 % 200 is 2, so a file left untouched fails here. An
  // empty file would pass, since 0 % 200 is 0, and the next line excludes that.
  EXPECT_EQ(aligned.size() % 200, 0u);
  EXPECT_FALSE(aligned.empty());
}

}  // namespace
}  // namespace mivo
