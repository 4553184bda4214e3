#include "app/default_title.h"

#include <unistd.h>

#include <QFile>
#include <array>

namespace vantrel {

QString DefaultTitle(const QString& executablePath) {
  QString name = executablePath.mid(executablePath.lastIndexOf(QLatin1Char('/')) + 1);
  name.truncate(name.indexOf(QLatin1Char('.')) < 0 ? name.size() : name.indexOf(QLatin1Char('.')));
  return name.left(1) + name.mid(1).toLower();
}

QString ExecutablePath() {
  std::array<char, 4096> path{};
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return QString();
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(length)));
}

}  // namespace vantrel
