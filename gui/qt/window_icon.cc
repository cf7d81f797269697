/*
 * Collects the icon sizes present in the Qt resources; skipping absent ones keeps the icon null
 * without any.
 */
#include "gui/qt/window_icon.h"

#include <QFile>

namespace mivo::gui {

QIcon ProgramIcon() {
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    const QString path = QString(":/icons/mivo-%1.png").arg(size);
    if (QFile::exists(path)) icon.addFile(path, QSize(size, size));
  }
  return icon;
}

}  // namespace mivo::gui
