// SPDX-License-Identifier: MIT
// File paths as the file system's bytes, beside the text that the window's
// dialogs show for them. Qt decodes every name as UTF-8 (QFile::decodeName):
// a byte that is not part of valid UTF-8 becomes U+FFFD, and encoding that
// text again gives other bytes, which name no file. So the window keeps a
// path as its bytes wherever it learns them, and finds them where a dialog
// gives it only the text.
#ifndef VANTREL_UI_FILE_NAMES_H_
#define VANTREL_UI_FILE_NAMES_H_

#include <QByteArray>
#include <QList>
#include <QString>

class QUrl;

namespace vantrel {

struct TChosenPath {
  QByteArray path;          // empty when ambiguous
  QList<QByteArray> alike;  // the entries that show alike, when ambiguous
};

// The absolute path that a command-line argument names, as bytes: after the
// current folder's path when it is relative, with repeated "/" and "."
// dropped and each ".." taking the name before it away, as
// QFileInfo::absoluteFilePath does. Empty for an empty argument.
QByteArray ArgumentPath(const char* argument);

// The path of the local file that `url` names, as bytes: its percent-encoded
// path decoded byte by byte, after "//" and the host when it names one, as
// QUrl::toLocalFile has it. Empty for any other URL.
QByteArray DroppedPath(const QUrl& url);

// The text that Qt shows for `path`.
QString ShownPath(const QByteArray& path);

// The path that the text chosen in a dialog names, as bytes. A text that is
// the shown text of `proposed` (what the dialog proposed, left as it stood)
// gives `proposed`, even where another file shows the same. Otherwise the
// names along the path are taken one by one: a name without U+FFFD is its
// UTF-8, the only bytes that show as it; a name with U+FFFD is looked up
// among its folder's entries (readdir) by their shown text: one such entry
// gives its bytes, none gives the name's UTF-8 (a new name, or a folder that
// cannot be read), several make the choice ambiguous: the result's path is
// then empty and `alike` holds the full paths of those entries, in byte
// order. `shown` is an absolute path, as Qt's dialogs give it.
TChosenPath ChosenPath(const QString& shown, const QByteArray& proposed);

}  // namespace vantrel

#endif  // VANTREL_UI_FILE_NAMES_H_
