// SPDX-License-Identifier: MIT
// Texts between the program, which keeps them as UTF-8 bytes, and the Win32
// API's UTF-16.
//
// WideFromUtf8(text) is `text` as UTF-16; a byte that is not part of valid
// UTF-8 becomes U+FFFD. For the program's own texts, which are all UTF-8.
//
// NameFromWide(name) is a name that the system gave as UTF-16 (a file chosen
// in a dialog) as the UTF-8 bytes that the core's file functions take and turn
// back into the same UTF-16 (convert/io/system_calls_win32.cpp). A name with
// a lone surrogate has no UTF-8 form: it raises Exception
// ("File name is not Unicode: <name>"), so that no other file is opened in
// its place.
//
// VisibleWide(bytes) is a text of UTF-8 bytes as a box shows it: valid UTF-8
// decoded, every byte outside it written \xHH; control characters (U+0000 to
// U+001F, U+007F to U+009F) written \xHH, and the line and paragraph
// separators, the bidirectional controls and the byte order mark \uHHHH, so
// that none of them breaks a line of the box or reorders its text.
#ifndef VANTREL_WIN_WIDE_TEXT_H_
#define VANTREL_WIN_WIDE_TEXT_H_

#include <string>
#include <string_view>

namespace vantrel {

std::wstring WideFromUtf8(std::string_view text);
std::string NameFromWide(std::wstring_view name);
std::wstring VisibleWide(std::string_view bytes);

}  // namespace vantrel

#endif  // VANTREL_WIN_WIDE_TEXT_H_
