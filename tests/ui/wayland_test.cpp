// SPDX-License-Identifier: MIT
// The window program in a Wayland session: the vantrel executable under a
// headless weston of the test's own, with libwayland logging the program's
// protocol traffic (WAYLAND_DEBUG=client) on standard error. The window is
// mapped once the surface of its xdg_toplevel, after acknowledging a
// configure event, has a buffer attached and committed.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "tests/support/child_process.h"

namespace {

using vantrel::testing::TChildProcess;
using vantrel::testing::TChildSetup;
using vantrel::testing::TExit;
using vantrel::testing::TStream;

constexpr char kSocket[] = "vantrel-test-wayland";

// Follows the protocol requests of one client, line by line.
class TProtocolLog {
 public:
  // Takes one line of standard error; returns false for a line that is not
  // libwayland's.
  bool Take(const QString& line) {
    static const QRegularExpression protocolLine(QStringLiteral("^\\[ *\\d+\\.\\d+\\] "));
    static const QRegularExpression getXdgSurface(QStringLiteral(
        "-> xdg_wm_base@\\d+\\.get_xdg_surface\\(new id xdg_surface@(\\d+), wl_surface@(\\d+)\\)"));
    static const QRegularExpression getToplevel(
        QStringLiteral("-> xdg_surface@(\\d+)\\.get_toplevel\\(new id xdg_toplevel@(\\d+)\\)"));
    static const QRegularExpression setAppId(
        QStringLiteral("-> xdg_toplevel@\\d+\\.set_app_id\\(\"([^\"]*)\"\\)"));
    static const QRegularExpression ackConfigure(
        QStringLiteral("-> xdg_surface@(\\d+)\\.ack_configure\\("));
    static const QRegularExpression attach(
        QStringLiteral("-> wl_surface@(\\d+)\\.attach\\(wl_buffer@\\d+"));
    static const QRegularExpression commit(QStringLiteral("-> wl_surface@(\\d+)\\.commit\\(\\)"));

    if (!protocolLine.match(line).hasMatch()) return false;
    QRegularExpressionMatch m;
    if ((m = getXdgSurface.match(line)).hasMatch()) {
      surfaceOf_[m.captured(1)] = m.captured(2);
    } else if ((m = getToplevel.match(line)).hasMatch()) {
      toplevelSurfaces_.insert(surfaceOf_.value(m.captured(1)));
    } else if ((m = setAppId.match(line)).hasMatch()) {
      appId_ = m.captured(1);
    } else if ((m = ackConfigure.match(line)).hasMatch()) {
      configured_.insert(surfaceOf_.value(m.captured(1)));
    } else if ((m = attach.match(line)).hasMatch()) {
      const QString surface = m.captured(1);
      if (toplevelSurfaces_.contains(surface) && configured_.contains(surface)) {
        attached_.insert(surface);
      }
    } else if ((m = commit.match(line)).hasMatch()) {
      if (attached_.contains(m.captured(1))) mapped_ = true;
    }
    return true;
  }

  bool Mapped() const { return mapped_; }
  QString AppId() const { return appId_; }

 private:
  QHash<QString, QString> surfaceOf_;  // xdg_surface -> wl_surface
  QSet<QString> toplevelSurfaces_;     // wl_surfaces with an xdg_toplevel role
  QSet<QString> configured_;           // ... that acknowledged a configure event
  QSet<QString> attached_;             // ... and then got a buffer
  QString appId_;
  bool mapped_ = false;
};

QString Tail(const QStringList& lines) {
  return lines.mid(qMax(0, lines.size() - 30)).join(QLatin1Char('\n'));
}

}  // namespace

class WaylandTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void windowIsMappedWithoutWarnings_data();
  void windowIsMappedWithoutWarnings();

 private:
  QTemporaryDir runtimeDir_;
  std::unique_ptr<TChildProcess> weston_;
};

// A compositor of the test's own: the headless backend needs no display or
// input device, and its private runtime folder (mode 0700, as weston and Qt
// require) keeps its socket apart from any session's.
void WaylandTest::initTestCase() {
  const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
  if (weston.isEmpty()) QSKIP("weston is not installed (scripts/packages.sh installs it)");
  QVERIFY(runtimeDir_.isValid());
  QVERIFY(QFile::setPermissions(runtimeDir_.path(),
                                QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

  weston_ = std::make_unique<TChildProcess>(TChildSetup{
      .argv = {QFile::encodeName(weston).toStdString(), "--backend=headless-backend.so",
               std::string("--socket=") + kSocket, "--idle-time=0"},
      .environment = {{"DISPLAY", std::nullopt},
                      {"WAYLAND_DISPLAY", std::nullopt},
                      {"XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir_.path()).toStdString()}},
      .out = TStream::Captured(),
      .err = TStream::StandardOutput()});
  QVERIFY2(weston_->Start(), weston_->Error().c_str());

  const QString socket = QDir(runtimeDir_.path()).filePath(kSocket);
  const QDeadlineTimer deadline(20000);
  while (!QFileInfo::exists(socket) && weston_->Running() && !deadline.hasExpired()) {
    if (!weston_->Read(std::chrono::milliseconds(50))) QTest::qSleep(50);
  }
  QVERIFY2(QFileInfo::exists(socket),
           qPrintable("weston made no socket; its output:\n" +
                      QString::fromLocal8Bit(QByteArray::fromStdString(weston_->Out()))));
}

void WaylandTest::cleanupTestCase() {
  if (!weston_) return;
  weston_->Signal(SIGTERM);
  weston_->Wait(std::chrono::seconds(10));  // killed, if it outlives that
}

void WaylandTest::windowIsMappedWithoutWarnings_data() {
  QTest::addColumn<QString>("platform");  // QT_QPA_PLATFORM, or empty for unset
  QTest::newRow("QT_QPA_PLATFORM=wayland") << "wayland";
  QTest::newRow("a Wayland session: WAYLAND_DISPLAY alone") << "";
}

void WaylandTest::windowIsMappedWithoutWarnings() {
  QFETCH(QString, platform);
  TChildSetup setup{.argv = {VANTREL_EXE},
                    .environment = {{"DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}}};
  if (!platform.isEmpty())
    setup.environment.emplace_back("QT_QPA_PLATFORM", platform.toStdString());
  setup.environment.emplace_back("WAYLAND_DISPLAY", kSocket);
  setup.environment.emplace_back("XDG_RUNTIME_DIR",
                                 QFile::encodeName(runtimeDir_.path()).toStdString());
  setup.environment.emplace_back("WAYLAND_DEBUG", "client");
  // Qt 6.4's Wayland plugin leaves objects of libwayland-client behind at
  // exit in any program (a bare QWidget leaves the same 688 bytes): in a
  // sanitized build, the program's own leaks are looked for in the offscreen
  // tests, not here.
  const QByteArray sanitizer = qgetenv("ASAN_OPTIONS");
  setup.environment.emplace_back(
      "ASAN_OPTIONS", (sanitizer.isEmpty() ? QByteArray() : sanitizer + ':') + "detect_leaks=0");

  TChildProcess program(std::move(setup));
  QVERIFY2(program.Start(), program.Error().c_str());

  // Reads standard error until the window is mapped, then ends the session
  // as a desktop does at logout.
  TProtocolLog protocol;
  QStringList otherLines;
  QStringList allLines;
  std::string pending;
  std::size_t taken = 0;  // the bytes of standard error taken into `pending`
  const QDeadlineTimer deadline(20000);
  bool terminated = false;
  QDeadlineTimer endLimit;  // from SIGTERM on: the window must be gone by then
  const auto takeLines = [&] {
    pending += program.Err().substr(taken);
    taken = program.Err().size();
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;
         pending.erase(0, end + 1)) {
      const QString line =
          QString::fromLocal8Bit(QByteArray::fromStdString(pending.substr(0, end)));
      allLines << line;
      if (!protocol.Take(line)) otherLines << line;
    }
  };
  while (program.Running()) {
    if (!program.Read(std::chrono::milliseconds(50))) QTest::qSleep(10);
    takeLines();
    if (!terminated && (protocol.Mapped() || deadline.hasExpired())) {
      program.Signal(SIGTERM);
      terminated = true;
      endLimit.setRemainingTime(10000);
    }
    if (terminated && endLimit.hasExpired()) {
      program.Signal(SIGKILL);
      program.Wait(std::chrono::seconds(10));
      takeLines();
      QFAIL(qPrintable(
          "still running 10 s after SIGTERM (mapped: " + QString(protocol.Mapped() ? "yes" : "no") +
          "); the end of its log:\n" + Tail(allLines)));
    }
  }
  const TExit exit = program.Wait(std::chrono::seconds(10));
  takeLines();

  QVERIFY2(protocol.Mapped(),
           qPrintable("no mapped window; the end of its log:\n" + Tail(allLines)));
  QVERIFY2(otherLines.isEmpty(), qPrintable(otherLines.join(QLatin1Char('\n'))));
  // Ended by SIGTERM once mapped, which the window dies of in every state.
  QCOMPARE(exit.signal, SIGTERM);
  // The desktop finds the entry and icon by the application id.
  QCOMPARE(protocol.AppId(), QStringLiteral("vantrel"));
}

QTEST_GUILESS_MAIN(WaylandTest)
#include "wayland_test.moc"
