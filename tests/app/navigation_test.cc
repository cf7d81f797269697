#include "app/navigation.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/app_texts.h"
#include "app/connection.h"
#include "app/navigation_texts.h"
#include "app/status_rows.h"
#include "link/link_texts.h"
#include "tests/support/memory_line.h"
#include "tests/support/scripted_ui.h"

namespace mivo {
namespace {

using testing::MemoryLine;
using testing::ScriptedUi;

// One directory in a listing answer: four zero bytes, the name, two spaces and a newline. The
// explicit length 4 is needed because a plain literal would end at its first NUL.
std::string Dir(const std::string& name) { return std::string("\0\0\0\0", 4) + name + "  \n"; }
// A file differs by a first byte of 1, and its row is shown with " [FILE]" behind the name.
std::string File(const std::string& name) { return std::string("\x01\0\0\0", 4) + name + "\n"; }

// The companion on the in-memory line: answers the probe when connected, and
// the listings from a table of directories.
struct Rig {
  // Points into the port that state.portHandle owns, so it dangles once a test resets that handle.
  MemoryLine* line = nullptr;
  StatusRows rows;
  ScriptedUi ui;
  ProgramState state;
  bool connected = true;
  std::map<std::string, std::string> directories;  // path -> DCMD answer
  std::vector<std::string> listed;             // the paths asked for with "DCMD", and "DINF"/"DDIR"
  std::vector<std::string> titlesWhileListed;  // the title as each "DCMD" path went out
  // True between a "DCMD" and the write after it, which is then taken as the path.
  bool pathNext = false;

  // The callback keeps this and the context keeps the address of rows, so a Rig has to stay where
  // it was built.
  Rig() {
    auto port = std::make_unique<MemoryLine>();
    line = port.get();
    state.portHandle = std::move(port);
    LoadContext(state);
    state.context.statusList = &rows;
    // The empty path is known and has an empty listing; without this entry a request for it would
    // be refused.
    directories[""] = "";
    // Compares a whole write with a command word, so a command and its path must arrive as two
    // separate writes. A write that matches nothing gets no answer.
    line->OnWrite([this](MemoryLine& l, const std::vector<uint8_t>& written) {
      std::string text(written.begin(), written.end());
      // Tested before the command words, so a path that happens to spell one is still read as a
      // path.
      if (pathNext) {
        pathNext = false;
        text.pop_back();  // the NUL
        // Logged before the lookup, so refused paths are in the list too.
        listed.push_back(text);
        // The title has to be copied now, since later steps may set another before the test looks.
        titlesWhileListed.push_back(ui.titles.empty() ? "" : ui.titles.back());
        // A directory it does not have is refused.
        if (!directories.count(text)) {
          l.Deliver("NONO");
          return;
        }
        l.Deliver("OKOK");
        // The listing follows the acknowledgement with a delay, so a step has to wait for it
        // instead of reading only what is already queued.
        l.DeliverAfter(20, directories[text]);
      } else if (text == words::kCon) {
        // Only the probe depends on connected. The other commands would still be answered, so a
        // step that went on after a failed probe would leave a trace in listed.
        if (connected) l.DeliverAfter(5, "CONT");
      } else if (text == words::kDcmd) {
        pathNext = true;
        l.Deliver("OKOK");
      } else if (text == words::kDinf) {
        listed.push_back("DINF");
        l.Deliver("OKOK");
        // The heading and the sizes are part of the answer; the rows are expected to show the bare
        // volume names.
        l.DeliverAfter(20, "Mounted volumes:\nDF0:   880K\nDH0:   20M\nRAM:   0K\n");
      } else if (text == words::kDdir) {
        // The short listing is answered without a path, and its entries end in a space instead of
        // a newline.
        listed.push_back("DDIR");
        l.Deliver("OKOK");
        l.DeliverAfter(
            20, std::string("\0\0\0\0", 4) + "alpha " + std::string("\0\0\0\0", 4) + "beta ");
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
  // A listing of `kind` with these rows, each the entry the listing's parser
  // gives for it ("readme [FILE]" a file named "readme").
  void ShowListing(std::vector<std::string> entries, ListingKind kind = ListingKind::kDirectory) {
    rows.Reset();
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::string& text = entries[i];
      const std::string marker = texts::kFileMarker;
      ListEntry entry{EntryKind::kName, text};
      if (kind == ListingKind::kVolumes) entry.kind = EntryKind::kVolume;
      if (kind == ListingKind::kDirectory) {
        const bool file = text.size() >= marker.size() &&
                          text.compare(text.size() - marker.size(), marker.size(), marker) == 0;
        entry = file ? ListEntry{EntryKind::kFile, text.substr(0, text.size() - marker.size())}
                     : ListEntry{EntryKind::kFolder, text};
      }
      rows.InsertEntry(static_cast<int>(i), entry);
    }
    state.listingKind = kind;
  }
};

TEST(Navigation, DriveListsTheVolumesAndOpeningGoesDownOneLevelAtATime) {
  Rig rig;
  rig.directories["DH0:"] = Dir("Work") + File("readme");
  rig.directories["DH0:Work"] = Dir("src") + Dir("docs");
  rig.directories["DH0:Work/src"] = File("main.c");
  rig.state.remotePath = "DH0:Old";

  Outcome listed = Outcome::kNotRun;
  EXPECT_TRUE(ListDrives(rig.state, rig.ui, &listed));
  EXPECT_EQ(listed, Outcome::kComplete);
  EXPECT_EQ(rig.state.remotePath, "");
  EXPECT_NE(rig.state.listingKind, ListingKind::kNothing);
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
    // The title names the path while it is being listed, not the one before.
    EXPECT_EQ(rig.titlesWhileListed.back(), "VODORARAVAVIRI(v0.5)-" + step.path);
    EXPECT_EQ(rig.rows.Rows(), step.rows);
    EXPECT_NE(rig.state.listingKind, ListingKind::kNothing);
  }
  EXPECT_TRUE(rig.ui.shown.empty());
  EXPECT_EQ(rig.state.entryText, "src");

  RefreshTitle(rig.state, rig.ui);
  EXPECT_EQ(rig.ui.titles.back(), "VODORARAVAVIRI(v0.5)-DH0:Work/src");
  EXPECT_EQ(rig.state.statusText, rig.ui.titles.back());
}

// Parent goes up one level at a time, and from a volume's root to the volume
// list (where the Part would list the root again: a dead end).
TEST(Navigation, ParentGoesUpAndFromAVolumesRootToTheVolumes) {
  Rig rig;
  rig.directories["DH0:"] = Dir("Work");
  rig.directories["DH0:Work"] = Dir("src");
  rig.state.remotePath = "DH0:Work/src";
  rig.state.listingKind = ListingKind::kNothing;  // a job's status rows are shown
  const struct {
    std::string path, listed;
    std::vector<std::string> rows;
    ListingKind kind;
  } steps[] = {
      {"DH0:Work", "DH0:Work", {"src"}, ListingKind::kDirectory},
      {"DH0:", "DH0:", {"Work"}, ListingKind::kDirectory},
      {"", "DINF", {"DF0:", "DH0:", "RAM:"}, ListingKind::kVolumes},
  };
  for (const auto& step : steps) {
    GoToParent(rig.state, rig.ui);
    EXPECT_EQ(rig.state.remotePath, step.path);
    EXPECT_EQ(rig.listed.back(), step.listed);
    EXPECT_EQ(rig.rows.Rows(), step.rows);
    EXPECT_NE(rig.state.listingKind, ListingKind::kNothing);
    EXPECT_EQ(ShownListing(rig.state), step.kind);
    // The title names the path while it is listed.
    EXPECT_EQ(rig.ui.titles.back(), "VODORARAVAVIRI(v0.5)-" + step.path);
  }
  // Above the volumes there is nothing.
  GoToParent(rig.state, rig.ui);
  EXPECT_EQ(rig.listed.size(), 3u);
  EXPECT_TRUE(rig.ui.shown.empty());
}

// Update brings back what a transfer's rows replaced: the directory, or the
// volumes when no directory was open.
TEST(Navigation, ParentListsNothingWithoutASeparatorAndUpdateWithoutAPathListsTheVolumes) {
  struct Case {
    const char* name;
    std::string path;
    void (*step)(ProgramState&, Ui&);
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {"Parent without a separator", "Work", GoToParent, {}},
      {"Parent with the empty path", "", GoToParent, {}},
      {"Update with the empty path", "", UpdateListing, {"DINF"}},
      {"Update", "DH0:Work", UpdateListing, {"DH0:Work"}},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.directories["DH0:Work"] = Dir("src");
    rig.state.remotePath = c.path;
    c.step(rig.state, rig.ui);
    EXPECT_EQ(rig.state.remotePath, c.path) << c.name;
    EXPECT_EQ(rig.listed, c.listed) << c.name;
    EXPECT_EQ(rig.state.listingKind == ListingKind::kNothing, c.listed.empty()) << c.name;
  }
}

// The not-connected box keeps the Part's text first and says beside it which
// port at which rate got no answer and what to try; with a port open it asks
// whether to search the other rates (No here: nothing more happens).
TEST(Navigation, AFailedProbeSaysWhatToTryAndChangesNothing) {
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
      {"drive", [](ProgramState& s, Ui& u) { ListDrives(s, u); }},
  };
  const std::string asked =
      "Amiga is not connected\n\nNo answer from the Amiga on COM1 /dev/ttyUSB7 at 9600 baud. Is "
      "the companion running on the Amiga? Is the cable in? Try Properties... or Serial.... in "
      "the Options menu.\n\nSearch the other baud rates for the Amiga?";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.connected = false;
    rig.state.portTable = {"/dev/ttyUSB7"};
    rig.ShowListing({"Work", "readme [FILE]"});
    rig.Select(std::string(c.name) == "receive" ? "readme [FILE]" : "Work");
    rig.state.remotePath = "DH0:Work/src";
    rig.ui.yesNoAnswers = {false};
    c.step(rig.state, rig.ui);
    if (std::string(c.name) == "drive") {
      EXPECT_EQ(rig.state.remotePath, "");  // Drive empties the path before it probes
    } else {
      EXPECT_EQ(rig.state.remotePath, "DH0:Work/src");
    }
    EXPECT_NE(rig.state.listingKind, ListingKind::kNothing);
    EXPECT_TRUE(rig.listed.empty());
    EXPECT_TRUE(rig.ui.shown.empty());
    ASSERT_EQ(rig.ui.questions.size(), 1u);
    EXPECT_EQ(rig.ui.questions[0].text, asked);
    EXPECT_EQ(rig.ui.questions[0].caption, texts::kConnectionErrorCaption);
    EXPECT_TRUE(rig.ui.saveRequests.empty());
    EXPECT_EQ(rig.state.linkAnswer, LinkAnswer::kSilent);
  }
}

// Without a port the box says so, why the port did not open, and what to do.
// A port that Windows names as the program does is named once.
TEST(Navigation, WithoutAPortTheBoxNamesTheReasonAndTheDemo) {
  const struct {
    const char* device;
    const char* named;
  } cases[] = {{"/dev/mivo-no-such-tty", "COM1 /dev/mivo-no-such-tty"}, {"COM1", "COM1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    Rig rig;
    rig.state.context.port = nullptr;
    rig.state.portHandle.reset();
    rig.state.portTable = {c.device};
    // As a start that found no port leaves it: nothing to try again (the
    // port named at the start is, see PortReopen).
    rig.state.currentPortIndex = 5;
    rig.state.portError = {OpenFailure::kNoSuchDevice, std::string(c.device) + ": no such device"};
    UpdateListing(rig.state, rig.ui);
    ASSERT_EQ(rig.ui.shown.size(), 1u);
    EXPECT_EQ(rig.ui.shown[0].text,
              "Amiga is not connected\n\nNo serial port is open (" + std::string(c.named) +
                  ": no such device). Choose one with Serial.... in the Options menu, or start "
                  "with --demo to try mivo without an Amiga.");
    EXPECT_TRUE(rig.ui.questions.empty());
    EXPECT_EQ(rig.state.linkAnswer, LinkAnswer::kNoPort);
  }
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
    EXPECT_TRUE(rig.ui.shown.empty());
    EXPECT_TRUE(rig.line->written().empty()) << "a status row is no entry: not even the probe";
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

// The path is lengthened by the entry's name for the length of the job and is then restored. "
// [FILE]" is removed from the row before the name is joined.
TEST(Navigation, ReceiveAsksForTheFileUnderItsOwnNameAndCutsThePathBack) {
  struct Case {
    std::string path, entry, asked, after, proposed;
    ListingKind kind = ListingKind::kDirectory;
  };
  const Case cases[] = {
      {"DH0:Work", "readme [FILE]", "DH0:Work/readme", "DH0:Work", "readme"},
      {"DH0:", "readme [FILE]", "DH0:readme", "DH0:", "readme"},
      // Once the listing keeps the spaces inside a name, the name survives the cut.
      {"DH0:", "My File [FILE]", "DH0:My File", "DH0:", "My File"},
      // A name the PC's files cannot hold is proposed with '_' in its place.
      {"DH0:", "a*b?c\\ [FILE]", "DH0:a*b?c\\", "DH0:", "a_b_c_"},
      // The short listing does not tell files from folders: its names are taken.
      {"DH0:", "alpha", "DH0:alpha", "DH0:", "alpha", ListingKind::kShort},
  };
  for (const auto& c : cases) {
    // Each case runs twice, because the path must be back to its old value after a cancelled
    // chooser as well as after a job.
    for (bool chosen : {true, false}) {
      SCOPED_TRACE(c.path + " + " + c.entry + (chosen ? ", file chosen" : ", chooser cancelled"));
      Rig rig;
      rig.ShowListing({c.entry}, c.kind);
      rig.rows.Select(0);
      rig.state.remotePath = c.path;
      rig.ui.saveAnswers.push_back(chosen ? std::optional<std::string>("/tmp/local.bin")
                                          : std::nullopt);
      std::vector<std::pair<std::string, std::string>> jobs;
      ReceiveSelectedEntry(rig.state, rig.ui, [&jobs](ProgramState& s, const std::string& local) {
        // Records remotePath while the job runs, the only moment at which the longer path can be
        // seen.
        jobs.emplace_back(s.remotePath, local);
      });
      ASSERT_EQ(rig.ui.saveRequests.size(), 1u);
      EXPECT_EQ(rig.ui.saveRequests[0].kind, FileKind::kAny);
      EXPECT_EQ(rig.ui.saveRequests[0].defaultExtension, "");
      EXPECT_EQ(rig.ui.saveRequests[0].proposedName, c.proposed);
      if (chosen) {
        EXPECT_EQ(jobs,
                  (std::vector<std::pair<std::string, std::string>>{{c.asked, "/tmp/local.bin"}}));
      } else {
        EXPECT_TRUE(jobs.empty());
      }
      EXPECT_EQ(rig.state.remotePath, c.after);
      EXPECT_TRUE(rig.listed.empty()) << "no listing";
    }
  }
}

// Receive... with nothing it can receive selected says what to select,
// before it probes, instead of ending silently.
TEST(Navigation, ReceiveWithoutAFileSelectedSaysWhatToSelect) {
  const struct {
    const char* name;
    std::vector<std::string> rows;
    int selected;
    ListingKind kind;
    std::string text;
  } cases[] = {
      {"nothing selected",
       {"Work", "readme [FILE]"},
       -1,
       ListingKind::kDirectory,
       texts::kNothingSelected},
      {"a folder",
       {"Work", "readme [FILE]"},
       0,
       ListingKind::kDirectory,
       "Work is a folder. Double-click it (or press Enter) to open it, then select a file in it."},
      {"a volume",
       {"DF0:", "DH0:"},
       1,
       ListingKind::kVolumes,
       "DH0: is a volume. Double-click it (or press Enter) to open it, then select a file in it."},
      {"a status row",
       {"Reception de la ROM", "DONE: 524288 octets recu sur 524288"},
       0,
       ListingKind::kNothing,
       texts::kNoListingShown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.ShowListing(c.rows, c.kind);
    rig.rows.Select(c.selected);
    rig.state.remotePath = "DH0:";
    bool started = false;
    ReceiveSelectedEntry(rig.state, rig.ui,
                         [&](ProgramState&, const std::string&) { started = true; });
    EXPECT_EQ(rig.ui.shown, (std::vector<ScriptedUi::Shown>{
                                {c.text, texts::kReceiveCaption, MessageIcon::kInformation}}));
    EXPECT_FALSE(started);
    EXPECT_TRUE(rig.ui.saveRequests.empty());
    EXPECT_TRUE(rig.line->written().empty()) << "not even the probe";
    EXPECT_EQ(rig.state.remotePath, "DH0:");
  }
}

// A listing the Amiga refused still counts as one, and says so in the list.
TEST(Navigation, ARefusedListingStillCountsAsAListingAndSaysSo) {
  Rig rig;
  rig.rows.Insert(0, "Reception de la ROM");
  rig.state.remotePath = "DH0:Gone";
  EXPECT_EQ(ListCurrentPath(rig.state), Outcome::kRefused);
  EXPECT_EQ(rig.rows.Count(), 0);
  UpdateListing(rig.state, rig.ui);
  EXPECT_NE(rig.state.listingKind, ListingKind::kNothing);
  EXPECT_EQ(rig.listed, (std::vector<std::string>{"DH0:Gone", "DH0:Gone"}));
  EXPECT_EQ(rig.rows.Rows(),
            std::vector<std::string>{"The Amiga refused to list DH0:Gone: it is not a folder, or "
                                     "it is gone. Parent goes back."});
  EXPECT_TRUE(rig.ui.shown.empty());
}

// What a transfer's rows replaced comes back from memory, entries and all,
// without a word to the Amiga; only a listing that came whole for the path
// shown now is brought back.
TEST(Navigation, TheLastWholeListingOfThePathComesBackFromMemory) {
  const std::vector<std::string> dh0 = {"Work", "readme [FILE]"};
  const struct {
    const char* name;
    std::function<void(Rig&)> before;  // the listings, before a job's rows replace them
    bool back;
    std::vector<std::string> rows;  // as they stand after ShowListingAgain
    std::string path;
  } cases[] = {
      {"a directory",
       [](Rig& r) {
         r.state.remotePath = "DH0:";
         ListCurrentPath(r.state);
       },
       true, dh0, "DH0:"},
      {"the volumes",
       [](Rig& r) { ListDrives(r.state, r.ui); },
       true,
       {"DF0:", "DH0:", "RAM:"},
       ""},
      {"nothing listed yet", [](Rig&) {}, false, {"DONE: 10 octets recu sur 10"}, ""},
      {"the path moved on to a refused listing",
       [](Rig& r) {
         r.state.remotePath = "DH0:";
         ListCurrentPath(r.state);
         r.state.remotePath = "DH0:Gone";
         ListCurrentPath(r.state);
       },
       false,
       {"DONE: 10 octets recu sur 10"},
       "DH0:Gone"},
      {"a stopped listing keeps the whole one before it",
       [](Rig& r) {
         r.state.remotePath = "DH0:";
         ListCurrentPath(r.state);
         r.state.portWorkStopped = true;
         ListCurrentPath(r.state);
         EXPECT_EQ(r.rows.Rows().back(), texts::kListingStoppedRow);
         r.state.portWorkStopped = false;
       },
       true, dh0, "DH0:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.directories["DH0:"] = Dir("Work") + File("readme");
    c.before(rig);
    // A job's frame: its rows replace the listing.
    rig.rows.Reset();
    rig.rows.Insert(0, "DONE: 10 octets recu sur 10");
    rig.state.listingKind = ListingKind::kNothing;
    const size_t words = rig.listed.size();

    EXPECT_EQ(ShowListingAgain(rig.state, rig.ui), c.back);
    EXPECT_EQ(rig.rows.Rows(), c.rows);
    EXPECT_EQ(rig.state.remotePath, c.path);
    EXPECT_EQ(rig.listed.size(), words);  // nothing asked of the Amiga
    if (c.back) {
      EXPECT_TRUE(rig.ui.shown.empty());
      EXPECT_NE(rig.state.listingKind, ListingKind::kNothing);
      EXPECT_EQ(rig.ui.titles.back(), "VODORARAVAVIRI(v0.5)-" + c.path);
      // The rows are entries again: a folder opens, a file is received.
      EXPECT_NE(KindOfRow(rig.state, 0), RowKind::kNothing);
    } else {
      ASSERT_EQ(rig.ui.shown.size(), 1u);
      EXPECT_EQ(rig.ui.shown[0].text, texts::kNoListingHeld);
      EXPECT_EQ(rig.state.listingKind, ListingKind::kNothing);
    }
  }
}

// The refusal's row is a status row: opening it (a double-click, Enter) lists
// nothing and the path stays an Amiga path; receiving it says what to do.
TEST(Navigation, ARefusalRowIsNoEntry) {
  Rig rig;
  rig.directories["DF0:"] = Dir("s");
  rig.ShowListing({"DF0:", "DH0:"}, ListingKind::kVolumes);
  rig.directories.erase("DF0:");
  rig.Select("DF0:");
  OpenSelectedEntry(rig.state, rig.ui);
  ASSERT_EQ(rig.rows.Count(), 1);
  const std::string refusal = rig.rows.Text(0);
  EXPECT_EQ(refusal.rfind("The Amiga refused to list DF0:", 0), 0u) << refusal;
  EXPECT_EQ(KindOfRow(rig.state, 0), RowKind::kNothing);

  rig.rows.Select(0);
  const size_t listedBefore = rig.listed.size();
  const size_t titlesBefore = rig.ui.titles.size();
  OpenSelectedEntry(rig.state, rig.ui);
  EXPECT_EQ(rig.listed.size(), listedBefore) << "the refusal was sent as a path";
  EXPECT_EQ(rig.state.remotePath, "DF0:");
  EXPECT_EQ(rig.ui.titles.size(), titlesBefore);
  EXPECT_EQ(rig.rows.Rows(), std::vector<std::string>{refusal});

  EXPECT_EQ(WhyNotReceivable(rig.state, 0), texts::kNoListingShown);
  // Parent from there goes back to the volumes.
  GoToParent(rig.state, rig.ui);
  EXPECT_EQ(rig.state.remotePath, "");
  EXPECT_EQ(rig.rows.Rows(), (std::vector<std::string>{"DF0:", "DH0:", "RAM:"}));
}

TEST(Navigation, TheSendDestinationFollowsThePath) {
  // With no path the file goes to "RAM:". After a volume it is joined directly, and after a folder
  // with '/'.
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

// The limits are tested from both sides where a shorter entry can follow: the step that is too
// long must change nothing, and the one that just fits must go through.
TEST(Navigation, StepsThatWouldOverflowAreRefusedWithAMessage) {
  const std::string deep = "DH0:" + std::string(246, 'd');  // 250 characters
  // The ASSERT returns from this lambda only, so the calling test carries on after a failure. It
  // expects exactly one box and no listing so far, so it has to run before a step that succeeds.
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
    // The separator counts too: 250 + 1 + 4 is 255 and fits, 250 + 1 + 5 is 256 and does not.
    rig.ShowListing({"abcd", "abcde"});
    rig.state.remotePath = deep;
    rig.Select("abcde");
    OpenSelectedEntry(rig.state, rig.ui);
    refused(rig, texts::kPathTooLongToOpen, deep);
    // Removes the expected box, so that the check after the second step sees only new ones.
    rig.ui.shown.clear();
    rig.Select("abcd");
    OpenSelectedEntry(rig.state, rig.ui);
    EXPECT_EQ(rig.state.remotePath.size(), 255u);
    // The companion does not know this path and refuses it, but the request was sent, which is
    // what counts here. The refusal opens no box.
    EXPECT_EQ(rig.listed.size(), 1u);
    EXPECT_TRUE(rig.ui.shown.empty());
  }
  {
    SCOPED_TRACE("receive");
    Rig rig;
    rig.ShowListing({"a longer name [FILE]"});
    rig.rows.Select(0);
    rig.state.remotePath = deep;
    // An answer is ready, so the empty saveRequests below shows that the chooser was never opened.
    rig.ui.saveAnswers.push_back("/tmp/x");
    bool started = false;
    ReceiveSelectedEntry(rig.state, rig.ui,
                         [&](ProgramState&, const std::string&) { started = true; });
    refused(rig, texts::kPathTooLongToReceive, deep);
    EXPECT_FALSE(started);
    EXPECT_TRUE(rig.ui.saveRequests.empty());
  }
  {
    SCOPED_TRACE("entry longer than 127 characters");
    Rig rig;
    // Together with "DH0:" this is only 132 characters, well below the path limit, so the refusal
    // comes from the entry's own limit of 127.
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
    // A refused destination leaves the earlier one in place instead of a shortened path: 250 + 1 +
    // 8 would be 259 characters.
    EXPECT_EQ(rig.state.sendDestination, "RAM:before");
  }
}

TEST(Navigation, TheShortListingKeepsThePath) {
  Rig rig;
  rig.state.remotePath = "DH0:Work";
  Outcome listed = Outcome::kNotRun;
  EXPECT_TRUE(ListDirectoryShortHere(rig.state, rig.ui, &listed));
  EXPECT_EQ(listed, Outcome::kComplete);
  EXPECT_EQ(rig.rows.Rows(), (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(rig.state.remotePath, "DH0:Work");
  EXPECT_NE(rig.state.listingKind, ListingKind::kNothing);
  EXPECT_EQ(rig.listed, std::vector<std::string>{"DDIR"});
}

}  // namespace
}  // namespace mivo

namespace mivo {
namespace {

// What waits on the line before a probe: read away, the line watched until it
// has been quiet for a wait time, and only then "?CON". The Amiga still
// sending an earlier listing past the listing's bounds is said as such.
TEST(ProbeAfterStaleBytes, TheLineIsReadAwayUntilQuietBeforeTheProbe) {
  const std::string junk(905, 'x');
  const struct {
    const char* name;
    std::vector<std::pair<uint32_t, std::string>> before;  // (ms from now, bytes) on the line
    bool queuedNow;                                        // the first burst is there already
    bool answered;
    int probes;
    uint32_t conNotBefore;  // ms from now: the quiet after the last burst
  } cases[] = {
      {"junk waiting", {{0, junk}}, true, true, 1, 800},
      {"the rest of a listing in bursts",
       {{0, junk}, {600, junk}, {1200, junk}},
       true,
       true,
       1,
       2000},
      {"a burst that comes just after the probe went out", {{1, junk}}, false, true, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    std::vector<uint32_t> conAt;
    const uint32_t start = rig.line->fakeClock().now();
    rig.line->OnWrite([&conAt](MemoryLine& l, const std::vector<uint8_t>& written) {
      if (std::string(written.begin(), written.end()) == words::kCon) {
        conAt.push_back(l.fakeClock().now());
        l.DeliverAfter(5, "CONT");
      }
    });
    for (const auto& [ms, bytes] : c.before) {
      if (ms == 0 && c.queuedNow) {
        rig.line->Deliver(bytes);
      } else {
        rig.line->DeliverAfter(ms, bytes);
      }
    }
    EXPECT_EQ(ProbeLink(rig.state), c.answered);
    EXPECT_EQ(rig.state.linkAnswer, LinkAnswer::kAnswered);
    ASSERT_EQ(conAt.size(), static_cast<size_t>(c.probes));
    EXPECT_GE(conAt.back() - start, c.conNotBefore);
    EXPECT_EQ(rig.line->Pending(), 0u);
  }
}

TEST(ProbeAfterStaleBytes, AnAmigaStillSendingPastTheListingBoundsIsSaidSo) {
  Rig rig;
  bool probed = false;
  rig.line->OnWrite([&probed](MemoryLine&, const std::vector<uint8_t>&) { probed = true; });
  // 100 bytes every half second for longer than a listing may last.
  rig.line->Deliver(std::string(100, 'y'));
  for (uint32_t ms = 500; ms <= 130000; ms += 500)
    rig.line->DeliverAfter(ms, std::string(100, 'y'));
  std::vector<uint32_t> told;
  rig.state.stillSendingNotice = [&told](uint32_t bytes) { told.push_back(bytes); };
  EXPECT_FALSE(ProbeLink(rig.state));
  EXPECT_FALSE(probed) << "nothing goes out while the Amiga is still sending";
  EXPECT_EQ(rig.state.linkAnswer, LinkAnswer::kStillSending);
  ASSERT_FALSE(told.empty());
  EXPECT_LT(told.front(), told.back());  // the user sees it grow
  const std::string text = NotConnectedText(rig.state, texts::kNotConnected);
  EXPECT_EQ(text.rfind("the Amiga is still sending an earlier listing: 23 KB so far…", 0), 0u)
      << text;
  // No rate search is offered: the Amiga is there, at this rate.
  rig.ui.yesNoAnswers = {true};
  EXPECT_FALSE(ExplainNotConnected(rig.state, rig.ui, texts::kNotConnected));
  EXPECT_TRUE(rig.ui.questions.empty());
  ASSERT_EQ(rig.ui.shown.size(), 1u);
}

}  // namespace
}  // namespace mivo
