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
  // Enter on the list, the context menu's Open (no menu item): the selected
  // row as a double-click takes it; a file row is received (Shell::DispatchCommand).
  kCommandOpen = 40021,
  // The Amiga companion sent raw into TYPE SER: (beside "Send to SER:").
  kCommandSendCompanion = 40022,
  // Stops the listing (or the probe before it) that runs now: Escape.
  kCommandStop = 40023,
  // The last listing of the folder shown, from memory (after a transfer's
  // rows replaced it): Ctrl+L. Update (F5) lists it from the Amiga.
  kCommandListingAgain = 40024,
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
  // The index in `text` of the letter underlined as the item's mnemonic, or -1.
  int mnemonic = -1;
};
struct MenuPopup {
  std::string text;
  std::vector<MenuEntry> entries;
  int mnemonic = -1;  // as MenuEntry::mnemonic
};
// The menu bar, popups left to right, entries top to bottom. No item is
// disabled; "Verify after transfer" alone carries a check mark.
const std::vector<MenuPopup>& MainMenu();

// The four buttons in the order of their creation: text and identifier. The
// layout: see ButtonLayout.
struct ButtonSpec {
  std::string text;
  int id = 0;
  int mnemonic = -1;  // as MenuEntry::mnemonic
};
const std::vector<ButtonSpec>& MainButtons();

// `text` as a toolkit that marks the mnemonic with '&' takes it (Qt, Win32):
// '&' before the letter at `mnemonic`, any '&' of the text itself doubled.
std::string MnemonicText(const std::string& text, int mnemonic);

// The keys of the main window, each the command it runs. `keys` in the
// portable form of a key sequence ("F5", "Backspace", "Return", "Ctrl+R").
// `onList`: the key acts only while the list has the focus (Enter and
// Backspace mean other things in other controls).
struct Shortcut {
  std::string keys;
  int id = 0;
  bool onList = false;
};
// F5 Update, Backspace Parent, Enter open or receive (kCommandOpen), Ctrl+R
// Receive..., Ctrl+S Send "File...", Ctrl+Q Exit, Escape Stop, Ctrl+L the
// listing from memory.
const std::vector<Shortcut>& MainShortcuts();
// The shortcut of a command, for a menu item to show beside its text; empty
// when it has none.
std::string ShortcutOf(int identifier);

// The context menu of a list row, top to bottom: Open, Receive..., Update,
// Parent (MenuEntry::checkable is never set).
const std::vector<MenuEntry>& RowMenu();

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
