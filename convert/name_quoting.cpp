// SPDX-License-Identifier: MIT
#include "convert/name_quoting.h"

#include <cstddef>

namespace vantrel {
namespace {

// One character of a name: its bytes, and whether it is shown escaped.
struct TUnit {
  std::size_t size;
  bool escaped;
};

bool InRange(unsigned char byte, unsigned low, unsigned high) noexcept {
  return byte >= low && byte <= high;
}

// The character that starts at `at`: a valid UTF-8 sequence, escaped when it
// is a control character or a line or paragraph separator, or else one byte
// that starts no valid sequence, always escaped.
TUnit UnitAt(std::string_view name, std::size_t at) noexcept {
  const TUtf8Character character = Utf8CharacterAt(name, at);
  if (character.length == 0) return {1, true};
  const char32_t code = character.code;
  return {character.length,
          code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029};
}

void AppendEscaped(std::string& out, unsigned char byte) {
  out += '\\';
  switch (byte) {
    case '\a':
      out += 'a';
      return;
    case '\b':
      out += 'b';
      return;
    case '\t':
      out += 't';
      return;
    case '\n':
      out += 'n';
      return;
    case '\v':
      out += 'v';
      return;
    case '\f':
      out += 'f';
      return;
    case '\r':
      out += 'r';
      return;
    default:
      out += static_cast<char>('0' + (byte >> 6));
      out += static_cast<char>('0' + (byte >> 3 & 7));
      out += static_cast<char>('0' + (byte & 7));
  }
}

}  // namespace

TUtf8Character Utf8CharacterAt(std::string_view text, std::size_t at) noexcept {
  const auto byte = [&](std::size_t i) -> unsigned char {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0;
  };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {1, lead};
  // The length of the sequence, and the range the second byte must fall in
  // so that it is neither an overlong form, nor a surrogate, nor past U+10FFFF.
  std::size_t length = 0;
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (InRange(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (InRange(lead, 0xE0, 0xEF)) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (InRange(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {0, 0};
  }
  // Past the end, byte() is 0, which no continuation range holds.
  if (!InRange(byte(1), low, high)) return {0, 0};
  for (std::size_t i = 2; i < length; ++i) {
    if (!InRange(byte(i), 0x80, 0xBF)) return {0, 0};
  }
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i)
    code = code << 6 | (byte(i) & 0x3F);
  return {length, code};
}

bool NameNeedsQuoting(std::string_view name) noexcept {
  for (std::size_t at = 0; at < name.size();) {
    const TUnit unit = UnitAt(name, at);
    if (unit.escaped) return true;
    at += unit.size;
  }
  return false;
}

std::string QuotedName(std::string_view name) {
  if (!NameNeedsQuoting(name)) return std::string(name);
  std::string out = "'";
  bool escaping = false;  // inside $'...'
  for (std::size_t at = 0; at < name.size();) {
    const TUnit unit = UnitAt(name, at);
    if (unit.escaped) {
      if (!escaping) out += "'$'";
      escaping = true;
      for (std::size_t i = 0; i < unit.size; ++i)
        AppendEscaped(out, static_cast<unsigned char>(name[at + i]));
    } else if (name[at] == '\'') {
      // Ends the quotes open here, whichever kind, and opens plain ones.
      out += "'\\''";
      escaping = false;
    } else {
      if (escaping) out += "''";
      escaping = false;
      out.append(name, at, unit.size);
    }
    at += unit.size;
  }
  out += '\'';
  return out;
}

std::string QuotedArgument(std::string_view argument) {
  if (NameNeedsQuoting(argument)) return QuotedName(argument);
  std::string shown = "'";  // appended, not "'" + argument: g++ 12 -O3 warns of a false overlap
  shown += argument;
  shown += '\'';
  return shown;
}

}  // namespace vantrel
