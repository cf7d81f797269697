#include "app/navigation.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/app_texts.h"
#include "app/navigation_texts.h"
#include "app/status_rows.h"
#include "link/link_texts.h"
#include "tests/support/memory_line.h"
#include "tests/support/scripted_ui.h"

namespace mivo {
namespace {

using testing::MemoryLine;
using testing::ScriptedUi;

std::string Dir(const std::string& name) { return std::string("\0\0\0\0", 4) + name + "  \n"; }
std::string File(const std::string& name) { return std::string("\x01\0\0\0", 4) + name + "\n"; }

// The companion on the in-memory line: answers the probe when connected, and
// the listings from a table of directories.
struct Rig {
  MemoryLine* line = nullptr;
  StatusRows rows;
  ScriptedUi ui;
  ProgramState state;
  bool connected = true;
  std::map<std::string, std::string> directories;  // path -> DCMD answer
  std::vector<std::string> listed;  // the paths asked for with "DCMD", and "DINF"/"DDIR"
  bool pathNext = false;

  Rig() {
    auto port = std::make_unique<MemoryLine>();
    line = port.get();
    state.portHandle = std::move(port);
    LoadContext(state);
    state.context.statusList = &rows;
    directories[""] = "";
    line->OnWrite([this](MemoryLine& l, const std::vector<uint8_t>& written) {
      std::string text(written.begin(), written.end());
      if (pathNext) {
        pathNext = false;
        text.pop_back();  // the NUL
        listed.push_back(text);
        // A directory it does not have is refused.
        if (!directories.count(text)) {
          l.Deliver("NONO");
          return;
        }
        l.Deliver("OKOK");
        l.DeliverAfter(20, directories[text]);
      } else if (text == words::kCon) {
        if (connected) l.DeliverAfter(5, "CONT");
      } else if (text == words::kDcmd) {
        pathNext = true;
        l.Deliver("OKOK");
      } else if (text == words::kDinf) {
        listed.push_back("DINF");
        l.Deliver("OKOK");
        l.DeliverAfter(20, "Mounted volumes:\nDF0:   880K\nDH0:   20M\nRAM:   0K\n");
      } else if (text == words::kDdir) {
        listed.push_back("DDIR");
        l.Deliver("OKOK");
        l.DeliverAfter(20, std::string("\0\0\0\0", 4) + "alpha " + std::string("\0\0\0\0", 4) + "beta ");
      }
    });
  }

  // Selects the row that shows `text`; fails the test when there is none.
  void Select(const std::string& text) {
    const auto all = rows.Rows();
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i] == text) {
        rows.Select(static_cast<int>(i));
        return;
      }
    }
    ADD_FAILURE() << "no row " << text;
  }
  void ShowListing(std::vector<std::string> entries) {
    rows.Reset();
    for (size_t i = 0; i < entries.size(); ++i) rows.Insert(static_cast<int>(i), entries[i]);
    state.listingState = 1;
  }
};

TEST(Navigation, DriveListsTheVolumesAndOpeningGoesDownOneLevelAtATime) {
  Rig rig;
  rig.directories["DH0:"] = Dir("Work") + File("readme");
  rig.directories["DH0:Work"] = Dir("src") + Dir("docs");
  rig.directories["DH0:Work/src"] = File("main.c");
  rig.state.remotePath = "DH0:Old";

  int listed = 0;
  EXPECT_TRUE(ListDrives(rig.state, rig.ui, &listed));
  EXPECT_EQ(listed, 1);
  EXPECT_EQ(rig.state.remotePath, "");
  EXPECT_EQ(rig.state.listingState, 1);
  EXPECT_EQ(rig.rows.Rows(), (std::vector<std::string>{"DF0:", "DH0:", "RAM:"}));

  const struct {
    std::string entry, path;
    std::vector<std::string> rows;
  } steps[] = {
      {"DH0:", "DH0:", {"Work", "readme [FILE]"}},
      {"Work", "DH0:Work", {"src", "docs"}},
      {"src", "DH0:Work/src", {"main.c [FILE]"}},
  };
  for (const auto& step : steps) {
    rig.Select(step.entry);
    OpenSelectedEntry(rig.state, rig.ui);
    EXPECT_EQ(rig.state.remotePath, step.path);
    EXPECT_EQ(rig.listed.back(), step.path);
    EXPECT_EQ(rig.rows.Rows(), step.rows);
    EXPECT_EQ(rig.state.listingState, 1);
  }
  EXPECT_TRUE(rig.ui.shown.empty());
  EXPECT_EQ(std::string(rig.state.entryText.data()), "src");

  RefreshTitle(rig.state, rig.ui);
  EXPECT_EQ(rig.ui.titles.back(), "VODORARAVAVIRI(v0.5)-DH0:Work/src");
  EXPECT_EQ(std::string(rig.state.statusText.data()), rig.ui.titles.back());
}

TEST(Navigation, ParentGoesUpAndStaysAtTheRootListingItAgain) {
  Rig rig;
  rig.directories["DH0:"] = Dir("Work");
  rig.directories["DH0:Work"] = Dir("src");
  rig.state.remotePath = "DH0:Work/src";
  rig.state.listingState = 0;  // a job's status rows are shown
  for (const std::string expected : {"DH0:Work", "DH0:", "DH0:"}) {
    GoToParent(rig.state, rig.ui);
    EXPECT_EQ(rig.state.remotePath, expected);
    EXPECT_EQ(rig.listed.back(), expected);
    EXPECT_EQ(rig.state.listingState, 1);
  }
  EXPECT_EQ(rig.listed.size(), 3u);
  EXPECT_EQ(rig.rows.Rows(), std::vector<std::string>{"Work"});
}

TEST(Navigation, ParentAndUpdateListNothingWithoutASeparatorOrAPath) {
  struct Case {
    const char* name;
    std::string path;
    void (*step)(ProgramState&, Ui&);
    size_t listings;
  };
  const Case cases[] = {
      {"Parent without a separator", "Work", GoToParent, 0},
      {"Parent with the empty path", "", GoToParent, 0},
      {"Update with the empty path", "", UpdateListing, 0},
      {"Update", "DH0:Work", UpdateListing, 1},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.state.remotePath = c.path;
    c.step(rig.state, rig.ui);
    EXPECT_EQ(rig.state.remotePath, c.path) << c.name;
    EXPECT_EQ(rig.listed.size(), c.listings) << c.name;
    EXPECT_EQ(rig.state.listingState, c.listings ? 1 : 0) << c.name;
  }
}

TEST(Navigation, AFailedProbeShowsTheBoxAndChangesNothing) {
  struct Case {
    const char* name;
    void (*step)(ProgramState&, Ui&);
  };
  const Case cases[] = {
      {"open", OpenSelectedEntry},
      {"parent", GoToParent},
      {"update", UpdateListing},
      {"receive", [](ProgramState& s, Ui& u) { ReceiveSelectedEntry(s, u, nullptr); }},
      {"short listing", [](ProgramState& s, Ui& u) { ListDirectoryShortHere(s, u); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.connected = false;
    rig.ShowListing({"Work", "readme [FILE]"});
    rig.Select("Work");
    rig.state.remotePath = "DH0:Work/src";
    c.step(rig.state, rig.ui);
    EXPECT_EQ(rig.state.remotePath, "DH0:Work/src");
    EXPECT_EQ(rig.state.listingState, 1);
    EXPECT_TRUE(rig.listed.empty());
    ASSERT_EQ(rig.ui.shown.size(), 1u);
    EXPECT_EQ(rig.ui.shown[0].text, texts::kNotConnected);
    EXPECT_EQ(rig.ui.shown[0].caption, texts::kConnectionErrorCaption);
    EXPECT_TRUE(rig.ui.saveRequests.empty());
  }
  // Drive empties the path before it probes.
  Rig rig;
  rig.connected = false;
  rig.state.remotePath = "DH0:Work";
  EXPECT_FALSE(ListDrives(rig.state, rig.ui));
  EXPECT_EQ(rig.state.remotePath, "");
  EXPECT_EQ(rig.state.listingState, 0);
  EXPECT_EQ(rig.ui.shown.size(), 1u);
}

TEST(Navigation, OpeningWithoutAListingOrWithAnEmptyEntryListsNothing) {
  {
    SCOPED_TRACE("status rows shown");
    Rig rig;
    rig.rows.Insert(0, "Reception de la ROM");
    rig.rows.Select(0);
    rig.state.remotePath = "DH0:";
    OpenSelectedEntry(rig.state, rig.ui);
    EXPECT_EQ(rig.state.remotePath, "DH0:");
    EXPECT_TRUE(rig.listed.empty());
    EXPECT_TRUE(rig.ui.shown.empty()) << "the probe ran and succeeded";
    EXPECT_EQ(rig.line->written().size(), 4u) << "only the probe";
  }
  {
    SCOPED_TRACE("empty entry");
    Rig rig;
    rig.ShowListing({""});
    rig.rows.Select(0);
    rig.state.remotePath = "DH0:Work";
    OpenSelectedEntry(rig.state, rig.ui);
    EXPECT_EQ(rig.state.remotePath, "DH0:Work/");
    EXPECT_TRUE(rig.listed.empty());
  }
  {
    SCOPED_TRACE("no entry selected");
    Rig rig;
    rig.ShowListing({"Work"});
    rig.state.remotePath = "DH0:";
    OpenSelectedEntry(rig.state, rig.ui);
    EXPECT_EQ(rig.state.remotePath, "DH0:");
    EXPECT_TRUE(rig.listed.empty());
  }
}

TEST(Navigation, ReceiveAsksForTheFileAndCutsThePathBackWhateverTheChooserDid) {
  struct Case {
    std::string path, entry, asked, after;
  };
  const Case cases[] = {
      {"DH0:Work", "readme [FILE]", "DH0:Work/readme", "DH0:Work"},
      {"DH0:", "readme [FILE]", "DH0:readme", "DH0:"},
      {"DH0:Work", "src", "DH0:Work/src", "DH0:Work"},
      {"", "DF0:", "/DF0:", "/DF0:"},
  };
  for (const auto& c : cases) {
    for (bool chosen : {true, false}) {
      SCOPED_TRACE(c.path + " + " + c.entry + (chosen ? ", file chosen" : ", chooser cancelled"));
      Rig rig;
      rig.state.listingState = 0;  // not consulted
      rig.rows.Insert(0, c.entry);
      rig.rows.Select(0);
      rig.state.remotePath = c.path;
      rig.ui.saveAnswers.push_back(chosen ? std::optional<std::string>("/tmp/local.bin")
                                      : std::nullopt);
      std::vector<std::pair<std::string, std::string>> jobs;
      ReceiveSelectedEntry(rig.state, rig.ui, [&jobs](ProgramState& s, const std::string& local) {
        jobs.emplace_back(s.remotePath, local);
      });
      ASSERT_EQ(rig.ui.saveRequests.size(), 1u);
      EXPECT_EQ(rig.ui.saveRequests[0].kind, FileKind::kAny);
      EXPECT_EQ(rig.ui.saveRequests[0].defaultExtension, "");
      if (chosen) {
        EXPECT_EQ(jobs, (std::vector<std::pair<std::string, std::string>>{
                            {c.asked, "/tmp/local.bin"}}));
      } else {
        EXPECT_TRUE(jobs.empty());
      }
      EXPECT_EQ(rig.state.remotePath, c.after);
      EXPECT_TRUE(rig.listed.empty()) << "no listing";
    }
  }
}

TEST(Navigation, ARefusedListingStillCountsAsAListing) {
  Rig rig;
  rig.rows.Insert(0, "Reception de la ROM");
  rig.state.remotePath = "DH0:Gone";
  EXPECT_EQ(ListCurrentPath(rig.state), -1);
  EXPECT_EQ(rig.rows.Count(), 0);
  UpdateListing(rig.state, rig.ui);
  EXPECT_EQ(rig.state.listingState, 1);
  EXPECT_EQ(rig.listed, (std::vector<std::string>{"DH0:Gone", "DH0:Gone"}));
  EXPECT_TRUE(rig.ui.shown.empty());
}

TEST(Navigation, TheSendDestinationFollowsThePath) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "RAM:game.adf"}, {"DH0:", "DH0:game.adf"}, {"DH0:Work", "DH0:Work/game.adf"}};
  for (const auto& [path, destination] : cases) {
    Rig rig;
    rig.state.remotePath = path;
    EXPECT_TRUE(SetSendDestination(rig.state, rig.ui, "game.adf"));
    EXPECT_EQ(rig.state.sendDestination, destination);
    EXPECT_EQ(rig.state.remotePath, path);
  }
}

TEST(Navigation, StepsThatWouldOverflowAreRefusedWithAMessage) {
  const std::string deep = "DH0:" + std::string(246, 'd');  // 250 characters
  const auto refused = [](Rig& rig, const char* text, const std::string& path) {
    ASSERT_EQ(rig.ui.shown.size(), 1u);
    EXPECT_EQ(rig.ui.shown[0].text, text);
    EXPECT_EQ(rig.ui.shown[0].caption, texts::kTooLongCaption);
    EXPECT_EQ(rig.state.remotePath, path);
    EXPECT_TRUE(rig.listed.empty());
  };
  {
    SCOPED_TRACE("open: 255 characters fit, 256 do not");
    Rig rig;
    rig.ShowListing({"abcd", "abcde"});
    rig.state.remotePath = deep;
    rig.Select("abcde");
    OpenSelectedEntry(rig.state, rig.ui);
    refused(rig, texts::kPathTooLongToOpen, deep);
    rig.ui.shown.clear();
    rig.Select("abcd");
    OpenSelectedEntry(rig.state, rig.ui);
    EXPECT_EQ(rig.state.remotePath.size(), 255u);
    EXPECT_EQ(rig.listed.size(), 1u);
    EXPECT_TRUE(rig.ui.shown.empty());
  }
  {
    SCOPED_TRACE("receive");
    Rig rig;
    rig.ShowListing({"a longer name [FILE]"});
    rig.rows.Select(0);
    rig.state.remotePath = deep;
    rig.ui.saveAnswers.push_back("/tmp/x");
    bool started = false;
    ReceiveSelectedEntry(rig.state, rig.ui, [&](ProgramState&, const std::string&) { started = true; });
    refused(rig, texts::kPathTooLongToReceive, deep);
    EXPECT_FALSE(started);
    EXPECT_TRUE(rig.ui.saveRequests.empty());
  }
  {
    SCOPED_TRACE("entry longer than 127 characters");
    Rig rig;
    const std::string row(128, 'r');
    rig.ShowListing({row, std::string(127, 'r')});
    rig.rows.Select(0);
    rig.state.remotePath = "DH0:";
    OpenSelectedEntry(rig.state, rig.ui);
    refused(rig, texts::kEntryTooLong, "DH0:");
    rig.ui.shown.clear();
    rig.rows.Select(1);
    OpenSelectedEntry(rig.state, rig.ui);
    EXPECT_EQ(rig.state.remotePath, "DH0:" + std::string(127, 'r'));
  }
  {
    SCOPED_TRACE("send destination");
    Rig rig;
    rig.state.remotePath = deep;
    rig.state.sendDestination = "RAM:before";
    EXPECT_FALSE(SetSendDestination(rig.state, rig.ui, "game.adf"));
    refused(rig, texts::kDestinationTooLong, deep);
    EXPECT_EQ(rig.state.sendDestination, "RAM:before");
  }
}

TEST(Navigation, TheShortListingKeepsThePath) {
  Rig rig;
  rig.state.remotePath = "DH0:Work";
  int listed = 0;
  EXPECT_TRUE(ListDirectoryShortHere(rig.state, rig.ui, &listed));
  EXPECT_EQ(listed, 1);
  EXPECT_EQ(rig.rows.Rows(), (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(rig.state.remotePath, "DH0:Work");
  EXPECT_EQ(rig.state.listingState, 1);
  EXPECT_EQ(rig.listed, std::vector<std::string>{"DDIR"});
}

}  // namespace
}  // namespace mivo
