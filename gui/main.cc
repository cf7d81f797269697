// mivo-gui: the desktop program.
#include <QApplication>
#include <QMessageBox>
#include <iostream>
#include <memory>

#include "app/dispatch.h"
#include "gui/gui_options.h"
#include "gui/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("mivo-gui");
  QApplication::setApplicationVersion(MIVO_VERSION);
  QApplication::setDesktopFileName("mivo-gui");

  mivo::PortOptions options;
  QString text;
  switch (mivo::gui::ParseOptions(QApplication::arguments(), options, text)) {
    case mivo::gui::OptionsOutcome::kShown:
      std::cout << text.toStdString();
      return 0;
    case mivo::gui::OptionsOutcome::kWrong:
      std::cerr << text.toStdString() << "\n";
      return 2;
    case mivo::gui::OptionsOutcome::kRun:
      break;
  }

  // The simulated Amiga outlives the program state whose port talks to it.
  std::unique_ptr<mivo::DemoAmiga> demo;
  mivo::ProgramState state;
  const mivo::PortOpening opening = mivo::OpenProgramPort(state, options, &demo);
  if (!opening.opened && !opening.scanned) {
    // A port or a demo that the user asked for by name: say why it is missing.
    const QString why = mivo::gui::StartFailureText(options, opening);
    std::cerr << why.toStdString() << "\n";
    QMessageBox::critical(nullptr, QApplication::applicationName(), why);
    return 1;
  }

  mivo::gui::MainWindow window(state);
  mivo::ShowStartupNotices(state, opening, window.ui(), std::cout);
  std::cout.flush();
  QApplication::setQuitOnLastWindowClosed(false);
  window.onClosed = [] { QApplication::quit(); };
  window.show();
  return QApplication::exec();
}
