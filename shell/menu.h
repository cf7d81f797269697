// The main window as data: the command identifiers, the menu, the four
// buttons and the layout of the client area. Both windows build themselves
// from these tables, so that they show the same program.
#pragma once

#include <string>
#include <vector>

namespace mivo {

// Command identifiers: the four buttons, then the menu; 40015 has no menu item.
enum CommandId : int {
  kCommandDrive = 2,
  kCommandParent = 3,
  kCommandReceive = 4,
  kCommandUpdate = 5,
  kCommandAbout = 40001,
  kCommandSendFile = 40003,
  kCommandAdfToDisk = 40004,
  kCommandAdfFromDisk = 40006,
  kCommandRom = 40007,
  kCommandProperties = 40008,
  kCommandExit = 40009,
  kCommandSendAbort = 40010,
  kCommandSend1024Abort = 40011,
  kCommandSendToSer = 40012,
  kCommandReceiveFromSer = 40013,
  kCommandCmdDrive = 40014,
  kCommandShortList = 40015,
  kCommandSerial = 40017,
  kCommandAlign = 40018,
  kCommandFreeTest = 40019,
  kCommandVerify = 40020,  // "Verify after transfer", a check mark
};

// The list box's identifier, and the notification codes a command carries.
inline constexpr int kListBoxId = 0;
inline constexpr int kNotifyCommand = 0;      // a menu item or a button click
inline constexpr int kNotifyDoubleClick = 2;  // a double-click on a list entry

// One entry of a popup: an item with its text and identifier, or a separator.
struct MenuEntry {
  bool separator = false;
  std::string text;
  int id = 0;
  bool checkable = false;  // shows Shell::IsChecked(id) as its check mark
};
struct MenuPopup {
  std::string text;
  std::vector<MenuEntry> entries;
};
// The menu bar, popups left to right, entries top to bottom. No item is
// disabled; "Verify after transfer" alone carries a check mark.
const std::vector<MenuPopup>& MainMenu();

// The four buttons in the order of their creation: text and identifier. The
// layout: see ButtonLayout.
struct ButtonSpec {
  std::string text;
  int id = 0;
};
const std::vector<ButtonSpec>& MainButtons();

// The layout of the main window's client area of width x height pixels.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};
struct MainLayout {
  Rect listBox;
  Rect buttons[4];  // in the order of MainButtons()
};
// A client area lower than the 28-pixel strip gives the list box height 0.
MainLayout LayoutMainWindow(int width, int height);

// True for the four buttons' identifiers.
bool IsButton(int identifier);
// True for every identifier that names a command (the buttons, the menu
// items and 40015, which has no item).
bool IsCommand(int identifier);

}  // namespace mivo
