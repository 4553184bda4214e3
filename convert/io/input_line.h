// SPDX-License-Identifier: MIT
// One line of an input as InputTextFile reads it and TRecordReader decodes
// it: its kept characters, its full length, where it starts and the first
// character past the kept part that is not a hex digit. A plain value; the
// view points into the reader that gave it.
#ifndef VANTREL_CONVERT_IO_INPUT_LINE_H_
#define VANTREL_CONVERT_IO_INPUT_LINE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantrel {

struct TInputLine {
  static constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);

  std::string_view text;   // the characters kept
  std::size_t length = 0;  // before the line was cut; a smaller value is read as text.size()
  // The first character past `text` that is not a hex digit and where it
  // stands (from 0), when the reader noted one.
  std::size_t nonDigitAt = kNoPosition;
  unsigned char nonDigit = 0;
  std::uint64_t offset = 0;  // where the line starts in the input
};

}  // namespace vantrel

#endif  // VANTREL_CONVERT_IO_INPUT_LINE_H_
