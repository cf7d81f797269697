// The dialog templates of mivo_win.rc as the dialog manager builds them: for
// each dialog its caption, size and font, and for each control, in the order
// of creation, its class, identifier, text, place and size in dialog units
// and whether it shows. Also that the dialogs' own texts are the models'.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/about_dialog.h"
#include "files/win32/wide_text.h"
#include "gui/win32/resource_ids.h"
#include "tests/win32/demo_window.h"

namespace mivo {
namespace {

// One expected control. Its place in the list matters, because the test walks the dialog's
// children in step with it. The two trailing flags have defaults, so a row may leave them out.
struct Control {
  const char* className;  // as GetClassName gives it
  int id;                 // IDC_NONE for the labels
  const char* text;
  int x, y, width, height;  // dialog units
  // The control's own WS_VISIBLE bit; the two "Buffer Lenght:" controls of Properties are the ones
  // expected without it.
  bool shown = true;
  // Compared for the class "Button" alone; on other classes the value is ignored.
  bool defaultButton = false;
};

struct Template {
  int resource;
  // Null means the caption is not compared.
  const char* caption;
  // The client area in dialog units, without frame or title bar.
  int width, height;
  std::vector<Control> controls;
};

// A local static, so the table is built on the first call and does not depend on the order in
// which globals are initialised.
const std::vector<Template>& Templates() {
  static const std::vector<Template> templates = {
      {IDD_PROGRESS,
       "Operation en cours...",
       163,
       82,
       {{"Button", IDCANCEL, "Cancel", 49, 61, 50, 14},
        {"Static", IDC_NONE, "Cancel pour Annuler", 7, 7, 149, 15},
        {"msctls_progress32", IDC_PROGRESS_BAR, "", 7, 23, 149, 10},
        {"Static", IDC_PROGRESS_FIGURES, "Starting...", 7, 37, 149, 9},
        {"Static", IDC_PROGRESS_RATE, "", 7, 47, 149, 9}}},
      {IDD_PROPERTIES,
       "Properties",
       186,
       118,
       {{"Button", IDOK, "OK", 72, 97, 50, 14, true, true},
        {"Button", IDCANCEL, "Cancel", 129, 97, 50, 14},
        {"Static", IDC_NONE, "Buffer Lenght:", 7, 7, 59, 14, false},
        {"ComboBox", IDC_BUFFER_LENGTHS, "", 74, 7, 105, 60, false},
        {"Static", IDC_NONE, "Baud Rate:", 7, 25, 59, 14},
        {"ComboBox", IDC_BAUD_RATES, "", 74, 25, 105, 100},
        {"Static", IDC_NONE, "Wait Time (ms)", 7, 46, 93, 14},
        {"Static", IDC_NONE, "Max Error CRC:", 7, 69, 94, 14},
        {"Edit", IDC_WAIT_TIME, "", 105, 46, 74, 14},
        {"Edit", IDC_MAX_ERRORS, "", 106, 69, 73, 14},
        {"Static", IDC_NONE, "OK asks the Amiga to change with the PC.", 7, 85, 172, 9}}},
      {IDD_ABOUT,
       "A propos",
       203,
       142,
       {{"Button", IDOK, "OK", 146, 121, 50, 14, true, true},
        {"Static", IDC_NONE, "Mivo Transfert AMIGA. v0.5  (2016/02)", 7, 7, 189, 9},
        {"Static", IDC_NONE, "WARNING:", 7, 74, 189, 9},
        {"Static", IDC_NONE, "This is a beta version and may be not stable", 7, 82, 189, 9}}},
      {IDD_SERIAL_PORT,
       nullptr,
       186,
       50,
       {{"Button", IDOK, "OK", 129, 7, 50, 14, true, true},
        {"Button", IDCANCEL, "Cancel", 129, 24, 50, 14},
        {"ComboBox", IDC_PORTS, "", 7, 7, 115, 100}}},
      {IDD_ALIGN,
       "Align Executable Amiga for serial sending",
       208,
       98,
       {{"Button", IDOK, "OK", 91, 77, 50, 14, true, true},
        {"Button", IDCANCEL, "Cancel", 151, 77, 50, 14},
        {"Static", IDC_NONE, "Source File:", 7, 7, 40, 10},
        {"Edit", IDC_ALIGN_SOURCE, "", 49, 7, 122, 12},
        {"Button", IDC_ALIGN_SOURCE_CHOOSE, "...", 172, 7, 29, 11},
        {"Static", IDC_NONE, "Dest File:", 7, 24, 40, 10},
        {"Edit", IDC_ALIGN_DEST, "", 49, 24, 121, 12},
        {"Button", IDC_ALIGN_DEST_CHOOSE, "...", 172, 24, 29, 11},
        {"Static", IDC_NONE, "Align with (in Bytes) value must be 4 multiple:", 7, 44, 145, 10},
        {"Edit", IDC_ALIGN_ALIGNMENT, "", 7, 56, 116, 12}}},
      {IDD_FREE_TEST,
       nullptr,
       230,
       134,  // a line below the buttons says what SENT did
       {{"Button", IDOK, "OK", 119, 93, 50, 14, true, true},
        {"Button", IDCANCEL, "Cancel", 173, 93, 50, 14},
        {"Edit", IDC_FREE_TEXT, "", 7, 41, 216, 20},
        {"Edit", IDC_FREE_REPLY, "", 7, 65, 216, 20},
        {"Button", IDC_FREE_SENT, "SENT", 7, 93, 42, 14},
        {"Button", IDC_FREE_RECEIVE, "RECEIVE", 53, 93, 47, 14},
        {"ComboBox", IDC_PORTS, "", 7, 7, 116, 100},
        {"Static", IDC_FREE_STATUS, "", 7, 112, 216, 18}}},
  };
  return templates;
}

// Handles no message, WM_INITDIALOG included, so nothing fills or changes the controls and the
// tests see what the resource alone produces.
INT_PTR CALLBACK Inert(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

std::string ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return win32::Narrow(name);
}

class DialogTemplates : public ::testing::TestWithParam<Template> {};

// Creates the dialog modeless, so no message loop is needed, then compares it with its row of the
// table. Expected sizes go through MapDialogRect on the same dialog, which keeps the test
// independent of the font's pixel size.
TEST_P(DialogTemplates, ControlsTextsAndGeometryInDialogUnits) {
  const Template& expected = GetParam();
  HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(expected.resource),
                                   nullptr, Inert, 0);
  ASSERT_NE(dialog, nullptr) << expected.resource;
  if (expected.caption) {
    EXPECT_EQ(testing::WindowText(dialog), expected.caption);
  }

  // Dialog units are quarters of the font's average width and eighths of its height. With base
  // units of 6 by 13 pixels, 186 by 118 becomes 279 by 192.
  RECT size{0, 0, expected.width, expected.height};
  MapDialogRect(dialog, &size);
  RECT client;
  GetClientRect(dialog, &client);
  EXPECT_EQ(client.right, size.right);
  EXPECT_EQ(client.bottom, size.bottom);

  LOGFONTW font{};
  // GetObject gives the face name the font was asked for, even where the system draws with a
  // substitute.
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof font, &font);
  EXPECT_EQ(win32::Narrow(font.lfFaceName), "MS Sans Serif");

  // Siblings come in Z order, which for a freshly built dialog is the order of the template.
  HWND child = GetWindow(dialog, GW_CHILD);
  for (const Control& control : expected.controls) {
    ASSERT_NE(child, nullptr) << "missing " << control.text;
    const std::string where = std::to_string(expected.resource) + "/" + control.text;
    EXPECT_EQ(ClassOf(child), control.className) << where;
    // Narrowing to 16 signed bits makes an identifier of 0xFFFF read as -1, whether the system
    // hands it back as 65535 or as -1.
    EXPECT_EQ(static_cast<int16_t>(GetDlgCtrlID(child)), control.id) << where;
    EXPECT_EQ(testing::WindowText(child), control.text) << where;
    // The style bit is read because IsWindowVisible would also depend on whether the dialog itself
    // is showing.
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    EXPECT_EQ((style & WS_VISIBLE) != 0, control.shown) << where;
    if (std::string(control.className) == "Button") {
      // The low four bits hold one button type, not separate flags, so they are compared whole:
      // type 9, an automatic radio button, also has bit 1 set.
      EXPECT_EQ((style & 0xF) == BS_DEFPUSHBUTTON, control.defaultButton) << where;
    }
    // The dialog manager converts place and size each on its own.
    RECT place{control.x, control.y, 0, 0};
    // Starting at 0, the right and bottom edges are the size itself. Converting x + width instead
    // could be a pixel off: at a base width of 6, x 7 gives 11 and width 59 gives 89, together
    // 100, while 66 converts to 99.
    RECT extent{0, 0, control.width, control.height};
    MapDialogRect(dialog, &place);
    MapDialogRect(dialog, &extent);
    RECT got;
    GetWindowRect(child, &got);
    // Screen to client coordinates of the dialog; the 2 treats the rectangle as its two corner
    // points.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&got), 2);
    EXPECT_EQ(got.left, place.left) << where;
    EXPECT_EQ(got.top, place.top) << where;
    EXPECT_EQ(got.right - got.left, extent.right) << where;
    if (std::string(control.className) == "ComboBox") {
      // Every choice is a drop-down list: the row it shows is the row chosen.
      // Closed, it is one row high; the template's height is the list's when
      // it drops down.
      EXPECT_EQ(style & 3, CBS_DROPDOWNLIST) << where;
      EXPECT_LT(got.bottom - got.top, extent.bottom) << where;
    } else {
      EXPECT_EQ(got.bottom - got.top, extent.bottom) << where;
    }
    child = GetWindow(child, GW_HWNDNEXT);
  }
  // Together with the null check in the loop, this makes the number of controls exact in both
  // directions.
  EXPECT_EQ(child, nullptr) << "a control beyond the template's";
  DestroyWindow(dialog);
}

// ValuesIn copies the table's entries, one test for each dialog.
INSTANTIATE_TEST_SUITE_P(Resources, DialogTemplates, ::testing::ValuesIn(Templates()),
                         [](const ::testing::TestParamInfo<Template>& param) {
                           // Test names must be unique and free of punctuation, so the resource
                           // number serves and the caption does not.
                           return "Dialog" + std::to_string(param.param.resource);
                         });

// Collects the About box's labels in template order and compares the whole list, so a missing,
// extra or reordered line fails as well as a changed one.
TEST(AboutTemplate, SaysWhatTheAboutModelSays) {
  const AboutDialogModel model = OpenAboutDialog();
  HWND dialog =
      CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ABOUT), nullptr, Inert, 0);
  ASSERT_NE(dialog, nullptr);
  std::vector<std::string> labels;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    // Leaves out the OK button, whose text is not among the three model lines compared below.
    if (ClassOf(child) == "Static") labels.push_back(testing::WindowText(child));
  }
  EXPECT_EQ(testing::WindowText(dialog), model.caption);
  EXPECT_EQ(labels,
            (std::vector<std::string>{model.versionLine, model.warningLine, model.betaLine}));
  DestroyWindow(dialog);
}

}  // namespace
}  // namespace mivo
