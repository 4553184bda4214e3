// SPDX-License-Identifier: MIT
#include "app/startup_messages.h"

#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace vantrel {
namespace {

// Swaps in a message handler for the time between hold and release, with these globals as its only
// state. Other messages are queued for replay, while a fatal one ends the process from inside the
// handler.
QtMessageHandler previousHandler = nullptr;
const char* startingProgram = "";
std::vector<std::pair<QtMsgType, QString>> heldMessages;

void StartupMessageHandler(QtMsgType type, const QMessageLogContext& /*context*/,
                           const QString& message) {
  if (type != QtFatalMsg) {
    heldMessages.emplace_back(type, message);
    return;
  }
  const QString reason = heldMessages.empty() ? message.section(QLatin1Char('\n'), 0, 0).trimmed()
                                              : heldMessages.front().second.trimmed();
  std::fprintf(stderr, "%s: no display could be opened (%s); set DISPLAY or QT_QPA_PLATFORM\n",
               startingProgram, reason.toLocal8Bit().constData());
  // _Exit does not promise to flush streams, and it runs no destructors or atexit functions, so
  // the half-started application object is not torn down.
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

void HoldStartupMessages(const char* argv0) {
  // Cut as bytes: the name is printed exactly as the program was started.
  const char* name = std::strrchr(argv0, '/');
  // Points into argv0 without copying: "/usr/bin/tool" gives "tool".
  startingProgram = name ? name + 1 : argv0;
  previousHandler = qInstallMessageHandler(StartupMessageHandler);
}

void ReleaseStartupMessages() {
  // Put back before the replay, so that a message sent meanwhile is not held again; the exchange
  // leaves the list empty.
  qInstallMessageHandler(previousHandler);
  for (const auto& [type, message] : std::exchange(heldMessages, {})) {
    previousHandler(type, QMessageLogContext(), message);
  }
}

}  // namespace vantrel
