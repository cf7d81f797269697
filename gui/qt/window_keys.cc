/*
 * Looks up the main window's keys in fixed tables: texts are matched without their access mark,
 * commands by identifier, and whatever is not listed comes back unmarked or with an empty
 * sequence.
 */
#include "gui/qt/window_keys.h"

#include "gui/qt/gui_texts.h"
#include "shell/menu.h"

namespace mivo::gui {

QString WithAccessKey(const std::string& text) {
  const QString plain = QString::fromStdString(text);
  for (const char* marked : texts::kAccessKeyTexts) {
    QString candidate = QString::fromUtf8(marked);
    // The marks are removed from a copy, so "&Drive" matches "Drive" and is returned with its mark
    // intact.
    if (QString(candidate).remove('&') == plain) return candidate;
  }
  return plain;
}

const std::vector<CommandShortcut>& CommandShortcuts() {
  static const std::vector<CommandShortcut> shortcuts = {
      {kCommandUpdate, QKeySequence(Qt::Key_F5)},
      {kCommandParent, QKeySequence(Qt::Key_Backspace)},
      {kCommandReceive, QKeySequence(Qt::CTRL | Qt::Key_R)},
      {kCommandSendFile, QKeySequence(Qt::CTRL | Qt::Key_S)},
      {kCommandExit, QKeySequence(Qt::CTRL | Qt::Key_Q)},
  };
  return shortcuts;
}

QKeySequence ShortcutOf(int id) {
  for (const CommandShortcut& shortcut : CommandShortcuts()) {
    if (shortcut.id == id) return shortcut.keys;
  }
  return {};
}

}  // namespace mivo::gui
