// SPDX-License-Identifier: MIT
// The window program's command line, run as processes: the vantrel
// executable without a display (its help, version and usage errors need
// none), and window_program_probe, which takes the same main() path, tells
// which file the open dialog proposes and converts it.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArrayList>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "convert/version.h"
#include "tests/support/temp_dir.h"

namespace {

struct TRun {
  QProcess::ExitStatus status = QProcess::CrashExit;
  int exitCode = -1;
  QString output;  // standard output
  QStringList errorLines;
};

// Runs `program` with `arguments`, bounded in time. Without a display: were
// Qt ever started, it would fail to open the X display and exit with 1.
TRun Run(const QString& program, const QStringList& arguments,
         const std::function<void()>& inChild = {}, const QString& workingDirectory = {},
         const QString& platform = QStringLiteral("xcb")) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setStandardInputFile(QProcess::nullDevice());
  if (inChild) process.setChildProcessModifier(inChild);
  if (!workingDirectory.isEmpty()) process.setWorkingDirectory(workingDirectory);
  process.start(program, arguments);
  TRun run;
  if (!process.waitForStarted(10000) || !process.waitForFinished(20000)) {
    process.kill();
    process.waitForFinished(10000);
    return run;
  }
  run.status = process.exitStatus();
  run.exitCode = process.exitCode();
  run.output = QString::fromLocal8Bit(process.readAllStandardOutput());
  run.errorLines = QString::fromLocal8Bit(process.readAllStandardError())
                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  return run;
}

TRun RunVantrel(const QStringList& arguments, const std::function<void()>& inChild = {}) {
  return Run(QStringLiteral(VANTREL_EXE), arguments, inChild);
}

struct TByteRun {
  bool exited = false;  // else ended by a signal
  int exitCode = -1;
  QByteArray output;  // standard output
  QByteArray errors;  // standard error
};

// The environment that Run gives its children, with `extra` ("NAME=value")
// added, as RunWithBytes takes it.
QByteArrayList Environment(const QString& platform, const QStringList& extra = {}) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
  QByteArrayList lines;
  for (const QString& line : environment.toStringList() + extra)
    lines << line.toLocal8Bit();
  return lines;
}

// Runs `program` as Run does, with `arguments` as bytes, as a shell passes
// them: QProcess takes text, in which a name that is not UTF-8 cannot be
// written. A run that hangs dies of SIGALRM after 30 s.
TByteRun RunWithBytes(const QByteArray& program, const QByteArrayList& arguments,
                      const QByteArrayList& environment, const std::string& folder = {}) {
  TByteRun run;
  const vantrel::testing::TempDir capture;
  const std::string outPath = capture / "out";
  const std::string errPath = capture / "err";
  QByteArrayList strings{program};
  strings << arguments;
  std::vector<char*> argv;
  for (QByteArray& argument : strings)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  QByteArrayList lines = environment;
  std::vector<char*> envp;
  for (QByteArray& line : lines)
    envp.push_back(line.data());
  envp.push_back(nullptr);
  // Between fork and exec the child only makes system calls.
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0 || (!folder.empty() && ::chdir(folder.c_str()) != 0)) {
      ::_exit(127);
    }
    ::alarm(30);  // survives exec
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  if (pid < 0) return run;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.exited = WIFEXITED(status);
  run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
  // Missing only when the child failed before exec.
  const auto read = [](const std::string& path) {
    return vantrel::testing::Exists(path)
               ? QByteArray::fromStdString(vantrel::testing::ReadFile(path))
               : QByteArray();
  };
  run.output = read(outPath);
  run.errors = read(errPath);
  return run;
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
  void nameThatIsNotUtf8ConvertsThatFile_data();
  void nameThatIsNotUtf8ConvertsThatFile();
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
  // Each name after "--", and help before version whatever their order.
  QTest::newRow("--h") << QStringList{"--h"} << usage;
  QTest::newRow("--V") << QStringList{"--V"} << version;
  QTest::newRow("-Vh") << QStringList{"-Vh"} << usage;
}

void CommandLineTest::helpAndVersionNeedNoDisplay() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, firstLine);
  const TRun run = RunVantrel(arguments);
  QCOMPARE(run.status, QProcess::NormalExit);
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
  QTest::addColumn<QByteArrayList>("arguments");
  QTest::addColumn<QByteArray>("problem");
  QTest::newRow("unknown long option")
      << QByteArrayList{"--frob"} << QByteArray("unknown option '--frob'");
  QTest::newRow("unknown long option with a value")
      << QByteArrayList{"--frob=1", "prog.hex"} << QByteArray("unknown option '--frob'");
  QTest::newRow("unknown short option")
      << QByteArrayList{"-x"} << QByteArray("unknown option '-x'");
  QTest::newRow("unknown letter after a known one")
      << QByteArrayList{"-hx"} << QByteArray("unknown option '-x'");
  QTest::newRow("a Qt option, which the program does not take")
      << QByteArrayList{"-platform", "offscreen"} << QByteArray("unknown option '-p'");
  QTest::newRow("unknown option beside --version")
      << QByteArrayList{"--version", "--frob"} << QByteArray("unknown option '--frob'");
  QTest::newRow("value for an option that takes none")
      << QByteArrayList{"--help=yes"} << QByteArray("option '--help' takes no value");
  QTest::newRow("value for a letter that takes none")
      << QByteArrayList{"-Vh=1"} << QByteArray("option '-h' takes no value");
  QTest::newRow("two files") << QByteArrayList{"a.hex", "b.hex"}
                             << QByteArray("one FILE at most, and 2 were given");
  // Quoted so that nothing reaches the terminal raw and the message keeps to
  // its line.
  QTest::newRow("escape sequence and newline in a long option")
      << QByteArrayList{"--ev\x1B[2J\nX"}
      << QByteArray("unknown option '--ev'$'\\033''[2J'$'\\n''X'");
  QTest::newRow("byte that is not UTF-8 in a long option")
      << QByteArrayList{"--caf\xE9"} << QByteArray("unknown option '--caf'$'\\351'");
  QTest::newRow("newline in an option given a value")
      << QByteArrayList{"--he\nlp=1"} << QByteArray("unknown option '--he'$'\\n''lp'");
  QTest::newRow("a value is not shown")
      << QByteArrayList{"--help=\x1B[2J"} << QByteArray("option '--help' takes no value");
  QTest::newRow("escape character after a known letter")
      << QByteArrayList{"-h\x1B"} << QByteArray("unknown option '-'$'\\033'");
  QTest::newRow("byte that is not UTF-8 as a letter")
      << QByteArrayList{"-\xE9"} << QByteArray("unknown option '-'$'\\351'");
  QTest::newRow("a letter that is not ASCII stays whole")
      << QByteArrayList{"-\xC3\xA9"} << QByteArray("unknown option '-\xC3\xA9'");
}

void CommandLineTest::usageErrorsGiveOneLineAndAHint() {
  QFETCH(QByteArrayList, arguments);
  QFETCH(QByteArray, problem);
  const TByteRun run = RunWithBytes(VANTREL_EXE, arguments, Environment(QStringLiteral("xcb")));
  QVERIFY(run.exited);
  QCOMPARE(run.exitCode, 2);
  QCOMPARE(run.output, QByteArray());
  QCOMPARE(run.errors, "vantrel: " + problem + "\nTry 'vantrel --help' for more information.\n");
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
  const TRun run = RunVantrel({"--help"}, [closedPipe] {
    int target = -1;
    if (closedPipe) {
      int ends[2];
      if (::pipe(ends) != 0) return;
      ::close(ends[0]);
      target = ends[1];
    } else {
      target = ::open("/dev/full", O_WRONLY);
    }
    if (target >= 0) ::dup2(target, STDOUT_FILENO);
  });
  QCOMPARE(run.status, QProcess::NormalExit);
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
  const TRun run =
      Run(QStringLiteral(WINDOW_PROGRAM_PROBE), arguments, {}, dir.path(), "offscreen");
  QCOMPARE(run.status, QProcess::NormalExit);
  QCOMPARE(run.exitCode, 0);
  const QString expected = proposed.isEmpty() ? QString() : QDir(dir.path()).filePath(proposed);
  QCOMPARE(run.output, "proposed " + expected + "\n");
}

void CommandLineTest::nameThatIsNotUtf8ConvertsThatFile_data() {
  QTest::addColumn<QByteArray>("name");  // the input, in the working folder
  QTest::addColumn<QByteArray>("twin");  // a file that Qt's decoding shows alike
  QTest::addColumn<QByteArrayList>("arguments");
  QTest::addColumn<bool>("absolute");  // FILE as an absolute path
  QTest::newRow("Latin-1") << QByteArray("caf\xE9.hex") << QByteArray("caf\xEF\xBF\xBD.hex")
                           << QByteArrayList{} << false;
  QTest::newRow("bytes 0xFF 0xFE, absolute")
      << QByteArray("\xFF\xFE.hex") << QByteArray("\xEF\xBF\xBD\xEF\xBF\xBD.hex")
      << QByteArrayList{} << true;
  QTest::newRow("in a folder of such a name")
      << QByteArray("d\xE9/prog.hex") << QByteArray("d\xEF\xBF\xBD/prog.hex") << QByteArrayList{}
      << false;
  QTest::newRow("after --, starting with a dash")
      << QByteArray("-\xE9.hex") << QByteArray("-\xEF\xBF\xBD.hex") << QByteArrayList{"--"}
      << false;
}

// `vantrel FILE` with a name that is not UTF-8, and beside it the file whose
// name is Qt's decoding of it: the one named is converted, the other is left.
void CommandLineTest::nameThatIsNotUtf8ConvertsThatFile() {
  QFETCH(QByteArray, name);
  QFETCH(QByteArray, twin);
  QFETCH(QByteArrayList, arguments);
  QFETCH(bool, absolute);
  using vantrel::testing::Exists;
  using vantrel::testing::ReadFile;
  const vantrel::testing::TempDir dir;  // byte-exact, where QDir skips such names
  const auto path = [&dir](const QByteArray& file) { return dir / file.toStdString(); };
  const auto output = [](const QByteArray& input) { return input.chopped(3) + "TXT"; };
  const std::string named = ":0300300002337A1E\r\n";
  const std::string other = ":0100000011EE\r\n";
  for (const QByteArray& file : {name, twin}) {
    std::filesystem::create_directories(std::filesystem::path(path(file)).parent_path());
  }
  vantrel::testing::WriteFile(path(name), named);
  vantrel::testing::WriteFile(path(twin), other);
  arguments << (absolute ? QByteArray::fromStdString(path(name)) : name);

  const TByteRun run = RunWithBytes(
      WINDOW_PROGRAM_PROBE, arguments,
      Environment(QStringLiteral("offscreen"), {QStringLiteral("PROBE_CONVERT=1")}), dir.path());
  QVERIFY(run.exited);
  QCOMPARE(run.exitCode, 0);
  QVERIFY2(run.output.endsWith("\nbox information|Conversion Complete\n"), run.output.constData());
  QVERIFY2(!Exists(path(output(twin))), "the file of the other name was converted");
  QVERIFY2(Exists(path(output(name))), "the file named was not converted");
  QCOMPARE(ReadFile(path(output(name))), std::string(" DB 0x02,0x33,0x7A\r\n"));
  QCOMPARE(ReadFile(path(name)), named);
  QCOMPARE(ReadFile(path(twin)), other);
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
