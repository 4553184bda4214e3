// SPDX-License-Identifier: MIT
// The window program on an X display of the test's own (Xvfb), started the
// way a script or a desktop may start it: with standard descriptors closed
// and XDG_RUNTIME_DIR unset, so that Qt writes a warning while it starts.
// Whatever was closed, the window must map and SIGTERM must end the program
// by that signal. Xvfb takes the first free display number from
// VANTREL_TEST_X_DISPLAY on (99 when unset, as scripts/screenshot.sh does);
// without Xvfb or xdotool the test is skipped and says why.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QtTest>
#include <memory>

class X11Test : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void windowMapsAndEndsBySignalWithClosedDescriptors_data();
  void windowMapsAndEndsBySignalWithClosedDescriptors();

 private:
  // True once a window of process `pid` is mapped on the display.
  bool Mapped(qint64 pid) const;

  std::unique_ptr<QProcess> xvfb_;
  QString display_;  // ":N"
  QString xdotool_;
};

void X11Test::initTestCase() {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  xdotool_ = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
  if (xvfb.isEmpty() || xdotool_.isEmpty()) {
    QSKIP("Xvfb or xdotool is not installed (scripts/packages.sh installs both)");
  }
  bool known = false;
  int number = qEnvironmentVariableIntValue("VANTREL_TEST_X_DISPLAY", &known);
  if (!known) number = 99;
  for (int tries = 0; tries < 20 && display_.isEmpty(); ++tries, ++number) {
    const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
    if (QFileInfo::exists(socket) ||
        QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
      continue;
    xvfb_ = std::make_unique<QProcess>();
    xvfb_->setStandardInputFile(QProcess::nullDevice());
    xvfb_->setProcessChannelMode(QProcess::MergedChannels);
    xvfb_->start(
        xvfb, {QStringLiteral(":%1").arg(number), QStringLiteral("-screen"), QStringLiteral("0"),
               QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY2(xvfb_->waitForStarted(10000), qPrintable(xvfb_->errorString()));
    // Another server that took the number first makes this one exit.
    const QDeadlineTimer deadline(20000);
    while (!QFileInfo::exists(socket) && xvfb_->state() == QProcess::Running &&
           !deadline.hasExpired()) {
      xvfb_->waitForReadyRead(50);
    }
    if (QFileInfo::exists(socket) && xvfb_->state() == QProcess::Running) {
      display_ = QStringLiteral(":%1").arg(number);
    } else {
      xvfb_->kill();
      xvfb_->waitForFinished(10000);
    }
  }
  QVERIFY2(!display_.isEmpty(), "no Xvfb could be started on a free display");
}

void X11Test::cleanupTestCase() {
  if (!xvfb_) return;
  xvfb_->terminate();
  if (!xvfb_->waitForFinished(10000)) xvfb_->kill();
  xvfb_->waitForFinished(10000);
}

bool X11Test::Mapped(qint64 pid) const {
  QProcess search;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), display_);
  search.setProcessEnvironment(environment);
  search.start(xdotool_, {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--pid"), QString::number(pid)});
  return search.waitForFinished(10000) && search.exitStatus() == QProcess::NormalExit &&
         search.exitCode() == 0 && !search.readAllStandardOutput().trimmed().isEmpty();
}

void X11Test::windowMapsAndEndsBySignalWithClosedDescriptors_data() {
  QTest::addColumn<QList<int>>("closed");
  QTest::newRow("2>&-") << QList<int>{2};
  QTest::newRow(">&-") << QList<int>{1};
  QTest::newRow("<&- >&- 2>&-") << QList<int>{0, 1, 2};
}

void X11Test::windowMapsAndEndsBySignalWithClosedDescriptors() {
  QFETCH(QList<int>, closed);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
  environment.insert(QStringLiteral("DISPLAY"), display_);
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  QProcess program;
  program.setProcessEnvironment(environment);
  program.setStandardInputFile(QProcess::nullDevice());
  program.setChildProcessModifier([closed] {
    for (const int fd : closed)
      ::close(fd);
  });
  program.start(QStringLiteral(VANTREL_EXE), {});
  QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
  const qint64 pid = program.processId();

  const QDeadlineTimer mapLimit(20000);
  bool mapped = false;
  while (!(mapped = Mapped(pid)) && program.state() == QProcess::Running &&
         !mapLimit.hasExpired()) {
    QTest::qWait(50);
  }
  if (!mapped) {
    program.kill();
    program.waitForFinished(10000);
    QFAIL("the window did not map within 20 s");
  }
  ::kill(static_cast<pid_t>(pid), SIGTERM);
  if (!program.waitForFinished(10000)) {
    program.kill();
    program.waitForFinished(10000);
    QFAIL("still running 10 s after SIGTERM");
  }
  QCOMPARE(program.exitStatus(), QProcess::CrashExit);
  QCOMPARE(program.exitCode(), SIGTERM);
}

QTEST_GUILESS_MAIN(X11Test)
#include "x11_test.moc"
