// SPDX-License-Identifier: MIT
// The program's start-up and halt, run as processes: entry_probe around
// RunProgram with forms of its own, and the vantrel executable itself.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using vantrel::testing::Exists;
using vantrel::testing::ReadFile;
using vantrel::testing::TChildProcess;
using vantrel::testing::TChildSetup;
using vantrel::testing::TempDir;
using vantrel::testing::TExit;
using vantrel::testing::WriteFile;

struct TRun {
  int exitCode = -1;  // -1 when it did not exit
  int signal = 0;     // the signal it died of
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

// Whether `output` holds a line that starts with `line`.
bool Says(std::string_view output, const char* line) {
  return output.starts_with(line) ||
         output.find(std::string("\n").append(line)) != std::string::npos;
}

using TEnvironment = std::vector<std::pair<std::string, std::optional<std::string>>>;
const TEnvironment kOffscreen = {{"QT_QPA_PLATFORM", "offscreen"}};

// `program` with `arguments`, in the test's environment with `changes`.
TChildSetup Setup(const QString& program, const QStringList& arguments,
                  TEnvironment changes = kOffscreen) {
  TChildSetup setup{.argv = {QFile::encodeName(program).toStdString()},
                    .environment = std::move(changes)};
  for (const QString& argument : arguments)
    setup.argv.push_back(QFile::encodeName(argument).toStdString());
  return setup;
}

// What a process that has ended did.
TRun Finished(const TChildProcess& process, const TExit& exit) {
  TRun run;
  if (exit.timedOut) return run;
  run.exitCode = exit.status;
  run.signal = exit.signal;
  run.lines = QString::fromLocal8Bit(QByteArray::fromStdString(process.Out()))
                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  run.errors = QString::fromLocal8Bit(QByteArray::fromStdString(process.Err()));
  return run;
}

// Runs the child of `setup`, and `afterStart` in the test once it has started;
// once a line "shown yes" appears, sends SIGTERM if asked.
TRun Run(TChildSetup setup, bool terminateWhenShown = false,
         const std::function<void()>& afterStart = {}) {
  TChildProcess process(std::move(setup));
  if (!process.Start()) {
    qWarning("%s", process.Error().c_str());
    return {};
  }
  if (afterStart) afterStart();
  bool terminated = false;
  const QDeadlineTimer limit(60000);
  while (process.Running() && !limit.hasExpired()) {
    if (!process.Read(std::chrono::milliseconds(100))) QTest::qSleep(10);
    if (terminateWhenShown && !terminated &&
        process.Out().find("shown yes\n") != std::string::npos) {
      process.Signal(SIGTERM);
      terminated = true;
    }
  }
  return Finished(process, process.Wait(std::chrono::seconds(20)));
}

TRun Probe(const QString& mode, bool terminateWhenShown = false) {
  return Run(Setup(QStringLiteral(ENTRY_PROBE), {mode}), terminateWhenShown);
}

// Record lines enough to fill a pipe's buffer several times over.
QByteArray LargeInput() {
  QByteArray input;
  for (int i = 0; i < 4000; ++i)
    input += ":10000000000102030405060708090A0B0C0D0E0F00\r\n";
  return input;
}

// What /proc tells of a running child.
QByteArray ProcText(qint64 pid, const char* what) {
  QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(what)));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool HasOpen(qint64 pid, const QString& target) {
  const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
  for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System)) {
    if (fd.symLinkTarget() == target) return true;
  }
  return false;
}

// The main thread sleeps in openat(2) (the first field of /proc/PID/syscall).
bool BlockedInOpen(qint64 pid) {
  const QByteArray call = ProcText(pid, "syscall").split(' ').value(0).trimmed();
  return call == QByteArray::number(SYS_openat);
}

// No signal waits to be delivered to the process or its main thread.
bool NoSignalPending(qint64 pid) {
  const QByteArray status = ProcText(pid, "status");
  return status.contains("\nSigPnd:\t0000000000000000\n") &&
         status.contains("\nShdPnd:\t0000000000000000\n");
}

// Starts the probe with `arguments` (and the `ignored` signals ignored); once
// `ready` holds, sends each signal of `signals` in turn, the next once the one
// before has been delivered, then gives the probe 10 s to end. `failure`
// tells why a run was cut short.
TRun SignalledRun(const QStringList& arguments, const QString& folder,
                  const std::function<bool(qint64 pid, const QByteArray& output)>& ready,
                  const QList<int>& signalsToSend, QString& failure,
                  const std::vector<int>& ignored = {}) {
  TChildSetup setup = Setup(QStringLiteral(ENTRY_PROBE), arguments);
  setup.folder = QFile::encodeName(folder).toStdString();
  setup.ignoredSignals = ignored;
  TChildProcess process(std::move(setup));
  if (!process.Start()) {
    failure = QStringLiteral("did not start: ") + QString::fromStdString(process.Error());
    return {};
  }
  const qint64 pid = process.Pid();
  QDeadlineTimer stateLimit(30000);
  while (!ready(pid, QByteArray::fromStdString(process.Out()))) {
    if (!process.Running() || stateLimit.hasExpired()) {
      failure = QStringLiteral("never reached the state: ") +
                QString::fromLocal8Bit(QByteArray::fromStdString(process.Out()));
      return {};  // the process, killed if it still runs, goes with `process`
    }
    if (!process.Read(std::chrono::milliseconds(20))) QTest::qSleep(20);
  }
  for (const int signal : signalsToSend) {
    QDeadlineTimer deliveryLimit(10000);
    while (!NoSignalPending(pid) && !deliveryLimit.hasExpired())
      QTest::qSleep(5);
    process.Signal(signal);
  }
  const TExit exit = process.Wait(std::chrono::seconds(10));
  if (exit.timedOut) failure = QStringLiteral("still running 10 s after the signal");
  return Finished(process, exit);
}

}  // namespace

class EntryTest : public QObject {
  Q_OBJECT

 private slots:
  void formFailingInConstructionShowsFatalBoxAndExits1();
  void failureBeforeTheApplicationGoesToStandardError();
  void closingTheMainWindowExits0AfterCleanUp();
  void endOfSessionAsksNothing_data();
  void endOfSessionAsksNothing();
  void signalEndsTheWindowWhenItsCleanUpHangs();
  void signalsEndTheWindowAtOnceInEveryState_data();
  void signalsEndTheWindowAtOnceInEveryState();
  void signalsIgnoredAtStartStayIgnored_data();
  void signalsIgnoredAtStartStayIgnored();
  void startedWithANameThatIsNotUtf8ConvertsIt_data();
  void startedWithANameThatIsNotUtf8ConvertsIt();
  void controlCharactersInTheProgramsNameAreEscapedInBoxes_data();
  void controlCharactersInTheProgramsNameAreEscapedInBoxes();
  void mainWindowReportsMissingInputAndGoesOn();
  void noDisplayGivesOneLineAndExit1();
  void startedWithAFileProposesIt();
  void failedWritesShowTheirCodeAndTheWindowGoesOn_data();
  void failedWritesShowTheirCodeAndTheWindowGoesOn();
};

void EntryTest::formFailingInConstructionShowsFatalBoxAndExits1() {
  const TRun run = Probe(QStringLiteral("broken-form"));
  QCOMPARE(run.signal, 0);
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
  QCOMPARE(run.signal, 0);
  QCOMPARE(run.exitCode, 1);
  static const QRegularExpression expected(
      QStringLiteral("^Exception EBrokenDesign in module entry_probe at [0-9A-F]{8}\\.\n"
                     "Design not readable\\.\n$"));
  QVERIFY2(expected.match(run.errors).hasMatch(), qPrintable(run.errors));
}

void EntryTest::closingTheMainWindowExits0AfterCleanUp() {
  const TRun run = Probe(QStringLiteral("close"));
  QCOMPARE(run.signal, 0);
  QCOMPARE(run.exitCode, 0);
  QCOMPARE(run.Values("window-shown"), QStringList{"Probe"});
  QCOMPARE(run.Values("close-event"), QStringList{"yes"});
  QCOMPARE(run.Values("box"), QStringList{});
  // The end-of-run clean-up destroyed the form before the application went.
  const int destroyed = run.lines.indexOf("form-destroyed yes");
  const int cleanUp = run.lines.indexOf("clean-up form gone, application alive");
  QVERIFY2(destroyed >= 0 && cleanUp > destroyed, qPrintable(run.lines.join('|')));
}

void EntryTest::endOfSessionAsksNothing_data() {
  QTest::addColumn<QString>("mode");
  QTest::addColumn<bool>("terminate");
  QTest::newRow("SIGTERM") << "session-end" << true;
  QTest::newRow("quit request of the session manager") << "quit-request" << false;
}

void EntryTest::endOfSessionAsksNothing() {
  // The clean path either way; a signal then ends the process, a request of
  // the session manager gives status 0.
  QFETCH(QString, mode);
  QFETCH(bool, terminate);
  const TRun run = Probe(mode, terminate);
  if (terminate) {
    QCOMPARE(run.signal, SIGTERM);
    QCOMPARE(run.Values("exit"), QStringList{});
  } else {
    QCOMPARE(run.signal, 0);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.Values("exit"), QStringList{"0"});
  }
  QCOMPARE(run.Values("window-shown"), QStringList{"Probe"});
  QCOMPARE(run.Values("box"), QStringList{});
  QCOMPARE(run.Values("close-event"), QStringList{});  // nothing was asked
  QCOMPARE(run.Values("form-destroyed"), QStringList{"yes"});
  QCOMPARE(run.Values("clean-up"), QStringList{"form gone, application alive"});
}

void EntryTest::signalEndsTheWindowWhenItsCleanUpHangs() {
  // The clean path has a time of its own; past it the signal ends the
  // program, long before the step's 120 s or Run's deadlines.
  const TRun run = Probe(QStringLiteral("session-end-hanging-clean-up"), true);
  QCOMPARE(run.signal, SIGTERM);
  QCOMPARE(run.Values("exit"), QStringList{});
}

void EntryTest::signalsEndTheWindowAtOnceInEveryState_data() {
  QTest::addColumn<QString>("state");
  QTest::addColumn<int>("signal");
  const QStringList states = {"idle",          "dialog",         "busy",
                              "endless input", "reading a FIFO", "opening a FIFO"};
  const struct {
    int number;
    const char* name;
  } sent[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};
  for (const QString& state : states) {
    for (const auto& signal : sent) {
      QTest::addRow("%s, %s", qPrintable(state), signal.name) << state << signal.number;
    }
  }
}

void EntryTest::signalsEndTheWindowAtOnceInEveryState() {
  // idle, dialog: the event loop runs (a nested one in the dialog); busy: a
  // handler holds the loop up, and a second signal ends it; endless input: a
  // conversion of /dev/zero, one line that never ends; reading a FIFO: a
  // conversion that wrote part of its output and waits for more input;
  // opening a FIFO: a conversion that waits for a writer.
  QFETCH(QString, state);
  QFETCH(int, signal);
  QTemporaryDir dir;
  const QString output = dir.filePath(QStringLiteral("out.txt"));
  const QByteArray inputPath = QFile::encodeName(dir.filePath(QStringLiteral("in.hex")));
  // 40 records of 16 bytes: 40 statements of 85 bytes, 26 whole blocks.
  const QByteArray record = ":10000000000102030405060708090A0B0C0D0E0F00\r\n";
  const QByteArray statement =
      " DB 0x00,0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08,0x09,0x0A,0x0B,0x0C,0x0D,0x0E,0x0F\r\n";
  constexpr int kRecords = 40;
  const qint64 wholeBlocks = kRecords * statement.size() / 128 * 128;
  QVERIFY(wholeBlocks > 0 && wholeBlocks < kRecords * statement.size());

  QStringList arguments;
  std::function<bool(qint64, const QByteArray&)> ready;
  QList<int> signalsToSend{signal};
  int writer = -1;
  int blockedLooks = 0;
  if (state == "idle" || state == "dialog" || state == "busy") {
    arguments = {"window-" + state};
    const QByteArray line = "state " + state.toLatin1();
    ready = [line](qint64, const QByteArray& out) {
      return Says(out.toStdString(), line.constData());
    };
    if (state == "busy") signalsToSend << signal;
  } else if (state == "endless input") {
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), dir.filePath(QStringLiteral("zero.hex"))));
    arguments = {"convert-argument", "zero.hex", output};
    ready = [&output](qint64 pid, const QByteArray&) {
      return HasOpen(pid, QStringLiteral("/dev/zero")) && QFileInfo::exists(output);
    };
  } else {
    QCOMPARE(::mkfifo(inputPath.constData(), 0600), 0);
    arguments = {"convert-argument", "in.hex", output};
    if (state == "reading a FIFO") {
      // Opened for reading and writing, the FIFO has a writer that never ends it.
      writer = ::open(inputPath.constData(), O_RDWR | O_NONBLOCK);
      QVERIFY(writer >= 0);
      const QByteArray records = record.repeated(kRecords);
      QCOMPARE(::write(writer, records.constData(), records.size()), qint64(records.size()));
      ready = [&output, wholeBlocks](qint64, const QByteArray&) {
        return QFileInfo(output).size() == wholeBlocks;
      };
    } else {
      ready = [&blockedLooks](qint64 pid, const QByteArray& out) {
        blockedLooks =
            Says(out.toStdString(), "state saving") && BlockedInOpen(pid) ? blockedLooks + 1 : 0;
        return blockedLooks >= 3;
      };
    }
  }

  QString failure;
  const TRun run = SignalledRun(arguments, dir.path(), ready, signalsToSend, failure);
  if (writer >= 0) ::close(writer);
  QVERIFY2(failure.isEmpty(), qPrintable(failure));
  QCOMPARE(run.signal, signal);
  QCOMPARE(run.Values("exit"), QStringList{});
  // The clean path where the loop got to the signal; else none, at once.
  const bool loopRan = state == "idle" || state == "dialog";
  QCOMPARE(run.Values("clean-up"), loopRan ? QStringList{"ran"} : QStringList{});
  QCOMPARE(run.Values("box"), QStringList{});
  // Whole blocks only, as after any failed run; no output before it is opened.
  if (state == "endless input") QCOMPARE(QFileInfo(output).size(), 0);
  if (state == "reading a FIFO") QCOMPARE(QFileInfo(output).size(), wholeBlocks);
  if (state == "opening a FIFO") QVERIFY(!QFileInfo::exists(output));
}

void EntryTest::signalsIgnoredAtStartStayIgnored_data() {
  QTest::addColumn<int>("ignored");  // 0 for none
  QTest::addColumn<QString>("dispositions");
  QTest::newRow("none ignored") << 0 << "TERM caught, HUP caught, INT caught";
  QTest::newRow("SIGHUP ignored, as nohup does")
      << SIGHUP << "TERM caught, HUP ignored, INT caught";
  QTest::newRow("SIGINT ignored, as for a script's background job")
      << SIGINT << "TERM caught, HUP caught, INT ignored";
}

void EntryTest::signalsIgnoredAtStartStayIgnored() {
  QFETCH(int, ignored);
  QFETCH(QString, dispositions);
  QTemporaryDir dir;
  QString failure;
  const TRun run = SignalledRun(
      {"window-idle"}, dir.path(),
      [](qint64, const QByteArray& out) { return Says(out.toStdString(), "state idle"); },
      {SIGTERM}, failure, ignored != 0 ? std::vector<int>{ignored} : std::vector<int>{});
  QVERIFY2(failure.isEmpty(), qPrintable(failure));
  QCOMPARE(run.Values("dispositions"), QStringList{dispositions});
  QCOMPARE(run.signal, SIGTERM);
}

void EntryTest::startedWithANameThatIsNotUtf8ConvertsIt_data() {
  QTest::addColumn<QByteArray>("name");
  QTest::addColumn<bool>("absolute");  // else relative to the working folder
  QTest::newRow("Latin-1, relative") << QByteArray("caf\xE9.hex") << false;
  QTest::newRow("bytes 0xFF 0xFE, absolute") << QByteArray("\xFF\xFE.hex") << true;
  QTest::newRow("in a folder of such a name") << QByteArray("d\xE9/prog.hex") << false;
}

void EntryTest::startedWithANameThatIsNotUtf8ConvertsIt() {
  QFETCH(QByteArray, name);
  QFETCH(bool, absolute);
  const TempDir dir;  // byte-exact, where QDir and QTemporaryDir skip such names
  const std::filesystem::path input = dir / name.toStdString();
  std::filesystem::create_directories(input.parent_path());
  WriteFile(input, ":0300300002337A1E\r\n");
  const QByteArray argument = absolute ? QByteArray::fromStdString(dir / name.toStdString()) : name;
  TChildSetup setup =
      Setup(QStringLiteral(ENTRY_PROBE),
            {"convert-argument", QString::fromLatin1(argument.toPercentEncoding("/"))});
  setup.folder = dir.path();
  const TRun run = Run(std::move(setup));
  QCOMPARE(run.signal, 0);
  QCOMPARE(run.exitCode, 0);
  QCOMPARE(run.Values("steps"), QStringList{"all taken"});
  // The dialogs show Qt's decoding; the files are those of the bytes.
  const std::string outputName = name.chopped(3).toStdString() + "TXT";
  QCOMPARE(run.Values("proposed"), QStringList{QFile::decodeName(name)});
  QCOMPARE(run.Values("saving"), QStringList{QFile::decodeName(outputName.c_str())});
  QCOMPARE(run.Values("box"), QStringList{"Information|information|Conversion Complete|OK"});
  QVERIFY(Exists(dir / outputName));
  QCOMPARE(ReadFile(dir / outputName), std::string(" DB 0x02,0x33,0x7A\r\n"));
  int files = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(input.parent_path())) {
    ++files;
  }
  QCOMPARE(files, 2);  // the input and the output: no file of other bytes
}

void EntryTest::controlCharactersInTheProgramsNameAreEscapedInBoxes_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("shown");    // in the fatal box
  QTest::addColumn<QString>("caption");  // of the error box: the title
  QTest::newRow("escape sequence") << "entry\x1B[2Jprobe"
                                   << "entry\\x1B[2Jprobe"
                                   << "entry\\x1B[2jprobe";
  QTest::newRow("newline") << "entry\nprobe"
                           << "entry\\x0Aprobe"
                           << "entry\\x0Aprobe";
  QTest::newRow("right-to-left override") << "entry\u202Eprobe"
                                          << "entry\\u202Eprobe"
                                          << "entry\\u202Eprobe";
}

void EntryTest::controlCharactersInTheProgramsNameAreEscapedInBoxes() {
  QFETCH(QString, name);
  QFETCH(QString, shown);
  QFETCH(QString, caption);
  QTemporaryDir dir;
  const QString program = dir.filePath(name);
  QVERIFY(QFile::copy(QStringLiteral(ENTRY_PROBE), program));
  const TRun fatal = Run(Setup(program, {"broken-form"}));
  const QStringList boxes = fatal.Values("box");
  QCOMPARE(boxes.size(), 1);
  QVERIFY2(boxes[0].startsWith("Application Error|critical|Exception EBrokenDesign in module " +
                               shown + " at "),
           qPrintable(boxes[0]));
  const TRun window = Run(Setup(program, {"main-window"}));
  QCOMPARE(window.Values("box").value(0), caption + "|critical|File not found.|OK");
}

void EntryTest::mainWindowReportsMissingInputAndGoesOn() {
  const TRun run = Probe(QStringLiteral("main-window"));
  QCOMPARE(run.signal, 0);
  QCOMPARE(run.exitCode, 0);
  QCOMPARE(run.Values("steps"), QStringList{"all taken"});
  // The title comes from the executable's name; the window's caption is not it.
  QCOMPARE(run.Values("box"),
           (QStringList{"entry_probe|critical|File not found.|OK", "Conversion Complete"}));
  QCOMPARE(run.Values("output"), QStringList{" DB 0x02,0x33,0x7A\r\\n"});
}

void EntryTest::noDisplayGivesOneLineAndExit1() {
  const TRun run = Run(Setup(
      QStringLiteral(VANTREL_EXE), {},
      {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", "xcb"}}));
  QCOMPARE(run.signal, 0);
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
  TChildSetup setup = Setup(QStringLiteral(ENTRY_PROBE), {"start-with-file", "sub/prog.hex"});
  setup.folder = QFile::encodeName(dir.path()).toStdString();
  const TRun run = Run(std::move(setup));
  QCOMPARE(run.signal, 0);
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
  TChildSetup setup = Setup(QStringLiteral(ENTRY_PROBE), {"write-fault", input, output});
  std::function<void()> afterStart;
  if (pipe) {
    QCOMPARE(::mkfifo(QFile::encodeName(output).constData(), 0600), 0);
    // A reader that takes nothing: once the pipe holds data the conversion is
    // writing, and the reader leaves.
    afterStart = [&output] {
      const int reader = ::open(QFile::encodeName(output).constData(), O_RDONLY | O_NONBLOCK);
      if (reader < 0) return;
      pollfd ready{reader, POLLIN, 0};
      ::poll(&ready, 1, 20000);
      ::close(reader);
    };
  } else {
    setup.limits.emplace_back(RLIMIT_FSIZE, kLimit);
  }
  const TRun run = Run(std::move(setup), false, afterStart);
  // No death by SIGPIPE or SIGXFSZ: the error box, then a normal end.
  QCOMPARE(run.signal, 0);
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
