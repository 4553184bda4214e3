// Record line translation: one line of an Intel HEX file in, at most one
// assembler data statement line out.
//
// Only three things of a line are read: its start character (position 0), its
// byte count (positions 1 and 2) and its data characters (from position 9 on,
// two for each byte). Load address, record type and checksum are never read
// and nothing is verified, so every line, however malformed, has a defined
// result. Characters are 8-bit codes compared as unsigned values; nothing is
// converted. The end of a line, and a character of code 0, act as a code 0.
//
// TranslateRecordLine never fails, allocates nothing and depends on its
// arguments alone. It yields no line for an empty line, one that does not start
// with ':', or a count of zero; otherwise a line that starts with the directive
// prefix (or its first MaxOutputLine characters) and holds at most
// MaxOutputLine characters.
#ifndef VANTREL_CONVERT_RECORD_LINE_H_
#define VANTREL_CONVERT_RECORD_LINE_H_

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The most characters of an input line that a run retains.
inline constexpr std::size_t MaxInputLine = 100;
// The most characters of an output line: one more than MaxInputLine.
inline constexpr std::size_t MaxOutputLine = 101;

// How each data byte is written.
enum TDataFormat : unsigned char {
  dfPrefixHex,  // "0x" and the byte's two characters: 0x3E
  dfSuffixHex,  // "0", the two characters and "h": 03Eh
};

// The format chosen by a radio item index: 1 gives dfSuffixHex, every other
// index (0, and -1 for no selection) dfPrefixHex.
TDataFormat DataFormatFromIndex(int itemIndex) noexcept;

// The value of one count character: its code minus 48, and where that exceeds
// 9, 7 less again. Codes below 48 give negative values; 'a' to 'f' give 42 to 47.
int HexDigitValue(unsigned char c) noexcept;

// 16 * HexDigitValue(line[1]) + HexDigitValue(line[2]), a position past the end
// counting as code 0. Ranges from -816 to 3400.
int ByteCount(std::string_view line) noexcept;

// The text that opens every output line: a space, the directive exactly as
// given (possibly empty), a space. Built once per run.
std::string DirectivePrefix(std::string_view directiveText);

// The fixed room an output line is built in.
using TOutputLine = std::array<char, MaxOutputLine>;

// Translates `line` (at most MaxInputLine characters are ever looked at, and no
// character beyond position 48 can reach the result). Returns the yielded line
// as a view into `room`, or nullopt when the line yields none.
std::optional<std::string_view> TranslateRecordLine(std::string_view line,
                                                    std::string_view directivePrefix,
                                                    TDataFormat format, TOutputLine& room) noexcept;

}  // namespace vantrel

#endif  // VANTREL_CONVERT_RECORD_LINE_H_
