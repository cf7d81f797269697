// SIGINT, SIGTERM and SIGHUP close the main window the ordinary way, so that a
// job is cancelled and its worker awaited, the port closed and the demo's
// temporary folder removed, instead of the program dying half way.
#pragma once

class QWidget;

namespace mivo::gui {

// From then on each of those signals closes `window` (and every dialog still
// open over it) from the GUI thread's event loop.
void CloseOnStopSignals(QWidget* window);

}  // namespace mivo::gui
