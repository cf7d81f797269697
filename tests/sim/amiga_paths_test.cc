// Amiga paths land inside the served folders or nowhere.
#include "sim/amiga_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/process.h"

namespace mivo::sim {
namespace {

namespace fs = std::filesystem;

// Each test gets its own tree: the volume folders dh0 and ram, with outside as their sibling. The
// file in outside really exists, so a path leading there is refused for where it ends, not because
// nothing is there.
class AmigaPathsTest : public ::testing::Test {
 protected:
  AmigaPathsTest() {
    const fs::path root = dir.File("dh0");
    fs::create_directories(root / "S");
    fs::create_directories(dir.File("outside"));
    std::ofstream(root / "ReadMe.txt") << "hi";
    std::ofstream(root / "S" / "Startup-Sequence") << "s";
    std::ofstream(dir.File("outside/secret")) << "no";
    // Two links leave the volume, one to a file and one to a folder; link-in stays inside and
    // shows that links as such are readable.
    fs::create_symlink(dir.File("outside/secret"), root / "link-out");
    fs::create_symlink(dir.File("outside"), root / "dir-out");
    fs::create_symlink(root / "ReadMe.txt", root / "link-in");
    fs::create_directories(dir.File("ram"));
    volumes = {{"DH0", root.string()}, {"RAM", dir.File("ram")}};
  }
  std::optional<std::string> Read(const std::string& path) {
    return ResolveAmigaPath(volumes, path, PathUse::kRead);
  }
  std::optional<std::string> Write(const std::string& path) {
    return ResolveAmigaPath(volumes, path, PathUse::kWrite);
  }

  mivo::testing::TempDir dir;
  std::vector<Volume> volumes;
};

TEST_F(AmigaPathsTest, FilesInsideAVolumeAreFound) {
  // Answers are compared with the link-free path, since the temporary folder may itself lie behind
  // a symlink.
  const std::string root = fs::canonical(dir.File("dh0")).string();
  EXPECT_EQ(Read("DH0:ReadMe.txt"), root + "/ReadMe.txt");
  EXPECT_EQ(Read("dh0:S/Startup-Sequence"), root + "/S/Startup-Sequence");
  EXPECT_EQ(Read("DH0:link-in"), root + "/ReadMe.txt");  // a link that stays inside
  EXPECT_EQ(Write("DH0:new.txt"), root + "/new.txt");
  EXPECT_EQ(Write("Ram:new"), fs::canonical(dir.File("ram")).string() + "/new");
  EXPECT_EQ(Write("DH0:ReadMe.txt"), root + "/ReadMe.txt");  // replacing a file is fine
}

TEST_F(AmigaPathsTest, NothingOutsideTheVolumesIsReachable) {
  // In DH0:S/../../outside/secret the first .. returns to dh0 and the second leaves it.
  // DH0:./ReadMe.txt is refused although its file is inside.
  for (const char* path :
       {"DH0:../outside/secret", "DH0:S/../../outside/secret", "DH0:/outside", "DH0:S//x",
        "DH0:./ReadMe.txt", "/etc/passwd", "ReadMe.txt", "DF1:x", "DH0:", "DH0:S", "DH0:link-out",
        "DH0:dir-out/secret", "DH0:S:x", "DH0:ReadMe.txt/"}) {
    EXPECT_FALSE(Read(path)) << path;
  }
  // Writing is stricter about links: link-in is refused here though reading accepts it. For
  // missing/new the parent folder does not exist.
  for (const char* path : {"DH0:../x", "DH0:dir-out/new", "DH0:link-out", "DH0:link-in", "DH0:S",
                           "DH0:missing/new", "DH0:", "DH0:S/", "RAM:.."}) {
    EXPECT_FALSE(Write(path)) << path;
  }
}

}  // namespace
}  // namespace mivo::sim
