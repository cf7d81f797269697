// The program's icon (gui/icons/mivo.svg) in the sizes a desktop asks for.
#pragma once

#include <QIcon>

namespace mivo::gui {

// Null only when the icon was not built into the program.
QIcon ProgramIcon();

}  // namespace mivo::gui
