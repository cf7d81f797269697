// The command line of mivo-gui: --port DEVICE, --baud RATE, --demo, --help
// and --version.
#pragma once

#include <QString>
#include <QStringList>
#include <string>

#include "shell/startup.h"

namespace mivo::gui {

enum class OptionsOutcome {
  kRun,    // open the window with `options`
  kShown,  // --help or --version: print `text` on standard output, exit 0
  kWrong,  // print `text` on standard error, exit 2
};

// Needs no application object; the --help text only comes with one.
OptionsOutcome ParseOptions(const QStringList& arguments, PortOptions& options, QString& text);

}  // namespace mivo::gui
