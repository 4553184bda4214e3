// SPDX-License-Identifier: MIT
// How a file name is shown in text meant for a terminal or a box, so that
// the bytes of a name can neither drive the terminal (ESC sequences) nor
// forge a line of their own (a newline).
//
// NameNeedsQuoting is true when the name holds a control character (U+0000
// to U+001F, U+007F to U+009F), a line or paragraph separator (U+2028,
// U+2029), or bytes that are not valid UTF-8 (a stray or missing
// continuation byte, an overlong form, a surrogate, a value past U+10FFFF).
//
// QuotedName returns a name that needs no quoting as it is, whatever else it
// holds (spaces, quotes, non-ASCII letters such as 'ä'). Any other name is
// written as GNU tools write it with --quoting-style=shell-escape, which a
// POSIX shell with $'...' (bash, zsh, ksh) reads back as the same bytes: the
// name in single quotes, each quote inside as '\'', and each run of
// characters from above as $'...' between them, with \a \b \t \n \v \f \r
// by letter and every other byte as three octal digits:
//   ESC [2J.hex   ->  'ev'$'\033''[2J.hex'     (for "ev\033[2J.hex")
//   a\nb          ->  'a'$'\n''b'
//   byte 0xFF     ->  ''$'\377''.hex'          (for "\xFF.hex")
// Nothing is read from the locale.
//
// QuotedArgument is how a message shows a word from a command line (an
// option, a value): in single quotes as it is ('--frob'), or as QuotedName
// writes it when it needs quoting, so that it stays on the message's line.
//
// Utf8CharacterAt(text, at) is the character that a valid UTF-8 sequence
// starting at text[at] encodes, and the sequence's length; length 0 where
// none starts there: a stray continuation byte, a lead byte that no sequence
// has, a missing continuation byte (the end of `text` included), an overlong
// form, a surrogate, a value past U+10FFFF. The one rule for both the
// terminal's quoting and the boxes' escapes (app/visible_name.h).
#ifndef VANTREL_CONVERT_NAME_QUOTING_H_
#define VANTREL_CONVERT_NAME_QUOTING_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

bool NameNeedsQuoting(std::string_view name) noexcept;

std::string QuotedName(std::string_view name);

std::string QuotedArgument(std::string_view argument);

struct TUtf8Character {
  std::size_t length;  // 0: no valid sequence starts there
  char32_t code;
};

TUtf8Character Utf8CharacterAt(std::string_view text, std::size_t at) noexcept;

}  // namespace vantrel

#endif  // VANTREL_CONVERT_NAME_QUOTING_H_
