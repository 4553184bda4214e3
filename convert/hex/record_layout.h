// SPDX-License-Identifier: MIT
// The layout of an Intel HEX record line, the one place that names its fields:
//
//   position  0     1-2    3-6      7-8   9 ...               last two
//             ':'   count  address  type  data, 2 per byte    checksum
//
// Every field is written in hex digits, the high digit first. The translator
// reads the start code, the count and the data; the checker reads them all.
// HexDigit is the strict value of a hex digit (small or capital), -1 for any
// other character.
#ifndef VANTREL_CONVERT_HEX_RECORD_LAYOUT_H_
#define VANTREL_CONVERT_HEX_RECORD_LAYOUT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantrel {

inline constexpr char kRecordStart = ':';

inline constexpr std::size_t kStartPos = 0;
inline constexpr std::size_t kCountPos = 1;    // two digits
inline constexpr std::size_t kAddressPos = 3;  // four digits, the load offset
inline constexpr std::size_t kTypePos = 7;     // two digits
inline constexpr std::size_t kDataPos = 9;     // two digits for each data byte

// The record without data: ':' and the digits of count, address, type and
// checksum.
inline constexpr std::size_t kShortestRecord = 1 + 2 + 4 + 2 + 2;
inline constexpr unsigned kMaxDataBytes = 255;
inline constexpr std::size_t kLongestRecord = kShortestRecord + 2 * kMaxDataBytes;
// The most characters of an input line that are read: the longest record that
// a count of FF allows.
inline constexpr std::size_t MaxInputLine = kLongestRecord;

enum TRecordType : unsigned {
  rtData = 0,
  rtEndOfFile = 1,
  rtExtendedSegment = 2,
  rtStartSegment = 3,
  rtExtendedLinear = 4,
  rtStartLinear = 5,
};

// The value of every character code as a hex digit, -1 for a non-digit.
inline constexpr auto kHexDigitValues = [] {
  std::array<signed char, 256> values{};
  for (int c = 0; c < 256; ++c) {
    values[c] = c >= '0' && c <= '9'   ? static_cast<signed char>(c - '0')
                : c >= 'A' && c <= 'F' ? static_cast<signed char>(c - 'A' + 10)
                : c >= 'a' && c <= 'f' ? static_cast<signed char>(c - 'a' + 10)
                                       : -1;
  }
  return values;
}();

constexpr int HexDigit(unsigned char c) noexcept {
  return kHexDigitValues[c];
}

}  // namespace vantrel

#endif  // VANTREL_CONVERT_HEX_RECORD_LAYOUT_H_
