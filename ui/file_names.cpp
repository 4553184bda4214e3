// SPDX-License-Identifier: MIT
#include "ui/file_names.h"

#include <dirent.h>
#include <errno.h>
#include <unistd.h>

#include <QFile>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <string>

namespace vantrel {
namespace {

// Carries file paths as raw bytes from arguments, drops and dialogs, and recovers the bytes where
// a dialog returns only text. Arguments are made absolute without consulting the disk, dropped
// URLs are percent-decoded, and a chosen text is walked name by name, listing a folder only where
// a name holds U+FFFD.
constexpr QChar kReplacement(0xFFFD);

// "/a//./b/../c" gives "/a/c"; ".." at the root stays at the root.
QByteArray CleanAbsolute(const QByteArray& path) {
  QList<QByteArray> kept;
  for (const QByteArray& name : path.split('/')) {
    // The leading "/" splits off an empty first name, dropped here like those of doubled slashes.
    // Symbolic links are not resolved: ".." just removes the name kept before it.
    if (name.isEmpty() || name == ".") continue;
    if (name == "..") {
      if (!kept.isEmpty()) kept.removeLast();
      continue;
    }
    kept << name;
  }
  return "/" + kept.join('/');
}

QByteArray CurrentFolder() {
  std::string folder(256, '\0');
  // ERANGE means the buffer is too small, so it doubles, 256 to 512 and on; another error gives an
  // empty result.
  while (::getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) return QByteArray();
    folder.resize(folder.size() * 2);
  }
  return QByteArray(folder.c_str());
}

// The entries of `folder` whose shown text is `name`, in byte order.
QList<QByteArray> EntriesShownAs(const QByteArray& folder, const QString& name) {
  QList<QByteArray> found;
  // An empty folder stands for the root, because ChosenPath builds its paths without a trailing
  // slash.
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.isEmpty() ? "/" : folder),
                                                    &::closedir);
  if (!listing) return found;
  while (const dirent* entry = ::readdir(listing.get())) {
    const QByteArray entryName(entry->d_name);
    if (entryName == "." || entryName == "..") continue;
    // Within a path, as the dialog decodes it: a byte order mark at the very
    // start of a text is dropped, but not after "/".
    if (QFile::decodeName("/" + entryName).mid(1) == name) found << entryName;
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

QByteArray ArgumentPath(const char* argument) {
  const QByteArray given(argument);
  if (given.isEmpty()) return given;
  return CleanAbsolute(given.startsWith('/') ? given : CurrentFolder() + "/" + given);
}

QByteArray DroppedPath(const QUrl& url) {
  if (!url.isLocalFile()) return QByteArray();
  // FullyEncoded keeps "%FF" as three ASCII characters, which become the single byte 0xFF here; a
  // decoded QString could not hold that byte.
  QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  const QString host = url.host(QUrl::FullyEncoded);
  if (!host.isEmpty()) path = "//" + host.toLatin1() + path;
  return path;
}

QString ShownPath(const QByteArray& path) {
  return QFile::decodeName(path);
}

TChosenPath ChosenPath(const QString& shown, const QByteArray& proposed) {
  if (!proposed.isEmpty() && shown == ShownPath(proposed)) return {proposed, {}};
  // Grows by "/" and a name at each step: for "/a/b" it is "", then "/a", then "/a/b".
  QByteArray path;
  const QStringList names = shown.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (const QString& name : names) {
    QByteArray bytes = QFile::encodeName(name);
    if (name.contains(kReplacement)) {
      const QList<QByteArray> alike = EntriesShownAs(path, name);
      if (alike.size() > 1) {
        TChosenPath ambiguous;
        for (const QByteArray& entry : alike)
          ambiguous.alike << path + "/" + entry;
        return ambiguous;
      }
      if (alike.size() == 1) bytes = alike.first();
    }
    path += "/" + bytes;
  }
  if (path.isEmpty()) path = "/";
  return {path, {}};
}

}  // namespace vantrel
