// A local file opened for comparing: bytes are held against it, nothing is written.
#include "files/local_file.h"

#include <gtest/gtest.h>

#include "tests/support/file_bytes.h"
#include "tests/support/process.h"

namespace mivo {
namespace {

using testing::Pattern;
using testing::ReadFile;
using testing::WriteFile;

struct CompareCase {
  const char* name;
  std::vector<uint8_t> held;  // what is written to the comparing file, in 1,000-byte pieces
  // -1 when no byte held differs. Holding only the first 3,000 bytes gives -1 too: bytes not
  // written do not count as different.
  int64_t firstDifference;
};

TEST(ComparingFile, FindsTheFirstByteThatDiffersAndChangesNothing) {
  testing::TempDir dir;
  const auto data = Pattern(5000, 3);
  WriteFile(dir.File("f"), data);
  auto changedAt = [&data](size_t at) {
    auto bytes = data;
    // Flipping one bit makes the byte differ whatever its value was.
    bytes[at] ^= 0x01;
    return bytes;
  };
  auto longer = data;
  longer.push_back(0);
  const std::vector<CompareCase> cases = {
      {"the same", data, -1},
      {"first byte", changedAt(0), 0},
      {"inside the third piece", changedAt(2345), 2345},
      {"last byte", changedAt(4999), 4999},
      {"two changes",
       [&] {
         // Two changes in different pieces: 1200 lies in the second, 4000 in the fifth. The
         // smaller offset is expected, so a later difference must not replace the first.
         auto bytes = changedAt(4000);
         bytes[1200] ^= 0x40;
         return bytes;
       }(),
       1200},
      {"one byte more than the file", longer, 5000},
      {"fewer bytes", std::vector<uint8_t>(data.begin(), data.begin() + 3000), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = LocalFile::OpenForComparing(dir.File("f"));
    ASSERT_TRUE(file);
    for (size_t at = 0; at < c.held.size(); at += 1000) {
      // The last piece may be short: with 5,001 bytes, at 5000 it is min(1000, 1) = 1 byte.
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(1000, c.held.size() - at));
      // A piece that differs is still taken as written; the difference shows in firstDifference().
      EXPECT_EQ(FileWrite(file.get(), c.held.data() + at, n), 1);
    }
    EXPECT_EQ(file->compared(), c.held.size());
    EXPECT_EQ(file->firstDifference(), c.firstDifference);
    EXPECT_EQ(file->Size(), 5000);
    // Let go of the file first, so that the check below covers closing it too.
    file.reset();
    EXPECT_EQ(ReadFile(dir.File("f")), data);
  }
}

TEST(ComparingFile, AMissingFileDoesNotOpen) {
  testing::TempDir dir;
  std::string error;
  EXPECT_FALSE(LocalFile::OpenForComparing(dir.File("missing"), &error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

}  // namespace
}  // namespace mivo
