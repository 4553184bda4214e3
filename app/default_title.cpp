// SPDX-License-Identifier: MIT
#include "app/default_title.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <array>

#include "app/visible_name.h"

namespace vantrel {

// Builds the program's title from a path's file name, and finds that path through Qt or, before
// Qt's application object exists, through the /proc link.
QString DefaultTitle(const QString& executablePath) {
  const QString name = QFileInfo(executablePath).baseName();
  return VisibleText(name.left(1) + name.mid(1).toLower());
}

QString ExecutablePath() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
  // Before the application object exists (a failure early in start-up).
  std::array<char, 4096> path{};
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  // readlink reports no truncation, so a result that fills the whole buffer may be cut short and
  // counts as a failure.
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return QString();
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(length)));
}

}  // namespace vantrel
