// SPDX-License-Identifier: MIT
// Names and messages as a box shows them: no control character of theirs
// reaches a box, where it would break lines, reorder the text or be hidden.
#ifndef VANTREL_APP_VISIBLE_NAME_H_
#define VANTREL_APP_VISIBLE_NAME_H_

#include <QByteArray>
#include <QString>

namespace vantrel {

// `text` with each character that must not reach a box written as an
// escape: \xHH for the C0 controls, DEL and the C1 controls (U+0000 to U+001F, U+007F, U+0080 to
// U+009F), \uHHHH for the line and paragraph separators (U+2028, U+2029),
// the bidirectional formatting characters (U+061C, U+200E, U+200F, U+202A to
// U+202E, U+2066 to U+2069) and the invisible byte order mark (U+FEFF); hex
// digits in capitals. Every other character stands as it is, a backslash
// too: the escapes are for reading, not for taking the name back.
QString VisibleText(const QString& text);

// A name in the file system's bytes for a box: its valid UTF-8 decoded and
// shown as VisibleText, and each byte that is not part of a valid UTF-8
// sequence (convert/name_quoting.h: Utf8CharacterAt) as \xHH ("caf\xE9.hex"
// for Latin-1 "café.hex"), where Qt's own decoding would show a replacement
// character that tells nothing.
QString VisibleName(const QByteArray& bytes);

}  // namespace vantrel

#endif  // VANTREL_APP_VISIBLE_NAME_H_
