// SPDX-License-Identifier: MIT
// Data statement lines: the bytes of one record line, or of a run of data
// bytes, as assembler data statements in a run's byte format (byte_format.h).
// Nothing here fails, allocates (but TStatementLines' constructor) or depends
// on anything but its arguments; every line, however malformed, has a defined
// result. Characters are 8-bit codes, data characters copied as they stand.
#ifndef VANTREL_CONVERT_OUTPUT_RECORD_LINE_H_
#define VANTREL_CONVERT_OUTPUT_RECORD_LINE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "convert/hex/record_layout.h"
#include "convert/output/byte_format.h"

namespace vantrel {

// The width within which a record's bytes are shared out over lines.
inline constexpr std::size_t MaxOutputLine = 101;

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

// The byte texts of one record line, built in a room after the prefix.
struct TByteTexts {
  bool yields = false;      // false: the line yields no statement at all
  std::string_view joined;  // the prefix, then every text with a comma between
  std::size_t prefixSize = 0;
  std::size_t count = 0;   // texts; all but the last are whole
  std::size_t stride = 0;  // characters from one text to the next: a whole text and its comma
};

// The room that the lines of one record are built in, sized once for a
// prefix and every byte format (the only allocation; it may throw
// std::bad_alloc). Translating into it with a prefix longer than the one it
// was made for is a programming error.
class TStatementLines {
 public:
  explicit TStatementLines(std::string_view directivePrefix);

  // The most byte texts that one input line can yield.
  static constexpr std::size_t kMaxItems = (MaxInputLine - kDataPos) / 2 + 1;

 private:
  friend TByteTexts ByteTextsInRoom(std::string_view, int, std::string_view, TDataFormat,
                                    TStatementLines&) noexcept;
  friend std::span<const std::string_view> ShareOutLines(const TByteTexts&, std::size_t,
                                                         std::size_t, TStatementLines&) noexcept;
  friend std::span<const std::string_view> TranslateRecordLine(std::string_view, std::string_view,
                                                               TDataFormat,
                                                               TStatementLines&) noexcept;

  std::size_t prefixCapacity_;
  std::unique_ptr<char[]> joined_;     // the prefix and every byte text, joined
  std::unique_ptr<char[]> continued_;  // the lines of a record too wide for one
  std::array<std::string_view, kMaxItems> lines_;
};

// The byte texts of the data bytes whose hex digits `digits` holds, two for
// each: "0x3E" or "03Eh", joined by commas after the prefix. Empty digits
// yield no line.
TByteTexts DigitByteTexts(std::string_view digits, std::string_view directivePrefix,
                          TDataFormat format, TStatementLines& room) noexcept;

// The lines that hold texts [first, first + count) of `texts`: one line when
// the prefix and the texts fit in MaxOutputLine characters; otherwise as many
// lines as the width needs, each opening with the prefix, the texts shared out
// as evenly as possible, earlier lines taking one more. No byte is dropped: a
// prefix too long for even one text gives one text per line, longer than
// MaxOutputLine. Each line is a view into `room` (or into `texts` itself)
// valid until the next call with that room. `count` 0 gives the prefix alone.
std::span<const std::string_view> ShareOutLines(const TByteTexts& texts, std::size_t first,
                                                std::size_t count, TStatementLines& room) noexcept;

// Whether the statements that TranslateRecordLine makes of `line` are valid
// assembler: true for a line that yields none; false for the prefix alone (a
// negative count) and where a byte text lacks a digit or holds a character
// that is not a hex digit (either case), as where a line is shorter than its
// count.
bool StatementsAreValid(std::string_view line) noexcept;

// The statements of one record line, by the window's rule: only its start
// character, its byte count and its data characters are read (record_layout.h),
// at most MaxInputLine characters of it. No line for an empty line, one that
// does not start with ':', or a count of zero; the prefix alone for a
// negative count; otherwise the texts of its `count` bytes, the last one
// shorter where the data run into the end of the line (the end, and a
// character of code 0, act as a code 0), shared out as ShareOutLines does.
std::span<const std::string_view> TranslateRecordLine(std::string_view line,
                                                      std::string_view directivePrefix,
                                                      TDataFormat format,
                                                      TStatementLines& room) noexcept;

// The room that TranslateRecordLineInPlace may write at its `out`: a whole
// line and a word more, which building its byte texts may write past them.
inline constexpr std::size_t kInPlaceRoom = MaxOutputLine + 8;
// What TranslateRecordLineInPlace gives for a line it leaves to
// TranslateRecordLine.
inline constexpr std::size_t kNotInPlace = static_cast<std::size_t>(-1);

// TranslateRecordLine for the usual record line, whose statement is sure to
// be one line of at most MaxOutputLine characters: that line written at
// `out`, which has room for kInPlaceRoom characters, and its length; 0 for a
// line that yields no statement. kNotInPlace, leaving nothing of use at
// `out`, for a line whose count may give more than one line or the prefix
// alone: TranslateRecordLine makes those. So the usual record is written
// straight into an output's buffer, once.
std::size_t TranslateRecordLineInPlace(std::string_view line, std::string_view directivePrefix,
                                       TDataFormat format, char* out) noexcept;

// What TranslateValidRecordLineInPlace gives for a line whose statements
// would not assemble.
inline constexpr std::size_t kInvalidStatements = static_cast<std::size_t>(-2);

// TranslateRecordLineInPlace for a line that is written only when its
// statements are valid (StatementsAreValid): kInvalidStatements, writing
// nothing of use, when they are not; else what TranslateRecordLineInPlace
// gives, kNotInPlace included. One pass over the line for both.
std::size_t TranslateValidRecordLineInPlace(std::string_view line, std::string_view directivePrefix,
                                            TDataFormat format, char* out) noexcept;

// The same for the bytes whose hex digits `digits` holds, two for each, as
// DigitByteTexts and ShareOutLines make their statement: 0 for empty digits.
std::size_t DigitLineInPlace(std::string_view digits, std::string_view directivePrefix,
                             TDataFormat format, char* out) noexcept;

// TranslateRecordLine for the usual record line whose statements take more
// than one line: its lines, shared out as ShareOutLines shares them, each
// written on its own at an `out` with room for kInPlaceRoom characters, so
// that they too are built straight in an output's buffer. Made once for a
// prefix, which must outlive it, and a format; Take(line) gives the number of
// lines of a line, 0 for any other line (one line or none, the prefix alone,
// data that run into the end of the line or hold a character of code 0, a
// prefix too long for a byte text within MaxOutputLine): TranslateRecordLine
// and TranslateRecordLineInPlace make those.
class TRecordLinesInPlace {
 public:
  TRecordLinesInPlace(std::string_view directivePrefix, TDataFormat format) noexcept;
  std::size_t Take(std::string_view line) noexcept;
  // Writes line `k` (from 0, below what Take gave) of the line taken last
  // at `out`, and returns its length.
  std::size_t Write(std::size_t k, char* out) const noexcept;

 private:
  // How a count's texts are shared out: the lines (0 where not here), the
  // texts on each, and the first lines that have one more.
  struct TShares {
    std::uint8_t lines = 0;
    std::uint8_t base = 0;
    std::uint8_t longer = 0;
  };
  std::string_view prefix_;
  TDataFormat format_;
  std::array<TShares, 256> shares_{};  // by count
  std::string_view data_;              // the line's data characters, two for each text
  TShares taken_{};
};

}  // namespace vantrel

#endif  // VANTREL_CONVERT_OUTPUT_RECORD_LINE_H_
