// The aligner as a transformation of bytes: the padding rule, the size
// fields, the memory flags, and every header it must refuse.
#include "align/aligner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "align/align_texts.h"
#include "tests/align/hunk_fixture.h"

namespace mivo {
namespace {

using testing::Longword;

// The source is 40 bytes, and 40 leaves 8 when divided by 16, so 8 zero bytes go between the data
// and the end longword. That is two longwords, so the size at offset 20 and the one at offset 28
// both go from 1 to 3.
TEST(AlignImage, WorkedExampleByteForByte) {
  const std::vector<uint8_t> source = {
      0x00, 0x00, 0x03, 0xF3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,  //
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,  //
      0x00, 0x00, 0x03, 0xE9, 0x00, 0x00, 0x00, 0x01, 0x4E, 0x75, 0x4E, 0x71,  //
      0x00, 0x00, 0x03, 0xF2};
  const std::vector<uint8_t> expected = {
      0x00, 0x00, 0x03, 0xF3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,  //
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03,  //
      0x00, 0x00, 0x03, 0xE9, 0x00, 0x00, 0x00, 0x03, 0x4E, 0x75, 0x4E, 0x71,  //
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xF2};
  const AlignedImage image = AlignImage(source, 16);
  ASSERT_TRUE(image.ok());
  EXPECT_EQ(image.bytes, expected);
}

// All three are in bytes: length is that of the whole source file, and pad is what the aligner has
// to add.
struct PaddingCase {
  uint32_t length;
  uint32_t alignment;
  uint32_t pad;
};

// The padding is alignment - length % alignment, which lies between 1 and the alignment and is
// never 0. For 1,036 and 196 the remainder is 56, so 140 bytes are added; for 1,000 and 200 it is
// 0, so the full 200 are.
TEST(AlignImage, PadsBehindTheFirstHunkData) {
  const PaddingCase cases[] = {
      {1036, 200, 164},    // to six times 200
      {1036, 196, 140},    // to six times 196
      {1000, 200, 200},    // already a multiple: a whole further alignment
      {36, 200, 164},      // a first hunk without data
      {52, 4, 4},          // the smallest alignment
      {40, 8192, 8152},    // the largest the dialog accepts
      {8192, 8192, 8192},  // a multiple of the largest
  };
  for (const PaddingCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " to " + std::to_string(c.alignment));
    // The 36 bytes around the data are 32 up to and including the hunk's size field, and 4 for the
    // end longword.
    const uint32_t longwords = (c.length - 36) / 4;
    const std::vector<uint8_t> source = testing::OneCodeHunk(longwords);
    ASSERT_EQ(source.size(), c.length);
    const AlignedImage image = AlignImage(source, c.alignment);
    ASSERT_TRUE(image.ok());
    ASSERT_EQ(image.bytes.size(), c.length + c.pad);
    EXPECT_EQ(image.bytes.size() % c.alignment, 0u);
    EXPECT_EQ(Longword(image.bytes, 20), longwords + c.pad / 4);  // size table entry 0
    EXPECT_EQ(Longword(image.bytes, 28), longwords + c.pad / 4);  // the hunk's own size
    // Offset just behind the original data. For 1,036 bytes it is 1,032, so with 164 bytes of
    // padding the end longword sits at 1,196, the last four bytes of 1,200.
    const size_t end = 32 + 4 * size_t{longwords};
    // The comparison stops at 20 and resumes at 32 because both size fields, which have to change,
    // lie between.
    EXPECT_TRUE(std::equal(source.begin(), source.begin() + 20, image.bytes.begin()));
    EXPECT_TRUE(std::equal(source.begin() + 32, source.begin() + end, image.bytes.begin() + 32));
    EXPECT_TRUE(std::all_of(image.bytes.begin() + end, image.bytes.begin() + end + c.pad,
                            [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(Longword(image.bytes, end + c.pad), kHunkEnd);
  }
}

TEST(AlignImage, KeepsTheMemoryFlagsOfEntry0) {
  for (const uint32_t flags : {testing::kHunkChip, testing::kHunkFast}) {
    SCOPED_TRACE(flags);
    const std::vector<uint8_t> source = testing::OneCodeHunk(5, flags);  // 56 bytes
    const AlignedImage image = AlignImage(source, 200);
    ASSERT_TRUE(image.ok());
    ASSERT_EQ(image.bytes.size(), 200u);
    // The flags share a longword with the size, so the new size has to be joined to them: 56 bytes
    // get 144 more, which makes 5 + 36 = 41 longwords below the flag bits.
    EXPECT_EQ(Longword(image.bytes, 20), flags | (5 + 144 / 4));
    EXPECT_EQ(Longword(image.bytes, 28), 5u + 144 / 4);  // the hunk's own size has no flags
    // The data copied is the entry without its flags: 5 longwords, then the padding.
    EXPECT_TRUE(std::equal(source.begin() + 32, source.begin() + 52, image.bytes.begin() + 32));
    // The five data longwords end at 52, where the padding starts; it runs up to the end longword
    // at 196.
    EXPECT_EQ(Longword(image.bytes, 52), 0u);
    EXPECT_EQ(Longword(image.bytes, 196), kHunkEnd);
  }
}

TEST(AlignImage, AcceptsCodeOrDataWithFlagsInTheTypeLongword) {
  for (const uint32_t type :
       {kHunkCode, kHunkData, kHunkCode | testing::kHunkChip, kHunkData | testing::kHunkFast}) {
    SCOPED_TRACE(type);
    testing::HunkSpec hunk;
    hunk.type = type;
    hunk.longwords = {7, 8};
    // Two longwords of data make 44 bytes, so 4 bytes of padding reach 48 and the size grows by
    // one longword.
    const AlignedImage image = AlignImage(testing::BuildExecutable({hunk}), 16);
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(Longword(image.bytes, 24), type);  // copied as it was
    EXPECT_EQ(Longword(image.bytes, 28), 2u + 1);
  }
}

TEST(AlignImage, RefusesMalformedSources) {
  for (const testing::MalformedCase& c : testing::MalformedCases()) {
    SCOPED_TRACE(c.name);
    const AlignedImage image = AlignImage(c.bytes, 200);
    EXPECT_EQ(image.status, c.status);
    // A refusal hands back no partial image, so a caller that overlooks the status has no bytes to
    // write.
    EXPECT_TRUE(image.bytes.empty());
  }
}

TEST(AlignImage, RefusesAlignmentsItCannotUse) {
  const std::vector<uint8_t> source = testing::OneCodeHunk(4);
  // The values include 202 and 2, which are even but no multiple of 4: the sizes count longwords,
  // so testing for odd numbers alone would not be enough.
  const std::pair<uint32_t, AlignStatus> cases[] = {
      {0, AlignStatus::kAlignmentZero},
      {2, AlignStatus::kAlignmentNotMultipleOf4},
      {201, AlignStatus::kAlignmentNotMultipleOf4},
      {202, AlignStatus::kAlignmentNotMultipleOf4},
      {0xFFFFFFFF, AlignStatus::kAlignmentNotMultipleOf4},
  };
  for (const auto& [alignment, status] : cases) {
    EXPECT_EQ(AlignImage(source, alignment).status, status) << alignment;
  }
  // The alignment is judged before the bytes: 0 never reaches a division.
  EXPECT_EQ(AlignImage({}, 0).status, AlignStatus::kAlignmentZero);
}

TEST(AlignImage, TakesAtMostFourMebibytes) {
  const std::vector<uint8_t> largest = testing::OneCodeHunk((kMaxAlignSource - 36) / 4);
  // The limit is inclusive: this size is accepted, and the one a byte longer further down is
  // refused.
  ASSERT_EQ(largest.size(), 4194304u);
  const AlignedImage image = AlignImage(largest, 200);
  ASSERT_TRUE(image.ok());
  EXPECT_EQ(image.bytes.size(), 4194400u);  // 20,972 times 200

  std::vector<uint8_t> tooBig = largest;
  tooBig.push_back(0);
  EXPECT_EQ(AlignImage(tooBig, 200).status, AlignStatus::kTooBig);
}

TEST(AlignImage, AHugeAlignmentStillFitsTheSizeFields) {
  // Padding up to an alignment far beyond the source keeps both size fields
  // consistent with the bytes that follow them.
  const std::vector<uint8_t> source = testing::OneCodeHunk(2);
  // 44 bytes become 1,048,576, so nearly the whole image is padding.
  const AlignedImage image = AlignImage(source, 1 << 20);
  ASSERT_TRUE(image.ok());
  ASSERT_EQ(image.bytes.size(), size_t{1} << 20);
  // Reading the image back from its headers shows that the size fields lead to the end longword; a
  // field that disagreed with the padding would send the walk astray.
  const auto walked = testing::WalkExecutable(image.bytes);
  ASSERT_EQ(walked.error, "");
  // Here that is 1,048,540 / 4 = 262,135 longwords.
  EXPECT_EQ(walked.hunks[0].sizeLongwords,
            (image.bytes.size() - 36) / 4);  // all but header and end
}

// The alignment statuses and kNoMemory have empty texts, just as kDone has, so an empty message
// alone does not mean success; the status or result has to be looked at as well.
TEST(AlignStatusMessage, NamesOnlyWhatTheAlignerReportsItself) {
  const std::pair<AlignStatus, std::string> cases[] = {
      {AlignStatus::kTooBig, "Too Big file"},
      {AlignStatus::kNotAmigaObject, "The source file is not an Amiga Object"},
      {AlignStatus::kNotValidExecutable, "The source file is not an valid Amiga executable"},
      {AlignStatus::kDone, ""},
      {AlignStatus::kAlignmentZero, ""},
      {AlignStatus::kAlignmentNotMultipleOf4, ""},
      {AlignStatus::kNoMemory, ""},
  };
  for (const auto& [status, text] : cases) {
    // A scoped enum does not print by itself, hence the cast in the failure text.
    EXPECT_EQ(AlignStatusMessage(status), text) << static_cast<int>(status);
  }
}

// A real executable: code with relocations and symbols, then BSS, data and
// more code; only the first hunk may change, and only by its padding.
TEST(AlignImage, MultiHunkExecutableStaysLoadable) {
  testing::HunkSpec code;
  code.longwords = {0x4EB90000, 0x00000000, 0x41F90000, 0x00000010, 0x4E754E71, 0x00000004, 0x4E75};
  code.tableFlags = testing::kHunkChip;
  // The highest offset is 24, inside the hunk's 28 bytes of data. Padding goes behind that data,
  // so these offsets still point at the same longwords afterwards.
  code.relocations = {{0, {4}}, {1, {12}}, {2, {20, 24}}};
  code.symbols = {"_start", "_main"};
  testing::HunkSpec bss;
  bss.type = kHunkBss;
  // A BSS hunk states how much memory it needs but carries no data in the file, so the aligner's
  // copy of the later hunks must not take this size for bytes to follow.
  bss.bssLongwords = 100;
  testing::HunkSpec data;
  data.type = kHunkData;
  data.longwords = {0, 0xDEADBEEF, 8, 0x12345678, 0};
  data.tableFlags = testing::kHunkFast;
  data.relocations = {{0, {0, 8}}};
  testing::HunkSpec more;
  more.longwords = {0x4E714E71, 0, 0x4E75};
  more.relocations = {{2, {4}}};
  const std::vector<uint8_t> source = testing::BuildExecutable({code, bss, data, more});
  const testing::WalkedExecutable before = testing::WalkExecutable(source);
  // The built file has to pass the walker first, or a later error could come from the fixture and
  // not from the aligner.
  ASSERT_EQ(before.error, "");
  ASSERT_EQ(before.hunks.size(), 4u);

  for (const uint32_t alignment : {16u, 196u, 200u, 8192u}) {
    SCOPED_TRACE(alignment);
    const AlignedImage image = AlignImage(source, alignment);
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image.bytes.size() % alignment, 0u);
    // Derived from the two file sizes, so the checks below test the header fields against the
    // bytes really added.
    const uint32_t padLongwords = static_cast<uint32_t>(image.bytes.size() - source.size()) / 4;
    ASSERT_GT(padLongwords, 0u);

    const testing::WalkedExecutable after = testing::WalkExecutable(image.bytes);
    ASSERT_EQ(after.error, "");
    ASSERT_EQ(after.sizeTable.size(), 4u);
    // Seven is the number of longwords in the code hunk above; its chip flag has to survive the
    // new size.
    EXPECT_EQ(after.sizeTable[0], testing::kHunkChip | (7 + padLongwords));
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(after.sizeTable[i], before.sizeTable[i]) << i;

    ASSERT_EQ(after.hunks.size(), 4u);
    const testing::WalkedHunk& first = after.hunks[0];
    EXPECT_EQ(first.type, kHunkCode);
    EXPECT_EQ(first.sizeLongwords, 7 + padLongwords);
    // The expected data is the old data with zeros appended, which checks the place of the padding
    // as well as its length.
    std::vector<uint8_t> padded = before.hunks[0].data;
    padded.resize(padded.size() + 4 * size_t{padLongwords}, 0);
    EXPECT_EQ(first.data, padded);
    // These blocks follow the first hunk's data and so move back by the padding; their contents
    // must not change with their place.
    EXPECT_EQ(first.relocations, before.hunks[0].relocations);
    EXPECT_EQ(first.symbols, before.hunks[0].symbols);
    // Later hunks are compared by content, since their file offsets all shift by the padding.
    for (size_t i = 1; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(after.hunks[i].type, before.hunks[i].type);
      EXPECT_EQ(after.hunks[i].sizeLongwords, before.hunks[i].sizeLongwords);
      EXPECT_EQ(after.hunks[i].data, before.hunks[i].data);
      EXPECT_EQ(after.hunks[i].relocations, before.hunks[i].relocations);
    }
  }
}

}  // namespace
}  // namespace mivo
