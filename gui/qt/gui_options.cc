/*
 * Turns the command line into PortOptions, or into a text and an outcome that tells the caller how
 * to end. It neither prints nor exits itself. The checks run in a fixed order: parse errors, help,
 * version, stray arguments, then the values, so options is untouched until the first four have
 * passed.
 */
#include "gui/qt/gui_options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include "gui/qt/gui_texts.h"
#include "shell/shell_texts.h"

namespace mivo::gui {

OptionsOutcome ParseOptions(const QStringList& arguments, PortOptions& options, QString& text) {
  QCommandLineParser parser;
  // "-platform offscreen" as Qt programs take it.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(QString::fromUtf8(texts::kDescription));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  const QCommandLineOption port("port", QString::fromUtf8(texts::kPortOption), "DEVICE");
  const QCommandLineOption baud("baud", QString::fromUtf8(mivo::texts::kBaudHelp), "RATE");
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
  // Takes no value, unlike the options above; declared with one, it would swallow the argument
  // after it.
  QCommandLineOption reverse("reverse");
  reverse.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOption(reverse);

  // parse() returns an error where process() would print it and exit. An unknown option wins over
  // help: "--bogus --help" ends here, while "--help extra" shows the help.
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
    text =
        QCoreApplication::applicationName() + " " + QCoreApplication::applicationVersion() + "\n";
    return OptionsOutcome::kShown;
  }
  if (!parser.positionalArguments().isEmpty()) {
    text = QCoreApplication::applicationName() + ": unexpected argument \"" +
           parser.positionalArguments().first() + "\"";
    return OptionsOutcome::kWrong;
  }
  options.device = parser.value(port).toStdString();
  options.demo = parser.isSet(demo);
  // Without --baud the caller's rate stays. A refused rate leaves device and demo already written,
  // so options counts only with kRun.
  if (parser.isSet(baud)) {
    const std::string why = CheckBaudRate(parser.value(baud).toStdString(), &options.baud);
    if (!why.empty()) {
      text = QCoreApplication::applicationName() + ": " + QString::fromStdString(why);
      return OptionsOutcome::kWrong;
    }
  }
  return OptionsOutcome::kRun;
}

}  // namespace mivo::gui
