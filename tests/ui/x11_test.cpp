// SPDX-License-Identifier: MIT
// The window program on an X display of the test's own (Xvfb), started the
// way a script or a desktop may start it: with standard descriptors closed
// and XDG_RUNTIME_DIR unset, so that Qt writes a warning while it starts.
// Whatever was closed, the window must map and SIGTERM must end the program
// by that signal. Xvfb takes the first free display number from
// VANTREL_TEST_X_DISPLAY on (99 when unset, as scripts/screenshot.sh does);
// without Xvfb or xdotool the test is skipped and says why.
#include <signal.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QList>
#include <QStandardPaths>
#include <QtTest>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/support/child_process.h"

using vantrel::testing::TChildProcess;
using vantrel::testing::TChildSetup;
using vantrel::testing::TExit;
using vantrel::testing::TStream;

class X11Test : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void windowMapsAndEndsBySignalWithClosedDescriptors_data();
  void windowMapsAndEndsBySignalWithClosedDescriptors();

 private:
  // True once a window of process `pid` is mapped on the display.
  bool Mapped(pid_t pid) const;

  std::unique_ptr<TChildProcess> xvfb_;
  std::string display_;  // ":N"
  std::string xdotool_;
};

void X11Test::initTestCase() {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  xdotool_ = QStandardPaths::findExecutable(QStringLiteral("xdotool")).toStdString();
  if (xvfb.isEmpty() || xdotool_.empty()) {
    QSKIP("Xvfb or xdotool is not installed (scripts/packages.sh installs both)");
  }
  bool known = false;
  int number = qEnvironmentVariableIntValue("VANTREL_TEST_X_DISPLAY", &known);
  if (!known) number = 99;
  for (int tries = 0; tries < 20 && display_.empty(); ++tries, ++number) {
    const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
    if (QFileInfo::exists(socket) ||
        QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
      continue;
    const std::string name = std::string(":").append(std::to_string(number));
    // -noreset: between two rows no client is left, and a server that resets
    // then refuses the next program's connection ("no display could be opened").
    xvfb_ = std::make_unique<TChildProcess>(
        TChildSetup{.argv = {xvfb.toStdString(), name, "-screen", "0", "1024x768x24", "-nolisten",
                             "tcp", "-noreset"},
                    .out = TStream::Null(),
                    .err = TStream::Null()});
    QVERIFY2(xvfb_->Start(), xvfb_->Error().c_str());
    // Another server that took the number first makes this one exit.
    const QDeadlineTimer deadline(20000);
    while (!QFileInfo::exists(socket) && xvfb_->Running() && !deadline.hasExpired()) {
      QTest::qWait(50);
    }
    // The socket comes before the server answers: wait until it does.
    const auto answers = [&] {
      return vantrel::testing::RunToEnd(TChildSetup{.argv = {xdotool_, "getdisplaygeometry"},
                                                    .environment = {{"DISPLAY", name}},
                                                    .out = TStream::Null(),
                                                    .err = TStream::Null()},
                                        std::chrono::seconds(10))
          .exit.Exited(0);
    };
    bool ready = false;
    while (QFileInfo::exists(socket) && xvfb_->Running() && !(ready = answers()) &&
           !deadline.hasExpired()) {
      QTest::qWait(50);
    }
    if (ready) {
      display_ = name;
    } else {
      xvfb_->Signal(SIGKILL);
      xvfb_->Wait(std::chrono::seconds(10));
    }
  }
  QVERIFY2(!display_.empty(), "no Xvfb could be started on a free display");
}

void X11Test::cleanupTestCase() {
  if (!xvfb_) return;
  xvfb_->Signal(SIGTERM);
  xvfb_->Wait(std::chrono::seconds(10));  // killed, if it outlives that
}

bool X11Test::Mapped(pid_t pid) const {
  const vantrel::testing::TChildRun search = vantrel::testing::RunToEnd(
      TChildSetup{.argv = {xdotool_, "search", "--onlyvisible", "--pid", std::to_string(pid)},
                  .environment = {{"DISPLAY", display_}},
                  .err = TStream::Null()},
      std::chrono::seconds(10));
  return search.error.empty() && search.exit.Exited(0) &&
         search.out.find_first_not_of(" \n") != std::string::npos;
}

void X11Test::windowMapsAndEndsBySignalWithClosedDescriptors_data() {
  QTest::addColumn<QList<int>>("closed");
  QTest::newRow("2>&-") << QList<int>{2};
  QTest::newRow(">&-") << QList<int>{1};
  QTest::newRow("<&- >&- 2>&-") << QList<int>{0, 1, 2};
}

void X11Test::windowMapsAndEndsBySignalWithClosedDescriptors() {
  QFETCH(QList<int>, closed);
  TChildSetup setup{.argv = {VANTREL_EXE},
                    .environment = {{"WAYLAND_DISPLAY", std::nullopt},
                                    {"XDG_RUNTIME_DIR", std::nullopt},
                                    {"DISPLAY", display_},
                                    {"QT_QPA_PLATFORM", "xcb"}},
                    .out = TStream::Null(),
                    .err = TStream::Null(),
                    .closed = {closed.begin(), closed.end()}};
  // libxkbcommon-x11 strndup()s a counted string that has no NUL within
  // reach, which AddressSanitizer's strict_string_checks reports; the
  // window's own code keeps every other check.
  if (const char* asan = std::getenv("ASAN_OPTIONS")) {
    setup.environment.emplace_back("ASAN_OPTIONS", std::string(asan) + ":strict_string_checks=0");
  }
  TChildProcess program(std::move(setup));
  QVERIFY2(program.Start(), program.Error().c_str());

  const QDeadlineTimer mapLimit(20000);
  bool mapped = false;
  while (!(mapped = Mapped(program.Pid())) && program.Running() && !mapLimit.hasExpired()) {
    QTest::qWait(50);
  }
  if (!mapped) {
    const bool ended = !program.Running();
    const TExit exit = program.Wait(std::chrono::milliseconds(0));
    const std::string why =
        ended ? "the window program ended before its window mapped: " + exit.Describe()
              : std::string("the window did not map within 20 s");
    QFAIL(why.c_str());
  }
  program.Signal(SIGTERM);
  const TExit exit = program.Wait(std::chrono::seconds(10));
  QVERIFY2(!exit.timedOut, "still running 10 s after SIGTERM");
  QCOMPARE(exit.signal, SIGTERM);
}

QTEST_GUILESS_MAIN(X11Test)
#include "x11_test.moc"
