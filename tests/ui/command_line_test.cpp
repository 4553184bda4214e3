// SPDX-License-Identifier: MIT
// The window program's command line, run as processes: the vantrel
// executable without a display (its help, version and usage errors need
// none), and window_program_probe, which takes the same main() path and tells
// which file the open dialog proposes.
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <optional>
#include <utility>

#include "convert/version.h"
#include "tests/support/child_process.h"

namespace {

using vantrel::testing::TStream;

struct TRun {
  int exitCode = -1;  // -1 when it did not exit
  int signal = 0;     // the signal it died of
  QString output;     // standard output
  QStringList errorLines;
};

// Runs `program` with `arguments`, bounded in time, its standard output
// going to `out`. Without a display: were Qt ever started, it would fail to
// open the X display and exit with 1.
TRun Run(const QString& program, const QStringList& arguments,
         const TStream& out = TStream::Captured(), const QString& workingDirectory = {},
         const QString& platform = QStringLiteral("xcb")) {
  vantrel::testing::TChildSetup setup{.argv = {QFile::encodeName(program).toStdString()},
                                      .folder = QFile::encodeName(workingDirectory).toStdString(),
                                      .environment = {{"DISPLAY", std::nullopt},
                                                      {"WAYLAND_DISPLAY", std::nullopt},
                                                      {"QT_QPA_PLATFORM", platform.toStdString()}},
                                      .out = out};
  for (const QString& argument : arguments)
    setup.argv.push_back(QFile::encodeName(argument).toStdString());
  const vantrel::testing::TChildRun ran =
      vantrel::testing::RunToEnd(std::move(setup), std::chrono::seconds(20));
  TRun run;
  if (!ran.error.empty()) qWarning("%s", ran.error.c_str());
  if (!ran.error.empty() || ran.exit.timedOut) return run;
  run.exitCode = ran.exit.status;
  run.signal = ran.exit.signal;
  run.output = QString::fromLocal8Bit(QByteArray::fromStdString(ran.out));
  run.errorLines = QString::fromLocal8Bit(QByteArray::fromStdString(ran.err))
                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  return run;
}

TRun RunVantrel(const QStringList& arguments, const TStream& out = TStream::Captured()) {
  return Run(QStringLiteral(VANTREL_EXE), arguments, out);
}

}  // namespace

class CommandLineTest : public QObject {
  Q_OBJECT

 private slots:
  void helpAndVersionNeedNoDisplay_data();
  void helpAndVersionNeedNoDisplay();
  void usageErrorsGiveOneLineAndAHint_data();
  void usageErrorsGiveOneLineAndAHint();
  void outputThatCannotBeWrittenGivesExit1_data();
  void outputThatCannotBeWrittenGivesExit1();
  void fileIsProposedInTheOpenDialog_data();
  void fileIsProposedInTheOpenDialog();
};

void CommandLineTest::helpAndVersionNeedNoDisplay_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("firstLine");
  const QString usage = QStringLiteral("Usage: vantrel [OPTION]... [FILE]");
  const QString version = QStringLiteral("vantrel " VANTREL_VERSION);
  QTest::newRow("--help") << QStringList{"--help"} << usage;
  QTest::newRow("-h") << QStringList{"-h"} << usage;
  QTest::newRow("--help after a FILE") << QStringList{"prog.hex", "--help"} << usage;
  QTest::newRow("--version") << QStringList{"--version"} << version;
  QTest::newRow("-V") << QStringList{"-V"} << version;
}

void CommandLineTest::helpAndVersionNeedNoDisplay() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, firstLine);
  const TRun run = RunVantrel(arguments);
  QCOMPARE(run.signal, 0);
  QCOMPARE(run.exitCode, 0);
  QCOMPARE(run.errorLines, QStringList{});
  const QStringList lines = run.output.split(QLatin1Char('\n'));
  QCOMPARE(lines.front(), firstLine);
  QVERIFY(run.output.endsWith(QLatin1Char('\n')));
  if (firstLine.startsWith(QLatin1String("Usage"))) {
    for (const char* option : {"-h, --help", "-V, --version"})
      QVERIFY2(run.output.contains(QLatin1String(option)), option);
  } else {
    QCOMPARE(lines.size(), 2);  // the version line and the empty rest
  }
}

void CommandLineTest::usageErrorsGiveOneLineAndAHint_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("problem");
  QTest::newRow("unknown long option") << QStringList{"--frob"} << "unknown option '--frob'";
  QTest::newRow("unknown long option with a value")
      << QStringList{"--frob=1", "prog.hex"} << "unknown option '--frob'";
  QTest::newRow("unknown short option") << QStringList{"-x"} << "unknown option '-x'";
  QTest::newRow("unknown letter after a known one") << QStringList{"-hx"} << "unknown option '-x'";
  QTest::newRow("a Qt option, which the program does not take")
      << QStringList{"-platform", "offscreen"} << "unknown option '-p'";
  QTest::newRow("unknown option beside --version")
      << QStringList{"--version", "--frob"} << "unknown option '--frob'";
  QTest::newRow("value for an option that takes none")
      << QStringList{"--help=yes"} << "option '--help' takes no value";
  QTest::newRow("two files") << QStringList{"a.hex", "b.hex"}
                             << "one FILE at most, and 2 were given";
}

void CommandLineTest::usageErrorsGiveOneLineAndAHint() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, problem);
  const TRun run = RunVantrel(arguments);
  QCOMPARE(run.signal, 0);
  QCOMPARE(run.exitCode, 2);
  QCOMPARE(run.output, QString());
  QCOMPARE(run.errorLines,
           (QStringList{"vantrel: " + problem, "Try 'vantrel --help' for more information."}));
}

void CommandLineTest::outputThatCannotBeWrittenGivesExit1_data() {
  QTest::addColumn<bool>("closedPipe");  // else a full disk
  QTest::addColumn<QString>("message");
  QTest::newRow("full disk (/dev/full)") << false << "No space left on device";
  QTest::newRow("pipe whose reader has gone") << true << "Broken pipe";
}

// No death by SIGPIPE: the write fails, and the program says so.
void CommandLineTest::outputThatCannotBeWrittenGivesExit1() {
  QFETCH(bool, closedPipe);
  QFETCH(QString, message);
  int ends[2] = {-1, -1};
  if (closedPipe) {
    QCOMPARE(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);  // nobody will ever read
  }
  const TRun run = RunVantrel({"--help"}, closedPipe ? TStream::Descriptor(ends[1])
                                                     : TStream::WriteTo("/dev/full", O_WRONLY));
  if (closedPipe) ::close(ends[1]);
  QCOMPARE(run.signal, 0);
  QCOMPARE(run.exitCode, 1);
  QCOMPARE(run.errorLines, QStringList{"vantrel: standard output: " + message});
}

void CommandLineTest::fileIsProposedInTheOpenDialog_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("proposed");  // relative to the working folder
  QTest::newRow("a relative name, as a shell passes it")
      << QStringList{"sub/prog.hex"} << "sub/prog.hex";
  QTest::newRow("a name that starts with a dash, after --")
      << QStringList{"--", "-prog.hex"} << "-prog.hex";
  QTest::newRow("no FILE") << QStringList{} << "";
}

void CommandLineTest::fileIsProposedInTheOpenDialog() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, proposed);
  QTemporaryDir dir;
  QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
  const TRun run = Run(QStringLiteral(WINDOW_PROGRAM_PROBE), arguments, TStream::Captured(),
                       dir.path(), "offscreen");
  QCOMPARE(run.signal, 0);
  QCOMPARE(run.exitCode, 0);
  const QString expected = proposed.isEmpty() ? QString() : QDir(dir.path()).filePath(proposed);
  QCOMPARE(run.output, "proposed " + expected + "\n");
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
