// What a desktop user expects of the main window, decided in the shell for
// both programs: a file opened is received, several files go into one
// folder, a drop onto a folder goes into it, a failed transfer says why and
// what to do, and the status bar follows the port, its rate and the path.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_texts.h"
#include "shell/shell.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/counting_view.h"
#include "tests/support/file_bytes.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using Shown = testing::ScriptedUi::Shown;

class DesktopHabits : public ShellOnSim {
 protected:
  // DH0: listed, as after Drive and a double-click on it.
  void ShowDh0() {
    state.remotePath = "DH0:";
    shell->DispatchCommand(kCommandUpdate);
    ASSERT_NE(state.listingKind, ListingKind::kNothing);
  }
  int RowOf(const std::string& text) const {
    const Strings all = rows.Rows();
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i] == text) return static_cast<int>(i);
    }
    ADD_FAILURE() << "no row " << text;
    return -1;
  }
};

// The double-click on a file, Enter on it and the row menu's Open receive it
// as Receive... does, the chooser proposing the file's own name; on a folder
// they open it.
TEST_F(DesktopHabits, OpeningAFileReceivesItAndOpeningAFolderListsIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const struct {
    const char* name;
    int id;
    int notification;
  } ways[] = {{"double-click", kListBoxId, kNotifyDoubleClick},
              {"Enter or Open", kCommandOpen, kNotifyCommand}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    ASSERT_NO_FATAL_FAILURE(ShowDh0());
    Select("readme [FILE]");
    const std::string local = dir.File(std::string("got-") + way.name);
    ui.saveAnswers = {local};
    ui.saveRequests.clear();
    const int progressBefore = ui.progressRuns;
    shell->DispatchCommand(way.id, way.notification);
    EXPECT_EQ(ui.progressRuns, progressBefore + 1);
    ASSERT_EQ(ui.saveRequests.size(), 1u);
    EXPECT_EQ(ui.saveRequests[0].proposedName, "readme");
    EXPECT_EQ(testing::ReadFile(local), testing::Pattern(3000, 7));
    EXPECT_EQ(state.remotePath, "DH0:");  // cut back to the directory
    EXPECT_EQ(rows.Rows().front(), "Reception du fichier: DH0:readme");

    ASSERT_NO_FATAL_FAILURE(ShowDh0());
    Select("Work");
    shell->DispatchCommand(way.id, way.notification);
    EXPECT_EQ(state.remotePath, "DH0:Work");
    EXPECT_EQ(ui.progressRuns, progressBefore + 1);
    EXPECT_EQ(ui.titles.back(), "VODORARAVAVIRI(v0.5)-DH0:Work");
  }
  EXPECT_TRUE(ui.shown.empty());
}

// Several files selected go into one chosen folder one after another, each
// behind its own progress dialog, and a summary says what came and what did
// not: an existing file is replaced only when the user agrees, a file the
// Amiga does not have is named with the reason.
TEST_F(DesktopHabits, SeveralFilesGoIntoOneFolderWithASummary) {
  ASSERT_NO_FATAL_FAILURE(Start());
  testing::WriteFile(dir.File("DH0/second"), testing::Pattern(1500, 4));
  testing::WriteFile(dir.File("DH0/third"), testing::Pattern(10, 5));
  fs::create_directories(dir.File("into"));
  testing::WriteFile(dir.File("into/third"), {1, 2, 3});
  ASSERT_NO_FATAL_FAILURE(ShowDh0());
  rows.InsertEntry(rows.Count(),
                   {EntryKind::kFile, "ghost"});  // gone from the Amiga since it was listed
  rows.SelectRows({RowOf("Work"), RowOf("readme [FILE]"), RowOf("second [FILE]"),
                   RowOf("third [FILE]"), RowOf("ghost [FILE]")});
  ui.folderAnswers = {dir.File("into")};
  ui.yesNoAnswers = {false};  // "third" is not replaced
  shell->DispatchCommand(kCommandReceive);
  EXPECT_EQ(ui.folderRequests, 1);
  EXPECT_TRUE(ui.saveRequests.empty());
  EXPECT_EQ(ui.progressRuns, 3);  // readme, second, ghost: the folder is left out
  EXPECT_EQ(ui.questions,
            (std::vector<Shown>{{"third already exists in " + dir.File("into") + ". Replace it?",
                                 "Receive", MessageIcon::kQuestion}}));
  EXPECT_EQ(testing::ReadFile(dir.File("into/readme")), testing::Pattern(3000, 7));
  EXPECT_EQ(testing::ReadFile(dir.File("into/second")), testing::Pattern(1500, 4));
  EXPECT_EQ(testing::ReadFile(dir.File("into/third")), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(fs::exists(dir.File("into/ghost")));
  // The folder and the file not replaced are counted as left out; the refusal makes it an error.
  EXPECT_EQ(ui.shown, (std::vector<Shown>{{"2 of 4 files received into " + dir.File("into") +
                                               "; 1 not replaced; 1 folder skipped.\nthird: not "
                                               "replaced\nghost: REFUSED: the Amiga did not send "
                                               "DH0:ghost\nWork: a folder, skipped (open it to "
                                               "receive its files)",
                                           "Receive", MessageIcon::kError}}));
  EXPECT_EQ(state.remotePath, "DH0:");

  // What the user chose to leave out, and nothing failed: no error icon.
  fs::create_directories(dir.File("DH0/Other"));
  ASSERT_NO_FATAL_FAILURE(ShowDh0());
  rows.SelectRows({RowOf("Work"), RowOf("Other"), RowOf("readme [FILE]"), RowOf("third [FILE]")});
  ui.folderAnswers = {dir.File("into")};
  ui.yesNoAnswers = {true, false};  // readme replaced, third not
  ui.shown.clear();
  shell->DispatchCommand(kCommandReceive);
  EXPECT_EQ(ui.shown, (std::vector<Shown>{{"1 of 2 files received into " + dir.File("into") +
                                               "; 1 not replaced; 2 folders skipped.\nthird: not "
                                               "replaced\nOther: a folder, skipped (open it to "
                                               "receive its files)\nWork: a folder, skipped (open "
                                               "it to receive its files)",
                                           "Receive", MessageIcon::kInformation}}));
  EXPECT_EQ(ui.progressRuns, 4);

  // The same without a folder chosen starts nothing.
  ASSERT_NO_FATAL_FAILURE(ShowDh0());
  rows.SelectRows({RowOf("readme [FILE]"), RowOf("second [FILE]")});
  ui.folderAnswers = {std::nullopt};
  ui.shown.clear();
  shell->DispatchCommand(kCommandReceive);
  EXPECT_EQ(ui.progressRuns, 4);
  EXPECT_TRUE(ui.shown.empty());

  // Given the folder (a drag out of the window), no chooser is asked and the
  // paths of what came are given back.
  ASSERT_NO_FATAL_FAILURE(ShowDh0());
  fs::create_directories(dir.File("dragged"));
  const Strings got =
      shell->ReceiveRows({RowOf("readme [FILE]"), RowOf("second [FILE]")}, dir.File("dragged"));
  EXPECT_EQ(got, (Strings{dir.File("dragged/readme"), dir.File("dragged/second")}));
  EXPECT_EQ(ui.folderRequests, 3);
  EXPECT_EQ(ui.shown.back(), (Shown{"2 of 2 files received into " + dir.File("dragged") + ".",
                                    "Receive", MessageIcon::kInformation}));
}

// The main window closed during the first of several files: that transfer is
// cancelled, the others do not start, and nothing more is shown.
TEST_F(DesktopHabits, ClosingTheWindowDuringSeveralFilesEndsThemAll) {
  sim::SimConfig config;
  config.faults.stallAfterBlocks = 1;
  config.faults.stallMs = 3000;
  ASSERT_NO_FATAL_FAILURE(Start(config));
  testing::WriteFile(dir.File("DH0/second"), testing::Pattern(1500, 4));
  fs::create_directories(dir.File("into"));
  ASSERT_NO_FATAL_FAILURE(ShowDh0());
  rows.SelectRows({RowOf("readme [FILE]"), RowOf("second [FILE]")});
  ui.folderAnswers = {dir.File("into")};
  int runs = 0;
  ui.onProgress = [&](WaitSession& session) {
    ++runs;
    testing::CountingView view;
    session.Attach(view);
    shell->Shutdown();  // the close box, while the first file comes
    session.Detach(view);
  };
  shell->DispatchCommand(kCommandReceive);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(shell->IsShutDown());
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_FALSE(fs::exists(dir.File("into/readme")));
  EXPECT_FALSE(fs::exists(dir.File("into/second")));
}

// A drop onto a folder row goes into that folder; onto a file row, or beside
// the rows, into the directory shown, which is then listed again so that the
// new file shows. A name that the listing shown holds is replaced only when
// the user agrees.
TEST_F(DesktopHabits, ADropGoesIntoTheFolderItLandsOnAndAsksBeforeReplacing) {
  ASSERT_NO_FATAL_FAILURE(Start());
  testing::WriteFile(dir.File("new.txt"), testing::Pattern(700, 1));
  testing::WriteFile(dir.File("readme"), testing::Pattern(50, 2));
  ASSERT_NO_FATAL_FAILURE(ShowDh0());
  EXPECT_TRUE(shell->IsDropTarget(RowOf("Work")));
  EXPECT_FALSE(shell->IsDropTarget(RowOf("readme [FILE]")));
  EXPECT_FALSE(shell->IsDropTarget(-1));

  shell->SendDroppedFiles({dir.File("new.txt")}, RowOf("Work"));
  EXPECT_EQ(testing::ReadFile(dir.File("DH0/Work/new.txt")), testing::Pattern(700, 1));
  EXPECT_FALSE(fs::exists(dir.File("DH0/new.txt")));
  EXPECT_EQ(state.remotePath, "DH0:");

  ASSERT_NO_FATAL_FAILURE(ShowDh0());
  shell->SendDroppedFiles({dir.File("new.txt")}, RowOf("readme [FILE]"));
  EXPECT_EQ(testing::ReadFile(dir.File("DH0/new.txt")), testing::Pattern(700, 1));
  EXPECT_NE(state.listingKind, ListingKind::kNothing);  // listed again
  EXPECT_TRUE(Shows("new.txt [FILE]"));
  EXPECT_TRUE(ui.questions.empty());

  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replaced" : "kept");
    ASSERT_NO_FATAL_FAILURE(ShowDh0());
    ui.yesNoAnswers = {replace};
    ui.questions.clear();
    shell->SendDroppedFiles({dir.File("readme")});
    EXPECT_EQ(ui.questions, (std::vector<Shown>{{"readme already exists in DH0:. Replace it?",
                                                 "Send", MessageIcon::kQuestion}}));
    EXPECT_EQ(testing::ReadFile(dir.File("DH0/readme")),
              replace ? testing::Pattern(50, 2) : testing::Pattern(3000, 7));
  }

  // From the volume list a drop onto a volume goes into its root.
  shell->DispatchCommand(kCommandDrive);
  ASSERT_TRUE(shell->IsDropTarget(RowOf("RAM:")));
  shell->SendDroppedFiles({dir.File("new.txt")}, RowOf("RAM:"));
  EXPECT_EQ(testing::ReadFile(dir.File("RAM/new.txt")), testing::Pattern(700, 1));
  EXPECT_TRUE(ui.shown.empty());
}

// Where the Ui takes posted calls the listing of a drop's folder runs as the
// other listings do: the question and the send follow at its end, without a
// nested wait; Stop meanwhile sends nothing.
TEST_F(DesktopHabits, ADropsFolderIsListedWithoutANestedWait) {
  ASSERT_NO_FATAL_FAILURE(Start());
  testing::WriteFile(dir.File("up.bin"), testing::Pattern(900, 5));
  const std::vector<uint8_t> before = testing::Pattern(40, 6);
  ui.postCalls = true;
  ui.onBusy = [](WaitSession&) { ADD_FAILURE() << "a nested wait for the folder's listing"; };
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "stopped" : "replaced");
    testing::WriteFile(dir.File("RAM/up.bin"), before);
    shell->DispatchCommand(kCommandDrive);
    ASSERT_TRUE(ui.ServeUntil([this] { return !shell->Busy(); }));
    ui.questions.clear();
    ui.yesNoAnswers = {true};
    shell->SendDroppedFiles({dir.File("up.bin")}, RowOf("RAM:"));
    EXPECT_TRUE(shell->Busy());
    if (stop) shell->DispatchCommand(kCommandStop);
    ASSERT_TRUE(ui.ServeUntil([this] { return !shell->Busy(); }));
    EXPECT_EQ(ui.questions.size(), stop ? 0u : 1u);
    EXPECT_EQ(testing::ReadFile(dir.File("RAM/up.bin")), stop ? before : testing::Pattern(900, 5));
  }
  EXPECT_TRUE(ui.shown.empty());
}

// A send into a folder the list does not show asks as well: the folder is
// listed over the link without showing it. From the volume list: Send
// File... to RAM:, a drop onto the RAM: row, a drop onto a folder row.
TEST_F(DesktopHabits, ASendIntoAFolderNotShownAsksBeforeReplacingToo) {
  sim::SimConfig config;
  config.logFile = dir.File("words.log");
  ASSERT_NO_FATAL_FAILURE(Start(config));
  // The listings the Amiga served so far.
  const auto listings = [&] {
    std::ifstream log(config.logFile);
    int count = 0;
    for (std::string word; std::getline(log, word);) count += word == "DCMD" ? 1 : 0;
    return count;
  };
  testing::WriteFile(dir.File("up.bin"), testing::Pattern(900, 5));
  const std::vector<uint8_t> before = testing::Pattern(40, 6);
  const struct {
    const char* name;
    std::string amigaFile;
    std::function<void()> send;
    std::vector<bool> answers;  // the RAM: question first, where it comes
    std::string question;
  } ways[] = {
      {"Send File... to RAM:",
       dir.File("RAM/up.bin"),
       [&] {
         ui.openAnswers = {dir.File("up.bin")};
         shell->DispatchCommand(kCommandSendFile);
       },
       {true},
       "up.bin already exists in RAM:. Replace it?"},
      {"dropped onto RAM:",
       dir.File("RAM/up.bin"),
       [&] { shell->SendDroppedFiles({dir.File("up.bin")}, RowOf("RAM:")); },
       {},
       "up.bin already exists in RAM:. Replace it?"},
      {"dropped onto a folder",
       dir.File("DH0/Work/up.bin"),
       [&] {
         ASSERT_NO_FATAL_FAILURE(ShowDh0());
         shell->SendDroppedFiles({dir.File("up.bin")}, RowOf("Work"));
       },
       {},
       "up.bin already exists in DH0:Work. Replace it?"},
  };
  for (const auto& way : ways) {
    for (const bool replace : {false, true}) {
      SCOPED_TRACE(std::string(way.name) + (replace ? ", replaced" : ", kept"));
      testing::WriteFile(way.amigaFile, before);
      shell->DispatchCommand(kCommandDrive);
      const Strings shownBefore = rows.Rows();
      ui.questions.clear();
      ui.yesNoAnswers = {way.answers.begin(), way.answers.end()};
      ui.yesNoAnswers.push_back(replace);
      const int progressBefore = ui.progressRuns;
      way.send();
      ASSERT_FALSE(ui.questions.empty());
      EXPECT_EQ(ui.questions.back(), (Shown{way.question, "Send", MessageIcon::kQuestion}));
      EXPECT_EQ(testing::ReadFile(way.amigaFile), replace ? testing::Pattern(900, 5) : before);
      EXPECT_EQ(ui.progressRuns, progressBefore + (replace ? 1 : 0));
      // Declined, the list keeps what it showed: the folder's listing showed nowhere.
      if (!replace && way.amigaFile == dir.File("RAM/up.bin")) {
        EXPECT_EQ(rows.Rows(), shownBefore);
      }
    }
  }
  // A name the folder does not hold goes without a question.
  std::filesystem::remove(dir.File("RAM/up.bin"));
  shell->DispatchCommand(kCommandDrive);
  ui.questions.clear();
  shell->SendDroppedFiles({dir.File("up.bin")}, RowOf("RAM:"));
  EXPECT_TRUE(ui.questions.empty());
  EXPECT_EQ(testing::ReadFile(dir.File("RAM/up.bin")), testing::Pattern(900, 5));
  EXPECT_TRUE(ui.shown.empty());

  // Several files in one drop: the folder is listed once, and a file the drop
  // itself put there counts too.
  std::filesystem::create_directories(dir.File("other"));
  testing::WriteFile(dir.File("other/up.bin"), testing::Pattern(300, 8));
  std::filesystem::remove(dir.File("RAM/up.bin"));
  shell->DispatchCommand(kCommandDrive);
  ui.yesNoAnswers = {false};
  const int listedBefore = listings();
  shell->SendDroppedFiles({dir.File("up.bin"), dir.File("other/up.bin")}, RowOf("RAM:"));
  EXPECT_EQ(listings(), listedBefore + 1);
  EXPECT_EQ(ui.questions, (std::vector<Shown>{{"up.bin already exists in RAM:. Replace it?", "Send",
                                               MessageIcon::kQuestion}}));
  EXPECT_EQ(testing::ReadFile(dir.File("RAM/up.bin")), testing::Pattern(900, 5));
}

// A dropped file's name goes to the Amiga in Latin-1, and the question before
// replacing matches it with the listed Latin-1 name by the Amiga's case rule;
// a name with a character beyond Latin-1 is refused, naming it.
TEST_F(DesktopHabits, DroppedNamesGoInLatin1AndOnesBeyondItAreRefused) {
  ASSERT_NO_FATAL_FAILURE(Start());
  testing::WriteFile(dir.File("DH0/Caf\xE9.txt"), testing::Pattern(20, 1));
  testing::WriteFile(dir.File("R\xC3\xA9sum\xC3\xA9.txt"), testing::Pattern(900, 2));
  testing::WriteFile(dir.File("CAF\xC3\x89.TXT"), testing::Pattern(30, 3));
  testing::WriteFile(dir.File("5\xE2\x82\xAC.txt"), testing::Pattern(40, 4));
  ASSERT_NO_FATAL_FAILURE(ShowDh0());
  shell->SendDroppedFiles({dir.File("R\xC3\xA9sum\xC3\xA9.txt")});
  EXPECT_EQ(testing::ReadFile(dir.File("DH0/R\xE9sum\xE9.txt")), testing::Pattern(900, 2));
  EXPECT_FALSE(fs::exists(dir.File("DH0/R\xC3\xA9sum\xC3\xA9.txt")));
  EXPECT_TRUE(ui.questions.empty());

  ASSERT_NO_FATAL_FAILURE(ShowDh0());
  ui.yesNoAnswers = {false};
  shell->SendDroppedFiles({dir.File("CAF\xC3\x89.TXT")});
  EXPECT_EQ(ui.questions,
            (std::vector<Shown>{{"CAF\xC3\x89.TXT already exists in DH0:. Replace it?", "Send",
                                 MessageIcon::kQuestion}}));
  EXPECT_EQ(testing::ReadFile(dir.File("DH0/Caf\xE9.txt")), testing::Pattern(20, 1));

  const int progressBefore = ui.progressRuns;
  shell->SendDroppedFiles({dir.File("5\xE2\x82\xAC.txt")});
  EXPECT_EQ(ui.progressRuns, progressBefore);
  EXPECT_EQ(ui.shown, (std::vector<Shown>{{"5\xE2\x82\xAC.txt cannot be sent under its own name: "
                                           "\"\xE2\x82\xAC\" (U+20AC) cannot be part of an Amiga "
                                           "name: the Amiga's names are Latin-1.",
                                           "Send", MessageIcon::kError}}));
  EXPECT_FALSE(fs::exists(dir.File("DH0/5\xE2\x82\xAC.txt")));
  EXPECT_FALSE(fs::exists(dir.File("DH0/5.txt")));
}

// A transfer that fails says why in the list and in a box, with what to do;
// a refusal, which leaves only the title in the list, gets its own row.
TEST_F(DesktopHabits, AFailedTransferSaysWhyInARowAndABox) {
  sim::SimConfig config;
  config.faults.refusePaths = true;
  ASSERT_NO_FATAL_FAILURE(Start(config));
  testing::WriteFile(dir.File("up.bin"), testing::Pattern(100, 3));
  const struct {
    const char* name;
    int id;
    std::string local;
    Strings rows;
    std::string box;
  } cases[] = {
      {"refused receive",
       kCommandReceive,
       dir.File("got"),
       {"Reception du fichier: DH0:readme", "REFUSED: the Amiga did not send DH0:readme"},
       "The Amiga refused to send DH0:readme. Is the name right? Update lists the folder again."},
      {"refused send",
       kCommandSendFile,
       dir.File("up.bin"),
       {"Envoie du fichier: " + dir.File("up.bin") + " dans DH0:up.bin",
        "REFUSED: the Amiga did not take DH0:up.bin"},
       "The Amiga refused to take DH0:up.bin. Is its disk full or write-protected, or the "
       "folder gone?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(ShowDh0());
    Select("readme [FILE]");
    ui.saveAnswers = {c.local};
    ui.openAnswers = {c.local};
    ui.shown.clear();
    shell->DispatchCommand(c.id);
    EXPECT_EQ(rows.Rows(), c.rows);
    EXPECT_EQ(ui.shown, (std::vector<Shown>{{c.box, "Transfer failed", MessageIcon::kError}}));
  }
  {
    SCOPED_TRACE("local file");
    ASSERT_NO_FATAL_FAILURE(ShowDh0());
    Select("readme [FILE]");
    ui.saveAnswers = {dir.File("no/such/folder/got")};
    ui.shown.clear();
    shell->DispatchCommand(kCommandReceive);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(
        ui.shown[0].text.rfind("Cannot open the local file " + dir.File("no/such/folder/"), 0), 0u)
        << ui.shown[0].text;
    EXPECT_EQ(ui.shown[0].caption, "Transfer failed");
  }
}

// A verify that finds a difference says so: every byte came (or went), the
// local file was not written (receive), the Amiga's copy is bad (send), and
// what to do; never that the transfer broke off.
TEST_F(DesktopHabits, AFailedVerifySaysWhatHappenedAndWhatToDo) {
  const struct {
    const char* name;
    int id;
    bool receive;
    std::string boxStart;
    std::string boxHas;
  } cases[] = {
      {"receive", kCommandReceive, true, "Reception du fichier: DH0:readme",
       "Every byte came, but reading them again from the Amiga did not give the same bytes"},
      {"send", kCommandSendFile, false, "Envoie du fichier: ",
       "the copy DH0:up.bin on the Amiga is bad. Send the file again, or delete that copy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimConfig config;
    if (c.receive) {
      config.faults.changeServedByte = 1500;
      config.faults.changedPass = 2;
    } else {
      config.faults.changeStoredByte = 1500;
    }
    TearDown();
    shell.reset();
    ASSERT_NO_FATAL_FAILURE(Start(config));
    state.verifyAfterTransfer = true;
    testing::WriteFile(dir.File("up.bin"), testing::Pattern(3000, 3));
    const std::string got = dir.File("got-" + std::string(c.name));
    ASSERT_NO_FATAL_FAILURE(ShowDh0());
    Select("readme [FILE]");
    ui.saveAnswers = {got};
    ui.openAnswers = {dir.File("up.bin")};
    ui.shown.clear();
    shell->DispatchCommand(c.id);
    ASSERT_EQ(ui.shown.size(), 1u);
    const std::string& box = ui.shown[0].text;
    EXPECT_EQ(box.rfind(c.boxStart, 0), 0u) << box;
    EXPECT_NE(box.find("at byte 1500"), std::string::npos) << box;
    EXPECT_NE(box.find(c.boxHas), std::string::npos) << box;
    EXPECT_EQ(box.find("did not complete"), std::string::npos) << box;
    EXPECT_EQ(box.find("so far"), std::string::npos) << box;
    if (c.receive) {
      EXPECT_NE(box.find("Nothing was written to " + got), std::string::npos) << box;
      EXPECT_NE(box.find("The bytes that came the first time are in " + got + ".part"),
                std::string::npos)
          << box;
      EXPECT_FALSE(fs::exists(got));
    }
  }
}

// The ROM and the floppy: the save chooser proposes kickstart.rom, and for a
// floppy the volume selected in the volume list or disk.adf.
TEST_F(DesktopHabits, TheRomAndFloppyChoosersProposeANameOfTheirOwn) {
  ASSERT_NO_FATAL_FAILURE(Start());
  shell->DispatchCommand(kCommandDrive);
  rows.InsertEntry(rows.Count(), {EntryKind::kVolume, "Workbench2.1:"});
  const struct {
    int id;
    std::string selected;  // empty: none
    std::string proposed;
  } cases[] = {
      {kCommandRom, "", "kickstart.rom"},
      {kCommandAdfFromDisk, "", "disk.adf"},
      {kCommandAdfFromDisk, "DF0:", "disk.adf"},
      {kCommandAdfFromDisk, "Workbench2.1:", "Workbench2.1.adf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proposed);
    rows.Select(c.selected.empty() ? -1 : RowOf(c.selected));
    ui.saveRequests.clear();
    ui.saveAnswers = {std::nullopt};
    if (c.id == kCommandAdfFromDisk) ui.yesNoAnswers = {true};
    shell->DispatchCommand(c.id);
    ASSERT_EQ(ui.saveRequests.size(), 1u);
    EXPECT_EQ(ui.saveRequests[0].proposedName, c.proposed);
  }
}

// The status bar: the port and its rate, whether the Amiga answered and the
// path shown, told to the view each time it changes and only then.
TEST_F(DesktopHabits, TheStatusBarFollowsThePortTheLinkAndThePath) {
  ASSERT_NO_FATAL_FAILURE(Start());
  state.portTable = {"/dev/ttyUSB0"};
  std::vector<StatusBarInfo> told;
  shell->onStatusChanged = [&told](const StatusBarInfo& info) { told.push_back(info); };
  shell->DispatchCommand(kCommandAbout);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], (StatusBarInfo{"COM1", "/dev/ttyUSB0", 9600, LinkAnswer::kUnknown, ""}));
  EXPECT_EQ(StatusBarText(told[0]),
            "COM1 /dev/ttyUSB0  |  9600 baud  |  not tried yet  |  volumes");
  // Windows names its ports as the program does: the name once.
  state.portTable = {"COM1"};
  EXPECT_EQ(StatusBarText(shell->StatusBar()), "COM1  |  9600 baud  |  not tried yet  |  volumes");
  state.portTable = {"/dev/ttyUSB0"};

  shell->DispatchCommand(kCommandDrive);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1].link, LinkAnswer::kAnswered);
  shell->DispatchCommand(kCommandAbout);
  EXPECT_EQ(told.size(), 2u) << "nothing changed";

  Select("DH0:");
  shell->DispatchCommand(kListBoxId, kNotifyDoubleClick);
  ASSERT_EQ(told.size(), 3u);
  EXPECT_EQ(told[2].amigaPath, "DH0:");
  EXPECT_EQ(StatusBarText(told[2]), "COM1 /dev/ttyUSB0  |  9600 baud  |  connected  |  DH0:");

  // A job tells the view before it starts, so the bar is right while it runs:
  // the path names the file being received.
  Select("readme [FILE]");
  ui.saveAnswers = {dir.File("got")};
  size_t toldWhenTheJobRan = 0;
  ui.onProgress = [&](WaitSession& session) {
    toldWhenTheJobRan = told.size();
    BlockUntilEnded(session);
  };
  shell->DispatchCommand(kCommandReceive);
  EXPECT_EQ(toldWhenTheJobRan, 4u);
  ASSERT_EQ(told.size(), 5u);
  EXPECT_EQ(told[3].amigaPath, "DH0:readme");
  EXPECT_EQ(told[4].amigaPath, "DH0:");

  // A port that does not answer any more.
  shell->runner().RunBlocking([this] { state.portHandle->SetBaudRate(19200); });
  ui.yesNoAnswers = {false};
  shell->DispatchCommand(kCommandUpdate);
  EXPECT_EQ(told.back().baudRate, 19200u);
  EXPECT_EQ(told.back().link, LinkAnswer::kSilent);
  EXPECT_EQ(StatusLinkText(told.back()), "not answering");

  StatusBarInfo none;
  none.portName = "COM6";
  none.link = LinkAnswer::kNoPort;
  EXPECT_EQ(StatusBarText(none), "no serial port  |  volumes");
}

// Each state of the link in the status bar's words.
TEST(StatusBar, TheLinkInWords) {
  const struct {
    LinkAnswer link;
    const char* words;
  } cases[] = {
      {LinkAnswer::kUnknown, "not tried yet"},
      {LinkAnswer::kAnswered, "connected"},
      {LinkAnswer::kSilent, "not answering"},
      {LinkAnswer::kLineGone, "line gone"},
      {LinkAnswer::kSearching, "searching the baud rates..."},
      {LinkAnswer::kNoPort, ""},
  };
  for (const auto& c : cases) {
    StatusBarInfo info;
    info.link = c.link;
    EXPECT_EQ(StatusLinkText(info), c.words) << static_cast<int>(c.link);
  }
}

// What a transfer with the companion says of the link, whatever it was before.
TEST(StatusBar, ATransferLeavesTheLinkAsItEnded) {
  const struct {
    Outcome end;
    bool lineGone;
    LinkAnswer before;
    LinkAnswer after;
  } cases[] = {
      {Outcome::kComplete, false, LinkAnswer::kSilent, LinkAnswer::kAnswered},
      {Outcome::kRefused, false, LinkAnswer::kUnknown, LinkAnswer::kAnswered},
      {Outcome::kFailed, false, LinkAnswer::kAnswered, LinkAnswer::kSilent},
      {Outcome::kLineGone, false, LinkAnswer::kAnswered, LinkAnswer::kLineGone},
      {Outcome::kFailed, true, LinkAnswer::kAnswered, LinkAnswer::kLineGone},
      {Outcome::kCancelled, false, LinkAnswer::kAnswered, LinkAnswer::kAnswered},
      {Outcome::kCancelled, false, LinkAnswer::kSilent, LinkAnswer::kSilent},
      {Outcome::kCancelled, true, LinkAnswer::kAnswered, LinkAnswer::kLineGone},
      {Outcome::kLocalFile, false, LinkAnswer::kSilent, LinkAnswer::kSilent},
      {Outcome::kNotRun, false, LinkAnswer::kAnswered, LinkAnswer::kAnswered},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LinkAnswerAfter(c.end, c.lineGone, c.before), c.after)
        << static_cast<int>(c.end) << " " << c.lineGone << " " << static_cast<int>(c.before);
  }
}

// Failed probes and a failed search leave "not answering", told before each
// box so that the bar is right while the user reads it; "searching" while the
// search runs.
TEST_F(DesktopHabits, TheStatusBarSaysWhatTheProbesAndTheSearchFound) {
  sim::SimConfig config;
  config.faults.silent = true;
  ASSERT_NO_FATAL_FAILURE(Start(config));
  std::vector<std::pair<size_t, LinkAnswer>> told;  // boxes and questions before it, the link
  shell->onStatusChanged = [&](const StatusBarInfo& info) {
    told.emplace_back(ui.shown.size() + ui.questions.size(), info.link);
  };
  ui.yesNoAnswers = {true};  // search the other rates
  shell->DispatchCommand(kCommandDrive);
  ASSERT_EQ(ui.questions.size(), 1u);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].caption, "Baud Rate") << ui.shown[0].text;
  EXPECT_EQ(told,
            (std::vector<std::pair<size_t, LinkAnswer>>{
                {0, LinkAnswer::kSilent}, {1, LinkAnswer::kSearching}, {1, LinkAnswer::kSilent}}));
  EXPECT_EQ(StatusLinkText(shell->StatusBar()), "not answering");

  ui.yesNoAnswers = {false};
  shell->DispatchCommand(kCommandUpdate);
  EXPECT_EQ(StatusLinkText(shell->StatusBar()), "not answering");
  EXPECT_EQ(told.size(), 3u) << "nothing changed";
}

// A line that goes away during a transfer: "line gone" while the failure box
// is up and after, also once a probe has found nothing on it.
TEST_F(DesktopHabits, TheStatusBarSaysTheLineWentAway) {
  sim::SimConfig config;
  config.faults.hangUpAfterBlocks = 1;
  ASSERT_NO_FATAL_FAILURE(Start(config));
  ASSERT_NO_FATAL_FAILURE(ShowDh0());
  EXPECT_EQ(StatusLinkText(shell->StatusBar()), "connected");
  std::vector<std::pair<size_t, LinkAnswer>> told;  // boxes before it, the link
  shell->onStatusChanged = [&](const StatusBarInfo& info) {
    told.emplace_back(ui.shown.size(), info.link);
  };
  Select("readme [FILE]");
  ui.saveAnswers = {dir.File("got")};
  shell->DispatchCommand(kCommandReceive);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].caption, "Transfer failed");
  // The box says the line went away, not to look at the companion.
  EXPECT_NE(ui.shown[0].text.find("went away: was the adapter unplugged"), std::string::npos)
      << ui.shown[0].text;
  EXPECT_EQ(ui.shown[0].text.find("companion"), std::string::npos) << ui.shown[0].text;
  EXPECT_NE(std::find(told.begin(), told.end(), std::make_pair(size_t{0}, LinkAnswer::kLineGone)),
            told.end())
      << "told before the box";

  // The next command offers no rate search: no rate brings a line back.
  ui.shown.clear();
  shell->DispatchCommand(kCommandUpdate);
  EXPECT_TRUE(ui.questions.empty());
}

// A directory entry keeps the spaces inside its name, so that a file named
// "My File" can be received.
TEST_F(DesktopHabits, AFileWithSpacesInItsNameIsListedAndReceived) {
  ASSERT_NO_FATAL_FAILURE(Start());
  testing::WriteFile(dir.File("DH0/My File"), testing::Pattern(2100, 8));
  ASSERT_NO_FATAL_FAILURE(ShowDh0());
  ASSERT_TRUE(Shows("My File [FILE]"));
  Select("My File [FILE]");
  ui.saveAnswers = {dir.File("got")};
  shell->DispatchCommand(kListBoxId, kNotifyDoubleClick);
  EXPECT_EQ(ui.saveRequests.back().proposedName, "My File");
  EXPECT_EQ(testing::ReadFile(dir.File("got")), testing::Pattern(2100, 8));
  EXPECT_EQ(rows.Rows().front(), "Reception du fichier: DH0:My File");
  EXPECT_TRUE(ui.shown.empty());
}

}  // namespace
}  // namespace mivo
