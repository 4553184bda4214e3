// The program's start-up and halt, run as processes: entry_probe around
// RunProgram with forms of its own, and the vantrel executable itself.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

namespace {

struct TRun {
  int exitCode = -1;
  QProcess::ExitStatus status = QProcess::CrashExit;
  QStringList lines;  // standard output
  QString errors;     // standard error

  // The values of every line "key value", in order.
  QStringList Values(const QString& key) const {
    QStringList values;
    for (const QString& line : lines) {
      if (line.startsWith(key + QLatin1Char(' '))) values << line.mid(key.size() + 1);
    }
    return values;
  }
};

QProcessEnvironment OffscreenEnvironment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return environment;
}

// What a run may do besides starting the program: in the child before the
// program starts, and in the test once it has started.
struct TAround {
  std::function<void()> inChild;
  std::function<void()> afterStart;
  QString workingDirectory;
};

// Runs `program`; once a line "shown yes" appears, sends SIGTERM if asked.
TRun Run(const QString& program, const QStringList& arguments,
         const QProcessEnvironment& environment, bool terminateWhenShown = false,
         const TAround& around = {}) {
  QProcess process;
  process.setProcessEnvironment(environment);
  if (around.inChild) process.setChildProcessModifier(around.inChild);
  if (!around.workingDirectory.isEmpty()) process.setWorkingDirectory(around.workingDirectory);
  process.start(program, arguments);
  TRun run;
  if (!process.waitForStarted(10000)) return run;
  if (around.afterStart) around.afterStart();
  QByteArray output;
  bool terminated = false;
  while (process.state() != QProcess::NotRunning) {
    process.waitForReadyRead(100);
    output += process.readAllStandardOutput();
    if (terminateWhenShown && !terminated && output.contains("shown yes\n")) {
      process.terminate();
      terminated = true;
    }
  }
  process.waitForFinished(20000);
  output += process.readAllStandardOutput();
  run.exitCode = process.exitCode();
  run.status = process.exitStatus();
  run.lines = QString::fromLocal8Bit(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  run.errors = QString::fromLocal8Bit(process.readAllStandardError());
  return run;
}

TRun Probe(const QString& mode, bool terminateWhenShown = false) {
  return Run(QStringLiteral(ENTRY_PROBE), {mode}, OffscreenEnvironment(), terminateWhenShown);
}

// Record lines enough to fill a pipe's buffer several times over.
QByteArray LargeInput() {
  QByteArray input;
  for (int i = 0; i < 4000; ++i)
    input += ":10000000000102030405060708090A0B0C0D0E0F00\r\n";
  return input;
}

}  // namespace

class EntryTest : public QObject {
  Q_OBJECT

 private slots:
  void formFailingInConstructionShowsFatalBoxAndExits1();
  void failureBeforeTheApplicationGoesToStandardError();
  void closingTheMainWindowExits0AfterCleanUp();
  void endOfSessionExits0WithoutQuestion_data();
  void endOfSessionExits0WithoutQuestion();
  void mainWindowReportsMissingInputAndGoesOn();
  void noDisplayGivesOneLineAndExit1();
  void startedWithAFileProposesIt();
  void failedWritesShowTheirCodeAndTheWindowGoesOn_data();
  void failedWritesShowTheirCodeAndTheWindowGoesOn();
};

void EntryTest::formFailingInConstructionShowsFatalBoxAndExits1() {
  const TRun run = Probe(QStringLiteral("broken-form"));
  QCOMPARE(run.status, QProcess::NormalExit);
  QCOMPARE(run.exitCode, 1);
  // The variable referred to the form while it was built, and is empty now.
  QCOMPARE(run.Values("variable-during-construction"), QStringList{"this"});
  QVERIFY(run.Values("variable-after-construction").isEmpty());
  QCOMPARE(run.Values("form-destroyed"), QStringList{});  // never fully built
  const QStringList boxes = run.Values("box");
  QCOMPARE(boxes.size(), 1);
  static const QRegularExpression expected(QStringLiteral(
      "^Application Error\\|critical\\|Exception EBrokenDesign in module entry_probe at "
      "[0-9A-F]{8}\\.\\\\nDesign not readable\\.\\|OK$"));
  QVERIFY2(expected.match(boxes[0]).hasMatch(), qPrintable(boxes[0]));
  // No main window ever showed: the box was the only window.
  QCOMPARE(run.Values("window-shown"), QStringList{"Application Error"});
  QCOMPARE(run.Values("clean-up"), QStringList{"form gone, application alive"});
  QCOMPARE(run.Values("exit"), QStringList{"1"});
}

void EntryTest::failureBeforeTheApplicationGoesToStandardError() {
  // No window system yet: the fatal box's text is written instead, with the
  // executable's name found without Qt's help.
  const TRun run = Probe(QStringLiteral("before-application"));
  QCOMPARE(run.status, QProcess::NormalExit);
  QCOMPARE(run.exitCode, 1);
  static const QRegularExpression expected(
      QStringLiteral("^Exception EBrokenDesign in module entry_probe at [0-9A-F]{8}\\.\n"
                     "Design not readable\\.\n$"));
  QVERIFY2(expected.match(run.errors).hasMatch(), qPrintable(run.errors));
}

void EntryTest::closingTheMainWindowExits0AfterCleanUp() {
  const TRun run = Probe(QStringLiteral("close"));
  QCOMPARE(run.status, QProcess::NormalExit);
  QCOMPARE(run.exitCode, 0);
  QCOMPARE(run.Values("window-shown"), QStringList{"Probe"});
  QCOMPARE(run.Values("close-event"), QStringList{"yes"});
  QCOMPARE(run.Values("box"), QStringList{});
  // The end-of-run clean-up destroyed the form before the application went.
  const int destroyed = run.lines.indexOf("form-destroyed yes");
  const int cleanUp = run.lines.indexOf("clean-up form gone, application alive");
  QVERIFY2(destroyed >= 0 && cleanUp > destroyed, qPrintable(run.lines.join('|')));
}

void EntryTest::endOfSessionExits0WithoutQuestion_data() {
  QTest::addColumn<QString>("mode");
  QTest::addColumn<bool>("terminate");
  QTest::newRow("SIGTERM") << "session-end" << true;
  QTest::newRow("quit request of the session manager") << "quit-request" << false;
}

void EntryTest::endOfSessionExits0WithoutQuestion() {
  QFETCH(QString, mode);
  QFETCH(bool, terminate);
  const TRun run = Probe(mode, terminate);
  QCOMPARE(run.status, QProcess::NormalExit);
  QCOMPARE(run.exitCode, 0);
  QCOMPARE(run.Values("window-shown"), QStringList{"Probe"});
  QCOMPARE(run.Values("box"), QStringList{});
  QCOMPARE(run.Values("close-event"), QStringList{});  // nothing was asked
  QCOMPARE(run.Values("form-destroyed"), QStringList{"yes"});
  QCOMPARE(run.Values("exit"), QStringList{"0"});
}

void EntryTest::mainWindowReportsMissingInputAndGoesOn() {
  const TRun run = Probe(QStringLiteral("main-window"));
  QCOMPARE(run.status, QProcess::NormalExit);
  QCOMPARE(run.exitCode, 0);
  QCOMPARE(run.Values("steps"), QStringList{"all taken"});
  // The title comes from the executable's name; the window's caption is not it.
  QCOMPARE(run.Values("box"),
           (QStringList{"entry_probe|critical|File not found.|OK", "Conversion Complete"}));
  QCOMPARE(run.Values("output"), QStringList{" DB 0x02,0x33,0x7A\r\\n"});
}

void EntryTest::noDisplayGivesOneLineAndExit1() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  const TRun run = Run(QStringLiteral(VANTREL_EXE), {}, environment);
  QCOMPARE(run.status, QProcess::NormalExit);
  QCOMPARE(run.exitCode, 1);
  const QStringList errorLines = run.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  QCOMPARE(errorLines.size(), 1);
  QVERIFY2(errorLines[0].startsWith(QStringLiteral("vantrel: no display could be opened")),
           qPrintable(errorLines[0]));
}

void EntryTest::startedWithAFileProposesIt() {
  // A relative name, as a shell passes it, is proposed with its full path.
  QTemporaryDir dir;
  QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
  const TRun run = Run(QStringLiteral(ENTRY_PROBE), {"start-with-file", "sub/prog.hex"},
                       OffscreenEnvironment(), false, {{}, {}, dir.path()});
  QCOMPARE(run.status, QProcess::NormalExit);
  QCOMPARE(run.exitCode, 0);
  QCOMPARE(run.Values("steps"), QStringList{"all taken"});
  QCOMPARE(run.Values("proposed"), QStringList{"prog.hex"});
  QCOMPARE(run.Values("folder"), QStringList{QDir(dir.filePath("sub")).absolutePath()});
}

void EntryTest::failedWritesShowTheirCodeAndTheWindowGoesOn_data() {
  QTest::addColumn<bool>("pipe");  // else a file under a file-size limit
  QTest::addColumn<QString>("message");
  QTest::newRow("the reader of a FIFO goes away") << true << "I/O error 232.";
  QTest::newRow("past the file-size limit") << false << "I/O error 223.";
}

void EntryTest::failedWritesShowTheirCodeAndTheWindowGoesOn() {
  QFETCH(bool, pipe);
  QFETCH(QString, message);
  constexpr rlim_t kLimit = 1000;
  QTemporaryDir dir;
  const QString input = dir.filePath(QStringLiteral("big.hex"));
  const QString output = dir.filePath(QStringLiteral("out.txt"));
  {
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(LargeInput());
  }
  TAround around;
  if (pipe) {
    QCOMPARE(::mkfifo(QFile::encodeName(output).constData(), 0600), 0);
    // A reader that takes nothing: once the pipe holds data the conversion is
    // writing, and the reader leaves.
    around.afterStart = [&output] {
      const int reader = ::open(QFile::encodeName(output).constData(), O_RDONLY | O_NONBLOCK);
      if (reader < 0) return;
      pollfd ready{reader, POLLIN, 0};
      ::poll(&ready, 1, 20000);
      ::close(reader);
    };
  } else {
    around.inChild = [] {
      const rlimit limit{kLimit, kLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    };
  }
  const TRun run = Run(QStringLiteral(ENTRY_PROBE), {"write-fault", input, output},
                       OffscreenEnvironment(), false, around);
  // No death by SIGPIPE or SIGXFSZ: the error box, then a normal end.
  QCOMPARE(run.status, QProcess::NormalExit);
  QCOMPARE(run.exitCode, 0);
  QCOMPARE(run.Values("box"), QStringList{"entry_probe|critical|" + message + "|OK"});
  QCOMPARE(run.Values("steps"), QStringList{"all taken"});
  if (!pipe) {
    const qint64 size = QFileInfo(output).size();
    QVERIFY2(size > 0 && size <= qint64(kLimit) && size % 128 == 0,
             qPrintable(QString::number(size)));
  }
}

QTEST_GUILESS_MAIN(EntryTest)
#include "entry_test.moc"
