// Record line translation: one line of an Intel HEX file in, the assembler
// data statement lines that hold its data bytes out.
//
// Only three things of a line are read: its start character (position 0), its
// byte count (positions 1 and 2) and its data characters (from position 9 on,
// two for each byte). Load address, record type and checksum are never read
// and nothing is verified, so every line, however malformed, has a defined
// result. Characters are 8-bit codes compared as unsigned values; data
// characters are copied as they stand. The end of a line, and a character of
// code 0, act as a code 0. At most MaxInputLine characters of a line are read.
//
// TranslateRecordLine never fails, allocates nothing and depends on its
// arguments alone. It yields no line for an empty line, one that does not start
// with ':', or a count of zero; the prefix alone for a negative count;
// otherwise the record's byte texts ("0x3E" or "03Eh", the last one shorter
// where the data run into the end of the line) after the prefix, joined by
// commas. When they do not fit in MaxOutputLine characters, they continue on
// further lines, each opening with the prefix: as many lines as the width
// needs, the bytes shared out as evenly as possible, earlier lines taking one
// more. No byte is ever dropped: a prefix too long for even one byte gives one
// byte per line, longer than MaxOutputLine.
#ifndef VANTREL_CONVERT_RECORD_LINE_H_
#define VANTREL_CONVERT_RECORD_LINE_H_

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vantrel {

// The most characters of an input line that are read: the longest record that
// a count of FF allows (':', count, address, type, 255 data bytes, checksum).
inline constexpr std::size_t MaxInputLine = 1 + 2 + 4 + 2 + 2 * 255 + 2;
// The width within which a record's bytes are shared out over lines.
inline constexpr std::size_t MaxOutputLine = 101;

// How each data byte is written.
enum TDataFormat : unsigned char {
  dfPrefixHex,  // "0x" and the byte's two characters: 0x3E
  dfSuffixHex,  // "0", the two characters and "h": 03Eh
};

// The format chosen by a radio item index: 1 gives dfSuffixHex, every other
// index (0, and -1 for no selection) dfPrefixHex.
TDataFormat DataFormatFromIndex(int itemIndex) noexcept;

// The value of one count character: 10 to 15 for 'a' to 'f'; for every other
// code, its code minus 48, and where that exceeds 9, 7 less again. Codes below
// 48 give negative values.
int HexDigitValue(unsigned char c) noexcept;

// 16 * HexDigitValue(line[1]) + HexDigitValue(line[2]), a position past the end
// counting as code 0. Ranges from -816 to 3400.
int ByteCount(std::string_view line) noexcept;

// The text that opens every output line: a space, the directive exactly as
// given (possibly empty), a space. Built once per run.
std::string DirectivePrefix(std::string_view directiveText);

// The room that the lines of one record are built in, sized once for a
// prefix (the only allocation; it may throw std::bad_alloc). Translating
// into it with a prefix longer than the one it was made for is a programming
// error.
class TStatementLines {
 public:
  explicit TStatementLines(std::string_view directivePrefix);

  // The most byte texts that one input line can yield.
  static constexpr std::size_t kMaxItems = (MaxInputLine - 9) / 2 + 1;

 private:
  friend std::span<const std::string_view> TranslateRecordLine(std::string_view,
                                                               std::string_view, TDataFormat,
                                                               TStatementLines&) noexcept;

  std::size_t prefixCapacity_;
  std::unique_ptr<char[]> joined_;     // the prefix and every byte text, joined
  std::unique_ptr<char[]> continued_;  // the lines of a record too wide for one
  std::array<std::string_view, kMaxItems> lines_;
};

// Translates `line`. Returns the yielded lines, each a view into `room` that
// stays valid until the next call with that room; empty when the line yields
// none.
std::span<const std::string_view> TranslateRecordLine(std::string_view line,
                                                      std::string_view directivePrefix,
                                                      TDataFormat format,
                                                      TStatementLines& room) noexcept;

}  // namespace vantrel

#endif  // VANTREL_CONVERT_RECORD_LINE_H_
