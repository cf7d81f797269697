// The command line of mivo-gui.
#include <QTest>

#include "gui/qt/gui_options.h"

using mivo::gui::OptionsOutcome;
using mivo::gui::ParseOptions;

// Each slot passes ParseOptions a whole argument list, program name first, with a fresh
// PortOptions and text.
class OptionsTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test pairs this with options() by the _data suffix and runs that slot once per row. The
  // values of a row must follow the columns in order and type, hence 0u for the uint column.
  void options_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("device");
    QTest::addColumn<uint>("baud");
    QTest::addColumn<bool>("demo");
    const int run = static_cast<int>(OptionsOutcome::kRun);
    const int shown = static_cast<int>(OptionsOutcome::kShown);
    const int wrong = static_cast<int>(OptionsOutcome::kWrong);
    QTest::newRow("nothing: the port scan") << QStringList{"mivo-gui"} << run << "" << 0u << false;
    QTest::newRow("--port") << QStringList{"mivo-gui", "--port", "/dev/ttyUSB0"} << run
                            << "/dev/ttyUSB0" << 0u << false;
    QTest::newRow("--port=") << QStringList{"mivo-gui", "--port=/dev/ttyS1"} << run << "/dev/ttyS1"
                             << 0u << false;
    QTest::newRow("--baud") << QStringList{"mivo-gui", "--baud", "28800"} << run << "" << 28800u
                            << false;
    QTest::newRow("--demo with --baud")
        << QStringList{"mivo-gui", "--demo", "--baud", "19200"} << run << "" << 19200u << true;
    // Here "offscreen" must go with -platform; taken alone it would be a stray argument, like
    // "file.adf" below.
    QTest::newRow("Qt's own -platform")
        << QStringList{"mivo-gui", "-platform", "offscreen", "--demo"} << run << "" << 0u << true;
    // In rows that do not run, the last three values only fill the columns: options() never
    // compares them.
    QTest::newRow("--help") << QStringList{"mivo-gui", "--help"} << shown << "" << 0u << false;
    QTest::newRow("--version") << QStringList{"mivo-gui", "--version"} << shown << "" << 0u
                               << false;
    // A baud of 0 is what a run without --baud leaves, so a typed 0 has to be refused, not taken
    // as no rate.
    QTest::newRow("--baud 0") << QStringList{"mivo-gui", "--baud", "0"} << wrong << "" << 0u
                              << false;
    QTest::newRow("--baud text") << QStringList{"mivo-gui", "--baud", "fast"} << wrong << "" << 0u
                                 << false;
    // The rule the command line and mivo-win take too.
    QTest::newRow("--baud not a rate of a line")
        << QStringList{"mivo-gui", "--baud", "9601"} << wrong << "" << 0u << false;
    QTest::newRow("--baud without a rate")
        << QStringList{"mivo-gui", "--baud"} << wrong << "" << 0u << false;
    QTest::newRow("an unknown option")
        << QStringList{"mivo-gui", "--colour"} << wrong << "" << 0u << false;
    QTest::newRow("a stray argument")
        << QStringList{"mivo-gui", "file.adf"} << wrong << "" << 0u << false;
  }
  void options() {
    QFETCH(QStringList, arguments);
    QFETCH(int, outcome);
    QFETCH(QString, device);
    QFETCH(uint, baud);
    QFETCH(bool, demo);
    mivo::PortOptions options;
    QString text;
    // A failed QCOMPARE leaves the slot, so the branches below see only the expected outcome.
    QCOMPARE(static_cast<int>(ParseOptions(arguments, options, text)), outcome);
    if (outcome == static_cast<int>(OptionsOutcome::kRun)) {
      QCOMPARE(QString::fromStdString(options.device), device);
      QCOMPARE(options.baud, baud);
      QCOMPARE(options.demo, demo);
    } else {
      // Help, version and errors all come back through `text`; only its presence is checked here.
      QVERIFY(!text.isEmpty());
    }
  }

  void helpNamesEveryOption() {
    mivo::PortOptions options;
    QString text;
    QCOMPARE(ParseOptions({"mivo-gui", "--help"}, options, text), OptionsOutcome::kShown);
    for (const char* option : {"--port <DEVICE>", "--baud <RATE>", "--demo", "--version"}) {
      QVERIFY2(text.contains(option), option);
    }
    // Options meant for Qt are accepted but not listed. The word may not appear anywhere in the
    // help, even in prose.
    QVERIFY(!text.contains("platform"));
  }

  void versionIsTheProjectsVersion() {
    // Set before the parse, and to a made-up number, so that a version fixed in the text would
    // fail.
    QCoreApplication::setApplicationVersion("1.2.3");
    mivo::PortOptions options;
    QString text;
    QCOMPARE(ParseOptions({"mivo-gui", "--version"}, options, text), OptionsOutcome::kShown);
    QVERIFY2(text.contains("1.2.3"), qPrintable(text));
  }
};

// A QCoreApplication is enough here, so the test needs no display.
QTEST_GUILESS_MAIN(OptionsTest)
#include "options_test.moc"
