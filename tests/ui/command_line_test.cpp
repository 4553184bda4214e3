// SPDX-License-Identifier: MIT
// The window program's command line, run as processes: the vantrel
// executable without a display (its help, version and usage errors need
// none), and window_program_probe, which takes the same main() path, tells
// which file the open dialog proposes and converts it.
#include <fcntl.h>
#include <unistd.h>

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "convert/version.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using vantrel::testing::TStream;

// Starts the programs as child processes and checks their exit status, signal and output. Run and
// RunWithBytes build a TChildSetup with both display variables unset and the Qt platform chosen,
// pass it to RunToEnd and copy the result into a TRun or a TByteRun. A slot ending in _data fills
// a table, and Qt Test calls the slot of the same name without that ending once for each row.
// Tests whose arguments or messages hold raw bytes go through RunWithBytes, since QString cannot
// carry such bytes.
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
  // The program's own path is argv[0]; the arguments follow it in the loop below, encoded as Qt
  // encodes file names.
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
  // After a failed start or a timeout the result keeps exitCode -1 and signal 0. A check of the
  // signal alone would therefore pass, so the tests compare the exit code as well.
  if (!ran.error.empty() || ran.exit.timedOut) return run;
  run.exitCode = ran.exit.status;
  run.signal = ran.exit.signal;
  run.output = QString::fromLocal8Bit(QByteArray::fromStdString(ran.out));
  // Dropping empty parts removes the piece after the final newline, so a message of one line gives
  // a list of one. Blank lines between messages go unnoticed too.
  run.errorLines = QString::fromLocal8Bit(QByteArray::fromStdString(ran.err))
                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  return run;
}

TRun RunVantrel(const QStringList& arguments, const TStream& out = TStream::Captured()) {
  return Run(QStringLiteral(VANTREL_EXE), arguments, out);
}

// Holds both streams undecoded, so that a test can compare every byte of them, newlines included.
struct TByteRun {
  int exitCode = -1;  // -1 when it did not exit
  int signal = 0;     // the signal it died of
  QByteArray output;  // standard output
  QByteArray errors;  // standard error
};

// Runs `program` as Run does, with `arguments` as bytes, as a shell passes
// them (a name that is not UTF-8 cannot be written as text), and `extra`
// ("NAME=value") added to the environment.
TByteRun RunWithBytes(const QByteArray& program, const QByteArrayList& arguments,
                      const QString& platform, const QStringList& extra = {},
                      const std::string& folder = {}) {
  vantrel::testing::TChildSetup setup{.argv = {program.toStdString()},
                                      .folder = folder,
                                      .environment = {{"DISPLAY", std::nullopt},
                                                      {"WAYLAND_DISPLAY", std::nullopt},
                                                      {"QT_QPA_PLATFORM", platform.toStdString()}}};
  for (const QString& assignment : extra)
    setup.environment.push_back(vantrel::testing::Assignment(assignment.toStdString()));
  for (const QByteArray& argument : arguments)
    setup.argv.push_back(argument.toStdString());
  const vantrel::testing::TChildRun ran =
      vantrel::testing::RunToEnd(std::move(setup), std::chrono::seconds(30));
  TByteRun run;
  if (!ran.error.empty()) qWarning("%s", ran.error.c_str());
  // As in Run, a child that did not start or did not end in time leaves -1 and empty streams.
  if (!ran.error.empty() || ran.exit.timedOut) return run;
  run.exitCode = ran.exit.status;
  run.signal = ran.exit.signal;
  run.output = QByteArray::fromStdString(ran.out);
  run.errors = QByteArray::fromStdString(ran.err);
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
  // No prog.hex is made for this row: the help must come without the file being needed.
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
  // The signal is compared first, so that a crash is reported as a crash and not as a wrong exit
  // code.
  QCOMPARE(run.signal, 0);
  QCOMPARE(run.exitCode, 0);
  QCOMPARE(run.errorLines, QStringList{});
  // The text ends in a newline, so the split gives one more, empty, element after the last line;
  // front() is the first line whatever follows.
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
  // The name ends at the equals sign: '--frob=1' is reported as '--frob', without its value.
  QTest::newRow("unknown long option with a value")
      << QByteArrayList{"--frob=1", "prog.hex"} << QByteArray("unknown option '--frob'");
  QTest::newRow("unknown short option")
      << QByteArrayList{"-x"} << QByteArray("unknown option '-x'");
  // The known h does not win: a wrong letter later in the same cluster turns the call into a usage
  // error with exit code 2, and no help is printed.
  QTest::newRow("unknown letter after a known one")
      << QByteArrayList{"-hx"} << QByteArray("unknown option '-x'");
  // After a single dash the word is read letter by letter, so '-platform' fails at its first
  // letter and the message names '-p' alone.
  QTest::newRow("a Qt option, which the program does not take")
      << QByteArrayList{"-platform", "offscreen"} << QByteArray("unknown option '-p'");
  QTest::newRow("unknown option beside --version")
      << QByteArrayList{"--version", "--frob"} << QByteArray("unknown option '--frob'");
  QTest::newRow("value for an option that takes none")
      << QByteArrayList{"--help=yes"} << QByteArray("option '--help' takes no value");
  // V takes no value and is passed over as a letter; the equals sign follows h, so h is the option
  // that the message names.
  QTest::newRow("value for a letter that takes none")
      << QByteArrayList{"-Vh=1"} << QByteArray("option '-h' takes no value");
  QTest::newRow("two files") << QByteArrayList{"a.hex", "b.hex"}
                             << QByteArray("one FILE at most, and 2 were given");
  // Quoted so that nothing reaches the terminal raw and the message keeps to
  // its line.
  QTest::newRow("escape sequence and newline in a long option")
      << QByteArrayList{"--ev\x1B[2J\nX"}
      << QByteArray("unknown option '--ev'$'\\033''[2J'$'\\n''X'");
  // The quoting is the shell's: the part that can be shown stays in plain quotes, and a byte that
  // cannot is written in octal within $'...'. Here 0xE9 is 233, which is 351 in octal.
  QTest::newRow("byte that is not UTF-8 in a long option")
      << QByteArrayList{"--caf\xE9"} << QByteArray("unknown option '--caf'$'\\351'");
  // The newline belongs to the name and the equals sign ends it, so the message shows the newline
  // as \n and leaves out '=1'.
  QTest::newRow("newline in an option given a value")
      << QByteArrayList{"--he\nlp=1"} << QByteArray("unknown option '--he'$'\\n''lp'");
  QTest::newRow("a value is not shown")
      << QByteArrayList{"--help=\x1B[2J"} << QByteArray("option '--help' takes no value");
  // The letter after h is the byte 0x1B, octal 033. The dash keeps its own quotes and the byte
  // follows in $'...'.
  QTest::newRow("escape character after a known letter")
      << QByteArrayList{"-h\x1B"} << QByteArray("unknown option '-'$'\\033'");
  QTest::newRow("byte that is not UTF-8 as a letter")
      << QByteArrayList{"-\xE9"} << QByteArray("unknown option '-'$'\\351'");
  // The bytes C3 A9 are one valid UTF-8 letter. Reading the cluster byte by byte would report half
  // of it, as '-'$'\303'.
  QTest::newRow("a letter that is not ASCII stays whole")
      << QByteArrayList{"-\xC3\xA9"} << QByteArray("unknown option '-\xC3\xA9'");
}

void CommandLineTest::usageErrorsGiveOneLineAndAHint() {
  QFETCH(QByteArrayList, arguments);
  QFETCH(QByteArray, problem);
  const TByteRun run = RunWithBytes(VANTREL_EXE, arguments, QStringLiteral("xcb"));
  QCOMPARE(run.signal, 0);
  QCOMPARE(run.exitCode, 2);
  QCOMPARE(run.output, QByteArray());
  // The whole stream is compared, so one extra line, such as a warning from Qt, fails the test.
  // The problem must also stay on a single line.
  QCOMPARE(run.errors, "vantrel: " + problem + "\nTry 'vantrel --help' for more information.\n");
}

void CommandLineTest::outputThatCannotBeWrittenGivesExit1_data() {
  QTest::addColumn<bool>("closedPipe");  // else a full disk
  QTest::addColumn<QString>("message");
  // On Linux each write to /dev/full fails with ENOSPC, which gives a full disk without filling
  // one.
  QTest::newRow("full disk (/dev/full)") << false << "No space left on device";
  QTest::newRow("pipe whose reader has gone") << true << "Broken pipe";
}

// No death by SIGPIPE: the write fails, and the program says so.
void CommandLineTest::outputThatCannotBeWrittenGivesExit1() {
  QFETCH(bool, closedPipe);
  QFETCH(QString, message);
  int ends[2] = {-1, -1};
  if (closedPipe) {
    // Close-on-exec keeps stray copies of both ends out of the child. The read end must be closed
    // before the child starts: while a copy of it is open, the help could go into the pipe's
    // buffer and the write would succeed.
    QCOMPARE(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);  // nobody will ever read
  }
  const TRun run = RunVantrel({"--help"}, closedPipe ? TStream::Descriptor(ends[1])
                                                     : TStream::WriteTo("/dev/full", O_WRONLY));
  // The test's own copy of the write end stays open until the child has ended, since the
  // descriptor is handed over by number.
  if (closedPipe) ::close(ends[1]);
  QCOMPARE(run.signal, 0);
  QCOMPARE(run.exitCode, 1);
  // The text after the last colon is the C library's English wording for ENOSPC or EPIPE, so the
  // comparison depends on the language of the messages.
  QCOMPARE(run.errorLines, QStringList{"vantrel: standard output: " + message});
}

void CommandLineTest::fileIsProposedInTheOpenDialog_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("proposed");  // relative to the working folder
  QTest::newRow("a relative name, as a shell passes it")
      << QStringList{"sub/prog.hex"} << "sub/prog.hex";
  // Without the '--' this name would be read as a cluster of option letters, as in the usage
  // tests.
  QTest::newRow("a name that starts with a dash, after --")
      << QStringList{"--", "-prog.hex"} << "-prog.hex";
  QTest::newRow("no FILE") << QStringList{} << "";
}

void CommandLineTest::fileIsProposedInTheOpenDialog() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, proposed);
  QTemporaryDir dir;
  // Only the folder is made, not the file: the proposal has to follow from the name alone.
  QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
  // The probe goes on past the options and starts Qt, which needs a platform that works without a
  // display; hence offscreen in place of xcb.
  const TRun run = Run(QStringLiteral(WINDOW_PROGRAM_PROBE), arguments, TStream::Captured(),
                       dir.path(), "offscreen");
  QCOMPARE(run.signal, 0);
  QCOMPARE(run.exitCode, 0);
  // A relative FILE is expected back as a path from the working folder: 'sub/prog.hex' becomes the
  // folder's path, a slash and that name. The empty case is kept apart, because joining an empty
  // name would give the folder and not an empty proposal.
  const QString expected = proposed.isEmpty() ? QString() : QDir(dir.path()).filePath(proposed);
  QCOMPARE(run.output, "proposed " + expected + "\n");
}

void CommandLineTest::nameThatIsNotUtf8ConvertsThatFile_data() {
  QTest::addColumn<QByteArray>("name");  // the input, in the working folder
  QTest::addColumn<QByteArray>("twin");  // a file that Qt's decoding shows alike
  QTest::addColumn<QByteArrayList>("arguments");
  QTest::addColumn<bool>("absolute");  // FILE as an absolute path
  // Byte E9 alone is not valid UTF-8, so decoding turns it into U+FFFD, whose UTF-8 bytes are EF
  // BF BD. A program that passed the name through text would open the twin instead.
  QTest::newRow("Latin-1") << QByteArray("caf\xE9.hex") << QByteArray("caf\xEF\xBF\xBD.hex")
                           << QByteArrayList{} << false;
  // Two bad bytes become two replacement characters, so the twin's name has EF BF BD twice.
  QTest::newRow("bytes 0xFF 0xFE, absolute")
      << QByteArray("\xFF\xFE.hex") << QByteArray("\xEF\xBF\xBD\xEF\xBF\xBD.hex")
      << QByteArrayList{} << true;
  // Here the last part of both paths is the same and only the folders differ, so the folder's
  // bytes have to survive as well.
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
  // Works on bytes: the three letters 'hex' come off and 'TXT' goes on, so 'caf\xE9.hex' gives
  // 'caf\xE9.TXT'.
  const auto output = [](const QByteArray& input) { return input.chopped(3) + "TXT"; };
  // The two inputs hold different data, 02 33 7A here and 11 in the twin, so the output's contents
  // show which file was read.
  const std::string named = ":0300300002337A1E\r\n";
  const std::string other = ":0100000011EE\r\n";
  for (const QByteArray& file : {name, twin}) {
    // Needed for the row with a folder in its name; for the others the parent is the temporary
    // folder, and the call changes nothing.
    std::filesystem::create_directories(std::filesystem::path(path(file)).parent_path());
  }
  vantrel::testing::WriteFile(path(name), named);
  vantrel::testing::WriteFile(path(twin), other);
  // The name goes last, after the '--' that one row already holds.
  arguments << (absolute ? QByteArray::fromStdString(path(name)) : name);

  const TByteRun run = RunWithBytes(WINDOW_PROGRAM_PROBE, arguments, QStringLiteral("offscreen"),
                                    {QStringLiteral("PROBE_CONVERT=1")}, dir.path());
  QCOMPARE(run.signal, 0);
  QCOMPARE(run.exitCode, 0);
  // The leading newline in the pattern makes the notice a line of its own, and endsWith makes it
  // the last thing printed.
  QVERIFY2(run.output.endsWith("\nbox information|Conversion Complete\n"), run.output.constData());
  // The wrong output is looked for before the right one, so that a mix-up of the two names is
  // reported as such.
  QVERIFY2(!Exists(path(output(twin))), "the file of the other name was converted");
  QVERIFY2(Exists(path(output(name))), "the file named was not converted");
  QCOMPARE(ReadFile(path(output(name))), std::string(" DB 0x02,0x33,0x7A\r\n"));
  QCOMPARE(ReadFile(path(name)), named);
  QCOMPARE(ReadFile(path(twin)), other);
}

// The test process itself needs no QGuiApplication, since the windows live in the child processes.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
