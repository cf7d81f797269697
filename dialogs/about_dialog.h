// The About box (107) without its window.
#pragma once

#include <string>
#include <vector>

namespace mivo {

// The view shows the caption, the three labels in order (the first above,
// the two WARNING lines lower down, as the box lays them out) and OK; OK,
// Escape and the close box close it.
struct AboutDialogModel {
  std::string caption;      // "A propos"
  std::string versionLine;  // "Mivo Transfert AMIGA. v0.5  (2016/02)"
  std::string warningLine;  // "WARNING:"
  std::string betaLine;     // "This is a beta version and may be not stable"
};

AboutDialogModel OpenAboutDialog();

}  // namespace mivo
