#include "gui/qt/gui_options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include "gui/qt/gui_texts.h"

namespace mivo::gui {

OptionsOutcome ParseOptions(const QStringList& arguments, PortOptions& options, QString& text) {
  QCommandLineParser parser;
  // "-platform offscreen" as Qt programs take it.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(QString::fromUtf8(texts::kDescription));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  const QCommandLineOption port("port", QString::fromUtf8(texts::kPortOption), "DEVICE");
  const QCommandLineOption baud("baud", QString::fromUtf8(texts::kBaudOption), "RATE");
  const QCommandLineOption demo("demo", QString::fromUtf8(texts::kDemoOption));
  parser.addOption(port);
  parser.addOption(baud);
  parser.addOption(demo);
  // Qt's own options, which QApplication takes out of the command line later.
  for (const char* name : {"platform", "display", "style", "stylesheet", "qwindowgeometry",
                           "qwindowtitle", "qwindowicon"}) {
    QCommandLineOption qt(name, QString(), "value");
    qt.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(qt);
  }
  QCommandLineOption reverse("reverse");
  reverse.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOption(reverse);

  if (!parser.parse(arguments)) {
    text = QCoreApplication::applicationName() + ": " + parser.errorText();
    return OptionsOutcome::kWrong;
  }
  if (parser.isSet(help) || parser.isSet("help-all")) {
    // The help names the program as it was started, which needs the application.
    if (QCoreApplication::instance()) text = parser.helpText();
    return OptionsOutcome::kShown;
  }
  if (parser.isSet(version)) {
    text = QCoreApplication::applicationName() + " " + QCoreApplication::applicationVersion() + "\n";
    return OptionsOutcome::kShown;
  }
  if (!parser.positionalArguments().isEmpty()) {
    text = QCoreApplication::applicationName() + ": unexpected argument \"" +
           parser.positionalArguments().first() + "\"";
    return OptionsOutcome::kWrong;
  }
  options.device = parser.value(port).toStdString();
  options.demo = parser.isSet(demo);
  if (parser.isSet(baud)) {
    bool ok = false;
    const uint rate = parser.value(baud).toUInt(&ok);
    if (!ok || rate == 0) {
      text = QString::fromUtf8(texts::kBadBaud).arg(parser.value(baud));
      return OptionsOutcome::kWrong;
    }
    options.baud = rate;
  }
  return OptionsOutcome::kRun;
}

QString StartFailureText(const PortOptions& options, const PortOpening& opening) {
  const QString why = QString::fromStdString(opening.error);
  return QString::fromUtf8(options.demo ? texts::kNoDemo : texts::kCannotOpen).arg(why);
}

}  // namespace mivo::gui
