// SPDX-License-Identifier: MIT
#include "app/visible_name.h"

#include <cstddef>
#include <string_view>

#include "convert/name_quoting.h"

namespace vantrel {
namespace {

// Tests one UTF-16 unit, which is enough because every character listed lies below U+10000.
// Surrogates are in none of the ranges.
bool Escaped(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x061C ||
         c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

// The digits are padded with zeros to the given width, and toUpper reaches them alone, so the x or
// u stays small: Escape(0x1B, 2) gives \x1B.
QString Escape(unsigned value, int digits) {
  return (digits == 2 ? QStringLiteral("\\x") : QStringLiteral("\\u")) +
         QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

QString VisibleText(const QString& text) {
  QString shown;
  shown.reserve(text.size());
  for (const QChar c : text) {
    const char16_t unit = c.unicode();
    if (!Escaped(unit)) {
      shown += c;
    } else {
      shown += Escape(unit, unit < 0x100 ? 2 : 4);
    }
  }
  return shown;
}

QString VisibleName(const QByteArray& bytes) {
  const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  QString shown;
  shown.reserve(bytes.size());
  for (std::size_t at = 0; at < text.size();) {
    const TUtf8Character character = Utf8CharacterAt(text, at);
    // Length 0 means no valid sequence starts here. Just one byte is escaped and passed, so a
    // valid character right after it is still decoded.
    if (character.length == 0) {
      shown += Escape(static_cast<unsigned char>(text[at]), 2);
      ++at;
      continue;
    }
    // Decoded here: Qt's decoders drop a byte order mark at the start.
    const char32_t code = character.code;
    // A code from U+10000 up needs two units, U+1F600 becoming D83D DE00, and can skip
    // VisibleText, which escapes nothing in that range.
    if (code < 0x10000) {
      shown += VisibleText(QString(QChar(static_cast<char16_t>(code))));
    } else {
      shown += QChar(QChar::highSurrogate(code));
      shown += QChar(QChar::lowSurrogate(code));
    }
    at += character.length;
  }
  return shown;
}

}  // namespace vantrel
