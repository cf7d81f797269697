#include "browser/remote_path.h"

#include <gtest/gtest.h>

#include <string>

namespace mivo {
namespace {

TEST(RemotePath, JoinPath) {
  struct Case {
    std::string path, entry, joined;
  };
  // A slash goes in unless the path ends in a colon; an empty path gets one too, hence "/DF0:".
  const Case cases[] = {
      {"DH0:", "Work", "DH0:Work"},
      {"DH0:Work", "src", "DH0:Work/src"},
      {"DH0:Work", "", "DH0:Work/"},
      {"", "DF0:", "/DF0:"},
      {"", "", "/"},
      {"DH0:Work", "readme [FILE]", "DH0:Work/readme [FILE]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JoinPath(c.path, c.entry), c.joined) << c.path << " + " << c.entry;
  }
}

TEST(RemotePath, CutToParent) {
  struct Case {
    std::string path, cut;
    bool found;
  };
  // The cut falls at the last slash or colon, whichever comes later: a slash goes, a colon stays,
  // so "DH0:a/b:c" becomes "DH0:a/b:". With neither, the text is unchanged and the result false.
  const Case cases[] = {
      {"DH0:Work/src", "DH0:Work", true},
      {"DH0:Work", "DH0:", true},
      {"DH0:", "DH0:", true},
      {"/DF0:", "/DF0:", true},
      {"DH0:Work/", "DH0:Work", true},
      {"DH0:a/b:c", "DH0:a/b:", true},
      {"/Work", "", true},
      {"Work", "Work", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    std::string path = c.path;
    EXPECT_EQ(CutToParent(path), c.found) << c.path;
    EXPECT_EQ(path, c.cut) << c.path;
  }
}

TEST(RemotePath, CutAtLastSpace) {
  struct Case {
    std::string text, cut;
  };
  const Case cases[] = {
      {"DH0:Work/readme [FILE]", "DH0:Work/readme"},
      {"DH0:Work/src", "DH0:Work/src"},
      {"a b c", "a b"},
      {" abc", " abc"},  // the first character is never looked at
      {"  x", " "},
      {"abc ", "abc"},
      {" ", " "},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    CutAtLastSpace(text);
    EXPECT_EQ(text, c.cut) << '"' << c.text << '"';
  }
}

TEST(RemotePath, MakeSendDestination) {
  EXPECT_EQ(MakeSendDestination("", "game.adf"), "RAM:game.adf");
  EXPECT_EQ(MakeSendDestination("DH0:", "game.adf"), "DH0:game.adf");
  EXPECT_EQ(MakeSendDestination("DH0:Work", "game.adf"), "DH0:Work/game.adf");
}

TEST(RemotePath, TitleText) {
  EXPECT_EQ(TitleText("DH0:Work/src"), "VODORARAVAVIRI(v0.5)-DH0:Work/src");
  EXPECT_EQ(TitleText(""), "VODORARAVAVIRI(v0.5)-");
  // A percent sign must come through literally, not be read as a format.
  EXPECT_EQ(TitleText("100%s"), "VODORARAVAVIRI(v0.5)-100%s");
}

}  // namespace
}  // namespace mivo
