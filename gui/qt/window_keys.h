// The main window's keys: the access keys of its menu and buttons, and the
// shortcuts of its commands (F5 Update, Backspace Parent, Ctrl+R Receive...,
// Ctrl+S Send "File...", Ctrl+Q Exit). Enter on the list is the list's own.
#pragma once

#include <QKeySequence>
#include <QString>
#include <string>
#include <vector>

namespace mivo::gui {

// `text` with its access key marked ("Drive" gives "&Drive"); unchanged when
// it has none.
QString WithAccessKey(const std::string& text);

// The shortcut of a command, shown beside its menu item where it has one.
struct CommandShortcut {
  int id;
  QKeySequence keys;
};
const std::vector<CommandShortcut>& CommandShortcuts();
// The shortcut of `id`, or an empty sequence.
QKeySequence ShortcutOf(int id);

}  // namespace mivo::gui
