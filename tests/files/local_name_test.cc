// The local file's name that a file sent to the Amiga keeps.
#include "files/local_name.h"

#include <gtest/gtest.h>

#include <vector>

namespace mivo {
namespace {

struct NameCase {
  const char* path;
  const char* name;
};

TEST(LocalFileTitle, IsTheNameWithoutItsFoldersOrDrive) {
  const std::vector<NameCase> cases = {
      {"C:\\d\\a.txt", "a.txt"},
      {"d/a.txt", "a.txt"},
      {"C:/d/a.txt", "a.txt"},
      {"a.txt", "a.txt"},
      {"/home/me/notes.txt", "notes.txt"},
      {"notes.txt", "notes.txt"},
      {"C:\\d/e\\a.txt", "a.txt"},            // separators mixed, as Windows takes them
      {"\\\\server\\share\\a.txt", "a.txt"},  // a network path
      {"C:a.txt", "a.txt"},                   // the drive's current folder
      {"z:\\a b.txt", "a b.txt"},
      {"Диск-été.bin", "Диск-été.bin"},
      // A folder, not a file: nothing to name.
      {"C:\\d\\", ""},
      {"d/", ""},
      {"C:\\", ""},
      {"C:", ""},
      {"", ""},
  };
  for (const NameCase& c : cases) EXPECT_EQ(LocalFileTitle(c.path), c.name) << c.path;
}

}  // namespace
}  // namespace mivo
