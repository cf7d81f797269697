// mivo-gui: the desktop program.
#include <QApplication>
#include <QMessageBox>
#include <iostream>
#include <memory>

#include "gui/qt/gui_options.h"
#include "gui/qt/main_window.h"
#include "gui/qt/stop_signals.h"
#include "gui/qt/window_icon.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  QCoreApplication::setApplicationName("mivo-gui");
  QCoreApplication::setApplicationVersion(MIVO_VERSION);

  // The command line is read before a window system is needed, so that
  // --help, --version and a wrong option also answer in a bare terminal.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  mivo::PortOptions options;
  QString text;
  mivo::gui::OptionsOutcome outcome = mivo::gui::ParseOptions(arguments, options, text);
  if (outcome != mivo::gui::OptionsOutcome::kRun) {
    QCoreApplication core(argc, argv);
    outcome = mivo::gui::ParseOptions(arguments, options, text);
    if (outcome == mivo::gui::OptionsOutcome::kShown) {
      std::cout << text.toStdString();
      return 0;
    }
    std::cerr << text.toStdString() << "\n";
    return 2;
  }

  QApplication app(argc, argv);
  QGuiApplication::setDesktopFileName("mivo-gui");
  QApplication::setWindowIcon(mivo::gui::ProgramIcon());

  // The simulated Amiga outlives the program state whose port talks to it.
  std::unique_ptr<mivo::DemoAmiga> demo;
  mivo::ProgramState state;
  const mivo::PortOpening opening = mivo::OpenProgramPort(state, options, &demo);
  if (opening.demoFailed) {
    // The simulated Amiga asked for does not start: say why. (A port asked
    // for by name that is missing or busy opens the window with a notice.)
    const QString why = QCoreApplication::applicationName() + ": " +
                        QString::fromStdString(mivo::StartupFailureText(opening));
    std::cerr << why.toStdString() << "\n";
    QMessageBox::critical(nullptr, QApplication::applicationName(), why);
    return 1;
  }

  mivo::gui::MainWindow window(state);
  mivo::ShowStartupNotices(state, opening, window.ui(), std::cout);
  std::cout.flush();
  QApplication::setQuitOnLastWindowClosed(false);
  window.onClosed = [] { QApplication::quit(); };
  mivo::gui::CloseOnStopSignals(&window);
  window.show();
  return QApplication::exec();
}
