/*
 * Holds the main window's menu bar, buttons, shortcuts and row menu as constant tables, and
 * answers lookups on them. Each table is a function-local static, built on the first call and
 * returned by reference, so a caller may keep the reference. The command identifiers tie the
 * tables together: ShortcutOf searches the shortcuts for one, and IsCommand searches the menu bar.
 */
#include "shell/menu.h"

#include <algorithm>

#include "app/app_texts.h"

namespace mivo {

namespace {

// Leaves `checkable` false, so an entry with a check mark, such as the Verify one in MainMenu, is
// written out as a full MenuEntry.
MenuEntry Item(const char* text, int id, int mnemonic) {
  return {false, text, id, false, mnemonic};
}
MenuEntry Separator() { return {true, "", 0, false, -1}; }

}  // namespace

const std::vector<MenuPopup>& MainMenu() {
  static const std::vector<MenuPopup> menu = {
      {"File",
       {Item("CMD DRIVE", kCommandCmdDrive, 0),
        Item(texts::kListingAgainMenuItem, kCommandListingAgain, 0),
        Item(texts::kStopMenuItem, kCommandStop, 0), Separator(), Item("Exit", kCommandExit, 1)},
       0},
      {"Send",
       {Item("File...", kCommandSendFile, 0), Item("Adf to Disk...", kCommandAdfToDisk, 0),
        Separator(), Item("Send to SER:", kCommandSendToSer, 0),
        Item("Send Companion...", kCommandSendCompanion, 5), Separator(),
        Item("Send Abort", kCommandSendAbort, 6), Item("Send 1024 Abort", kCommandSend1024Abort, 5),
        Separator(), Item("Align File...", kCommandAlign, 1), Separator(),
        Item("Free Test...", kCommandFreeTest, 5)},
       0},
      {"Receive",
       {Item("Adf from Disk...", kCommandAdfFromDisk, 0), Item("Rom...", kCommandRom, 0),
        Separator(), Item("Receive from SER:", kCommandReceiveFromSer, 13)},
       0},
      {"Options",
       {Item("Properties...", kCommandProperties, 0),
        Item("Serial....", kCommandSerial, 0),
        Separator(),
        {false, texts::kVerifyMenuItem, kCommandVerify, true, 0}},
       0},
      {"Help", {Item("About...", kCommandAbout, 0)}, 0},
  };
  return menu;
}

const std::vector<ButtonSpec>& MainButtons() {
  // Receive... takes its 'c': Alt+R opens the Receive menu.
  static const std::vector<ButtonSpec> buttons = {{texts::kDriveButton, kCommandDrive, 0},
                                                  {texts::kParentButton, kCommandParent, 0},
                                                  {texts::kReceiveButton, kCommandReceive, 2},
                                                  {texts::kUpdateButton, kCommandUpdate, 0}};
  return buttons;
}

std::string MnemonicText(const std::string& text, int mnemonic) {
  std::string marked;
  for (size_t i = 0; i < text.size(); ++i) {
    // A mnemonic of -1 matches no index, so nothing is marked. "Exit" with 1 gives "E&xit"; "A&B"
    // with 2 gives "A&&&B", the doubled '&' and then the mark.
    if (static_cast<int>(i) == mnemonic) marked += '&';
    if (text[i] == '&') marked += '&';
    marked += text[i];
  }
  return marked;
}

const std::vector<Shortcut>& MainShortcuts() {
  static const std::vector<Shortcut> shortcuts = {
      {"F5", kCommandUpdate, false},       {"Backspace", kCommandParent, true},
      {"Return", kCommandOpen, true},      {"Ctrl+R", kCommandReceive, false},
      {"Ctrl+S", kCommandSendFile, false}, {"Ctrl+Q", kCommandExit, false},
      {"Escape", kCommandStop, false},     {"Ctrl+L", kCommandListingAgain, false},
  };
  return shortcuts;
}

std::string ShortcutOf(int identifier) {
  for (const Shortcut& shortcut : MainShortcuts()) {
    // `onList` is not looked at: kCommandOpen gives "Return" although that key acts only with the
    // focus on the list.
    if (shortcut.id == identifier) return shortcut.keys;
  }
  return {};
}

const std::vector<MenuEntry>& RowMenu() {
  static const std::vector<MenuEntry> menu = {
      Item(texts::kOpenRowItem, kCommandOpen, 0), Item(texts::kReceiveButton, kCommandReceive, 0),
      Item(texts::kUpdateButton, kCommandUpdate, 0), Item(texts::kParentButton, kCommandParent, 0)};
  return menu;
}

MainLayout LayoutMainWindow(int width, int height) {
  MainLayout layout;
  // At 420 x 300 the list box gets 420 x 272, and the buttons stand at y 275 with x 10, 110, 210
  // and 310. The clamps keep the list box from a negative size.
  layout.listBox = {0, 0, std::max(width, 0), std::max(height - 28, 0)};
  for (int i = 0; i < 4; ++i) layout.buttons[i] = {10 + 100 * i, height - 25, 90, 20};
  return layout;
}

bool IsButton(int identifier) {
  // Holds only while the button identifiers stay consecutive, 2 to 5.
  return identifier >= kCommandDrive && identifier <= kCommandUpdate;
}

bool IsCommand(int identifier) {
  if (IsButton(identifier)) return true;
  for (const MenuPopup& popup : MainMenu()) {
    for (const MenuEntry& entry : popup.entries) {
      // A separator carries id 0, which is also kListBoxId; without the skip, 0 would count as a
      // command.
      if (!entry.separator && entry.id == identifier) return true;
    }
  }
  // Neither is in MainMenu, so the search above cannot find them. A new command without a menu
  // item has to be named here too.
  return identifier == kCommandShortList || identifier == kCommandOpen;
}

}  // namespace mivo
