#include "shell/menu.h"

#include <algorithm>

#include "app/app_texts.h"

namespace mivo {

const std::vector<MenuPopup>& MainMenu() {
  static const std::vector<MenuPopup> menu = {
      {"File", {{false, "CMD DRIVE", kCommandCmdDrive}, {true, "", 0}, {false, "Exit", kCommandExit}}},
      {"Send",
       {{false, "File...", kCommandSendFile},
        {false, "Adf to Disk...", kCommandAdfToDisk},
        {true, "", 0},
        {false, "Send to SER:", kCommandSendToSer},
        {true, "", 0},
        {false, "Send Abort", kCommandSendAbort},
        {false, "Send 1024 Abort", kCommandSend1024Abort},
        {true, "", 0},
        {false, "Align File...", kCommandAlign},
        {true, "", 0},
        {false, "Free Test...", kCommandFreeTest}}},
      {"Receive",
       {{false, "Adf from Disk...", kCommandAdfFromDisk},
        {false, "Rom...", kCommandRom},
        {true, "", 0},
        {false, "Receive from SER:", kCommandReceiveFromSer}}},
      {"Options",
       {{false, "Properties...", kCommandProperties},
        {false, "Serial....", kCommandSerial},
        {true, "", 0},
        {false, texts::kVerifyMenuItem, kCommandVerify, true}}},
      {"Help", {{false, "About...", kCommandAbout}}},
  };
  return menu;
}

const std::vector<ButtonSpec>& MainButtons() {
  static const std::vector<ButtonSpec> buttons = {{texts::kDriveButton, kCommandDrive},
                                                  {texts::kParentButton, kCommandParent},
                                                  {texts::kReceiveButton, kCommandReceive},
                                                  {texts::kUpdateButton, kCommandUpdate}};
  return buttons;
}

MainLayout LayoutMainWindow(int width, int height) {
  MainLayout layout;
  layout.listBox = {0, 0, std::max(width, 0), std::max(height - 28, 0)};
  for (int i = 0; i < 4; ++i) layout.buttons[i] = {10 + 100 * i, height - 25, 90, 20};
  return layout;
}

bool IsButton(int identifier) {
  return identifier >= kCommandDrive && identifier <= kCommandUpdate;
}

bool IsCommand(int identifier) {
  if (IsButton(identifier)) return true;
  for (const MenuPopup& popup : MainMenu()) {
    for (const MenuEntry& entry : popup.entries) {
      if (!entry.separator && entry.id == identifier) return true;
    }
  }
  return identifier == kCommandShortList;
}

}  // namespace mivo
