// The Align dialog's model: its opening state, its "..." buttons and what OK
// does with the alignment field, against real files.
#include "dialogs/align_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/align/hunk_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/process.h"
#include "tests/support/scripted_ui.h"

namespace mivo {
namespace {

using testing::ReadFile;
using testing::WriteFile;

using testing::ScriptedUi;
using testing::TempDir;

// The tests drive the dialog without a window: they open a model, fill in its paths directly or
// through scripted browse answers, press OK with a field text, and compare the message that comes
// back. OK's answer carries a closing message and sometimes one from the aligner, and a separate
// call shows both. Files live in temporary directories, so the output's presence or absence is
// checked on disk. These four constants are the closing messages the cases expect, compared by
// text, caption and icon together.
const ScriptedUi::Shown kDone{"Done !", "Success", MessageIcon::kNone};
const ScriptedUi::Shown kFailed{"Failed !", "Error", MessageIcon::kError};
const ScriptedUi::Shown kMustBe4{"Must be 4 multiple!", "Error", MessageIcon::kError};
const ScriptedUi::Shown kInvalid{"Invalid value (valid must be 0-8192)", "Error",
                                 MessageIcon::kError};

// Puts a message returned by OK into the type the scripted UI records, so one set of constants
// serves both for returned messages and for boxes actually shown.
ScriptedUi::Shown AsShown(const DialogMessage& message) {
  return {message.text, message.caption, message.icon};
}

TEST(AlignDialog, OpensWithEmptyPathsAndTheAlignment200) {
  const AlignDialogModel model = OpenAlignDialog();
  EXPECT_EQ(model.sourcePath, "");
  EXPECT_EQ(model.destPath, "");
  EXPECT_EQ(model.alignment, 200);
  EXPECT_EQ(AlignmentFieldText(model), "200");
}

// Each button is pressed twice, a path first and then a cancel (nullopt). A cancel returns false
// and must leave the earlier path in place; the dialog was still opened, so two requests are
// recorded for each button.
TEST(AlignDialog, BrowseButtonsKeepTheChosenPathsAndIgnoreACancel) {
  ScriptedUi ui;
  AlignDialogModel model = OpenAlignDialog();
  ui.openAnswers = {"/amiga/prog", std::nullopt};
  ui.saveAnswers = {"/amiga/prog.200", std::nullopt};
  EXPECT_TRUE(ChooseAlignSource(model, ui));
  EXPECT_TRUE(ChooseAlignDestination(model, ui));
  EXPECT_FALSE(ChooseAlignSource(model, ui));
  EXPECT_FALSE(ChooseAlignDestination(model, ui));
  EXPECT_EQ(model.sourcePath, "/amiga/prog");
  EXPECT_EQ(model.destPath, "/amiga/prog.200");
  EXPECT_EQ(ui.openRequests, (std::vector<FileKind>{FileKind::kAny, FileKind::kAny}));
  const ScriptedUi::SaveRequest noExtension{FileKind::kAny, "", ""};
  EXPECT_EQ(ui.saveRequests, (std::vector<ScriptedUi::SaveRequest>{noExtension, noExtension}));
}

struct OkCase {
  std::string field;
  int32_t alignment;  // as read from the field
  ScriptedUi::Shown message;
};

// The multiple-of-4 check comes before the range check: -3 fails both and gets the first message,
// while -4 is a multiple of 4 and so reaches the range message. The model takes the number read
// even when OK then refuses it.
TEST(AlignDialog, OkChecksTheAlignmentFieldThenAligns) {
  const OkCase cases[] = {
      {"200", 200, kDone},      {"196", 196, kDone},
      {"8192", 8192, kDone},    {"4", 4, kDone},
      {"12abc", 12, kDone},     {" +40", 40, kDone},
      {"8196", 8196, kInvalid}, {"201", 201, kMustBe4},
      {"202", 202, kMustBe4},   {"-4", -4, kInvalid},
      {"-3", -3, kMustBe4},     {"20000000", 2000000, kInvalid},  // seven characters read
      {"", 0, kFailed},  // 0 passes both checks; the aligner refuses it
      {"abc", 0, kFailed},
  };
  const std::vector<uint8_t> source = testing::OneCodeHunk(250);  // 1,036 bytes
  for (const OkCase& c : cases) {
    SCOPED_TRACE('"' + c.field + '"');
    TempDir dir;
    WriteFile(dir.File("prog"), source);
    AlignDialogModel model = OpenAlignDialog();
    model.sourcePath = dir.File("prog");
    model.destPath = dir.File("out");
    const AlignOkOutcome outcome = AlignDialogOk(model, c.field);
    EXPECT_EQ(model.alignment, c.alignment);
    EXPECT_EQ(AsShown(outcome.message), c.message);
    // Holds for the alignment 0 too: the aligner refuses it without a message of its own, so only
    // "Failed !" is left to show.
    EXPECT_FALSE(outcome.alignerMessage);
    const bool done = c.message == kDone;
    EXPECT_EQ(outcome.result == Outcome::kComplete, done);
    EXPECT_EQ(std::filesystem::exists(model.destPath), done);
    // Besides needing an output file to read, the remainder must not be computed for the cases
    // whose alignment is 0. With 200, the 1,036 source bytes have to grow to at least 1,200.
    if (done) {
      EXPECT_EQ(ReadFile(model.destPath).size() % static_cast<size_t>(c.alignment), 0u);
    }
  }
}

TEST(AlignDialog, OkWithoutChosenFilesFails) {
  TempDir dir;
  WriteFile(dir.File("prog"), testing::OneCodeHunk(4));
  AlignDialogModel onlyDest = OpenAlignDialog();
  onlyDest.destPath = dir.File("out");  // a path typed into field 1009 never reaches the model
  EXPECT_EQ(AsShown(AlignDialogOk(onlyDest, "200").message), kFailed);
  // The source exists and is a valid hunk file, so the missing destination alone makes this OK
  // fail.
  AlignDialogModel onlySource = OpenAlignDialog();
  onlySource.sourcePath = dir.File("prog");
  EXPECT_EQ(AsShown(AlignDialogOk(onlySource, "200").message), kFailed);
  EXPECT_FALSE(std::filesystem::exists(dir.File("out")));
}

TEST(AlignDialog, TheSourceAsDestinationFailsAndStaysUnchanged) {
  TempDir dir;
  const std::vector<uint8_t> bytes = testing::OneCodeHunk(4);
  WriteFile(dir.File("prog"), bytes);
  AlignDialogModel model = OpenAlignDialog();
  model.sourcePath = dir.File("prog");
  model.destPath = dir.File("prog");
  const AlignOkOutcome outcome = AlignDialogOk(model, "200");
  EXPECT_EQ(AsShown(outcome.message), kFailed);
  // The box before "Failed !" says why.
  ASSERT_TRUE(outcome.alignerMessage);
  EXPECT_EQ(outcome.alignerMessage->text,
            "The destination " + dir.File("prog") + " cannot be written: it is the source file "
            "itself");
  EXPECT_EQ(outcome.result, Outcome::kLocalFile);
  // Equal bytes show that the refusal comes before the destination is opened for writing, which
  // would have emptied the source.
  EXPECT_EQ(ReadFile(dir.File("prog")), bytes);
}

TEST(AlignDialog, TheAlignersOwnMessageComesFirst) {
  struct Case {
    const char* name;
    std::vector<uint8_t> source;
    std::string alignerMessage;
  };
  // One byte over 4 MiB and all zeros, so it is no Amiga object either; the expected "Too Big
  // file" shows that the size is judged first.
  std::vector<uint8_t> tooBig(4194305, 0);
  std::vector<uint8_t> notObject = testing::OneCodeHunk(4);
  testing::SetLongword(notObject, 0, 0x3E7);
  std::vector<uint8_t> notValid = testing::OneCodeHunk(4);
  testing::SetLongword(notValid, 4, 1);
  const Case cases[] = {
      {"TooBig", tooBig, "Too Big file"},
      {"NotAnObject", notObject, "The source file is not an Amiga Object"},
      {"NotValid", notValid, "The source file is not an valid Amiga executable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.File("prog"), c.source);
    AlignDialogModel model = OpenAlignDialog();
    model.sourcePath = dir.File("prog");
    model.destPath = dir.File("out");
    // The untouched field text, "200", passes both field checks, so the failure comes from the
    // aligner and its message precedes "Failed !".
    const AlignOkOutcome outcome = AlignDialogOk(model, AlignmentFieldText(model));
    ScriptedUi ui;
    ShowAlignOutcome(outcome, ui);
    const std::vector<ScriptedUi::Shown> expected = {
        {c.alignerMessage, "Error", MessageIcon::kError}, kFailed};
    EXPECT_EQ(ui.shown, expected);
    EXPECT_FALSE(std::filesystem::exists(model.destPath));
  }
}

TEST(AlignDialog, ASuccessShowsOnlyDone) {
  TempDir dir;
  WriteFile(dir.File("prog"), testing::OneCodeHunk(4));
  AlignDialogModel model = OpenAlignDialog();
  model.sourcePath = dir.File("prog");
  model.destPath = dir.File("out");
  ScriptedUi ui;
  ShowAlignOutcome(AlignDialogOk(model, "16"), ui);
  // Comparing the whole list also proves that no aligner box came before "Done !".
  EXPECT_EQ(ui.shown, std::vector<ScriptedUi::Shown>{kDone});
}

}  // namespace
}  // namespace mivo
