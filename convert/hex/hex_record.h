// SPDX-License-Identifier: MIT
// The decoded record: what the reader makes of one line of an Intel HEX file,
// and what the checker, the address tracker and every output take.
//
// TRecordReader::Read decodes a line (its kept characters, full length and
// offset, as the input reader gives them) into a THexRecord: its shape, and
// for a sound shape its type, load offset, data bytes and checksum verdict,
// with the columns of its fields. It never fails. TRecordReader::TextOnly
// makes a record of the line's text alone, for the window's conversion,
// which reads nothing but that text. A record's views point into the line
// and into the reader: valid until the reader's next call and while the line
// is. AllHexDigits tells whether a run of characters is hex digits only.
#ifndef VANTREL_CONVERT_HEX_HEX_RECORD_H_
#define VANTREL_CONVERT_HEX_HEX_RECORD_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "convert/hex/record_layout.h"
#include "convert/io/input_line.h"

namespace vantrel {

// What stands on a line, the first fault of its shape found in this order.
enum class TRecordShape : unsigned char {
  TextOnly,        // not decoded (TRecordReader::TextOnly)
  Blank,           // an empty line
  NotARecord,      // does not start with ':'
  NonDigit,        // a character that is not a hex digit, at faultColumn: nonDigit
  TooShort,        // fewer than kShortestRecord characters
  OddDigits,       // an odd number of digits after the ':'
  CountMismatch,   // the count differs from the data bytes the line holds
  TooLongToCheck,  // whole, but cut to what the reader kept
  Sound,           // the fields below are decoded
};

// Where a record's fields start on its line, from 1.
struct TFieldColumns {
  std::size_t count = kCountPos + 1;
  std::size_t address = kAddressPos + 1;
  std::size_t type = kTypePos + 1;
  std::size_t data = kDataPos + 1;
  std::size_t checksum = 0;  // set for a sound record
};

struct THexRecord {
  std::size_t line = 0;      // its number, from 1
  std::uint64_t offset = 0;  // where the line starts in the input
  std::string_view text;     // the line's kept characters, as they stand
  std::size_t length = 0;    // the line's full length
  TRecordShape shape = TRecordShape::TextOnly;
  // Where the shape's fault is reported (from 1), and for NonDigit the
  // character found there.
  std::size_t faultColumn = 0;
  unsigned char nonDigit = 0;
  // From CountMismatch on: the byte count as written. From Sound on: the rest.
  unsigned count = 0;
  unsigned type = 0;
  std::uint32_t loadOffset = 0;
  std::span<const std::uint8_t> data;
  std::uint8_t checksum = 0;          // as written
  std::uint8_t expectedChecksum = 0;  // what the other fields sum to
  TFieldColumns columns;

  bool IsRecord() const noexcept { return shape > TRecordShape::NotARecord; }
  bool ChecksumRight() const noexcept { return checksum == expectedChecksum; }
  // The data bytes' hex digits as the line writes them, two for each byte
  // (small letters stay small). Sound records only.
  std::string_view DataDigits() const noexcept { return text.substr(kDataPos, 2 * data.size()); }
  // The data bytes that a line of this length holds, by its length.
  std::size_t HeldDataBytes() const noexcept { return (length - kShortestRecord) / 2; }
};

// Whether every character of `digits` is a hex digit (small or capital).
bool AllHexDigits(std::string_view digits) noexcept;

class TRecordReader {
 public:
  const THexRecord& Read(const TInputLine& line, std::size_t lineNumber) noexcept;
  const THexRecord& TextOnly(std::string_view text, std::size_t lineNumber) noexcept {
    // Only what the window's rule reads is set: a line's bytes are not decoded.
    record_.shape = TRecordShape::TextOnly;
    record_.line = lineNumber;
    record_.text = text;
    record_.length = text.size();
    return record_;
  }

 private:
  THexRecord record_;
  std::array<std::uint8_t, (kLongestRecord - 1) / 2> bytes_{};
};

}  // namespace vantrel

#endif  // VANTREL_CONVERT_HEX_HEX_RECORD_H_
