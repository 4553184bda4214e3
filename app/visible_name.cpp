// SPDX-License-Identifier: MIT
#include "app/visible_name.h"

#include <cstddef>

namespace vantrel {
namespace {

bool Escaped(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x061C ||
         c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

QString Escape(unsigned value, int digits) {
  return (digits == 2 ? QStringLiteral("\\x") : QStringLiteral("\\u")) +
         QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// The length of the valid UTF-8 sequence at bytes[at], or 0 when none starts
// there: no overlong forms, no surrogates, nothing past U+10FFFF.
int SequenceLength(const QByteArray& bytes, qsizetype at) {
  const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned lead = byte(at);
  if (lead < 0x80) return 1;
  int length;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (int i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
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
  QString shown;
  shown.reserve(bytes.size());
  for (qsizetype at = 0; at < bytes.size();) {
    const unsigned lead = static_cast<unsigned char>(bytes[at]);
    const int length = SequenceLength(bytes, at);
    if (length == 0) {
      shown += Escape(lead, 2);
      ++at;
      continue;
    }
    // Decoded here: Qt's decoders drop a byte order mark at the start.
    char32_t code = length == 1 ? lead : lead & (0xFFu >> (length + 1));
    for (int i = 1; i < length; ++i)
      code = (code << 6) | (bytes[at + i] & 0x3F);
    if (code < 0x10000) {
      shown += VisibleText(QString(QChar(static_cast<char16_t>(code))));
    } else {
      shown += QChar(QChar::highSurrogate(code));
      shown += QChar(QChar::lowSurrogate(code));
    }
    at += length;
  }
  return shown;
}

}  // namespace vantrel
