// SPDX-License-Identifier: MIT
// The byte formats of the output: how each data byte is written.
//
// kByteFormats is the one table of them, in the order of TDataFormat: for
// each, its name as the command line and the docs spell it, the text before
// and after the byte's two characters. Everything that depends on a format
// (the byte texts, the width of a line's items, the room a run needs, the
// command line's option and help) reads this table, so a new format is one
// row here and one value of TDataFormat (and a radio item in the window).
//
// ByteFormatNamed finds a format by its name, letters in either case; it
// fails (nullopt) for any other text.
#ifndef VANTREL_CONVERT_OUTPUT_BYTE_FORMAT_H_
#define VANTREL_CONVERT_OUTPUT_BYTE_FORMAT_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

enum TDataFormat : unsigned char {
  dfPrefixHex,  // 0x3E
  dfSuffixHex,  // 03Eh
};

struct TByteFormat {
  TDataFormat format;
  std::string_view name;    // "0xFF"
  std::string_view before;  // what stands before the two characters
  std::string_view after;   // and after them

  // The characters of one whole byte text.
  constexpr std::size_t TextWidth() const noexcept { return before.size() + 2 + after.size(); }
};

inline constexpr std::array kByteFormats = {
    TByteFormat{dfPrefixHex, "0xFF", "0x", ""},
    TByteFormat{dfSuffixHex, "0FFh", "0", "h"},
};

constexpr const TByteFormat& ByteFormat(TDataFormat format) noexcept {
  return kByteFormats[format];
}

// The widest byte text of any format.
inline constexpr std::size_t kMaxByteTextWidth =
    std::max_element(
        kByteFormats.begin(), kByteFormats.end(),
        [](const TByteFormat& a, const TByteFormat& b) { return a.TextWidth() < b.TextWidth(); })
        ->TextWidth();

std::optional<TDataFormat> ByteFormatNamed(std::string_view name) noexcept;

// `digits` written in `format`: ByteText(dfSuffixHex, "3E") is "03Eh".
std::string ByteText(TDataFormat format, std::string_view digits);

}  // namespace vantrel

#endif  // VANTREL_CONVERT_OUTPUT_BYTE_FORMAT_H_
