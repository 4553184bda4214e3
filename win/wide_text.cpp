// SPDX-License-Identifier: MIT
#include "win/wide_text.h"

#include <windows.h>

#include <cwchar>

#include "convert/errors.h"
#include "convert/name_quoting.h"

namespace vantrel {
namespace {

void AppendCode(std::wstring& out, char32_t code) {
  if (code < 0x10000) {
    out += static_cast<wchar_t>(code);
  } else {
    // A code beyond 16 bits becomes a surrogate pair with ten bits in each half: U+1F600 leaves
    // 0xF600, whose top bits 0x3D give 0xD83D and low bits 0x200 give 0xDE00.
    code -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (code >> 10));
    out += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
  }
}

void AppendEscape(std::wstring& out, const wchar_t* format, unsigned value) {
  wchar_t escape[8];
  std::swprintf(escape, 8, format, value);
  out += escape;
}

bool Invisible(char32_t code) {
  return code == 0x061C || code == 0x200E || code == 0x200F || code == 0x2028 || code == 0x2029 ||
         (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF;
}

}  // namespace

std::wstring WideFromUtf8(std::string_view text) {
  std::wstring out;
  for (std::size_t at = 0; at < text.size();) {
    const TUtf8Character c = Utf8CharacterAt(text, at);
    AppendCode(out, c.length == 0 ? U'\uFFFD' : c.code);
    // A bad byte has length 0 and is stepped over alone; adding 0 would loop for ever.
    at += c.length == 0 ? 1 : c.length;
  }
  return out;
}

std::string NameFromWide(std::wstring_view name) {
  std::string bytes;
  // WideCharToMultiByte fails on a length of 0, which would be taken below for a name that is not
  // Unicode.
  if (name.empty()) return bytes;
  const int size = static_cast<int>(name.size());
  // With no output buffer the call only measures; the length is passed in, so n counts no
  // terminator.
  const int n = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name.data(), size, nullptr, 0,
                                      nullptr, nullptr);
  if (n <= 0) {
    // Shown with U+FFFD for each lone surrogate.
    const int m =
        ::WideCharToMultiByte(CP_UTF8, 0, name.data(), size, nullptr, 0, nullptr, nullptr);
    std::string shown(m > 0 ? static_cast<std::size_t>(m) : 0, '\0');
    if (m > 0)
      ::WideCharToMultiByte(CP_UTF8, 0, name.data(), size, shown.data(), m, nullptr, nullptr);
    throw Exception("File name is not Unicode: " + shown);
  }
  bytes.resize(static_cast<std::size_t>(n));
  ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name.data(), size, bytes.data(), n, nullptr,
                        nullptr);
  return bytes;
}

std::wstring VisibleWide(std::string_view bytes) {
  std::wstring out;
  for (std::size_t at = 0; at < bytes.size();) {
    const TUtf8Character c = Utf8CharacterAt(bytes, at);
    if (c.length == 0) {
      // Goes through unsigned char because a signed char 0xE9 would widen to 0xFFFFFFE9 and
      // outgrow the two digits.
      AppendEscape(out, L"\\x%02X", static_cast<unsigned char>(bytes[at]));
      ++at;
      continue;
    }
    at += c.length;
    // Tests the decoded code, not the bytes: U+0085 is C2 85 in UTF-8 and gives a single \x85.
    if (c.code < 0x20 || (c.code >= 0x7F && c.code <= 0x9F)) {
      AppendEscape(out, L"\\x%02X", static_cast<unsigned>(c.code));
    } else if (Invisible(c.code)) {
      AppendEscape(out, L"\\u%04X", static_cast<unsigned>(c.code));
    } else {
      AppendCode(out, c.code);
    }
  }
  return out;
}

}  // namespace vantrel
