// SPDX-License-Identifier: MIT
#include "convert/hex/hex_record.h"

#include <algorithm>

namespace vantrel {
namespace {

// The value of two hex digits, by their two codes (the first in the high
// byte), or -1 where either is not a digit: a record's digits read a pair at a
// time.
const auto kHexPairValues = [] {
  std::array<std::int16_t, 0x10000> values{};
  for (unsigned pair = 0; pair < values.size(); ++pair) {
    const int high = HexDigit(static_cast<unsigned char>(pair >> 8));
    const int low = HexDigit(static_cast<unsigned char>(pair & 0xFF));
    values[pair] = static_cast<std::int16_t>(high < 0 || low < 0 ? -1 : high << 4 | low);
  }
  return values;
}();

}  // namespace

const THexRecord& TRecordReader::Read(const TInputLine& line, std::size_t lineNumber) noexcept {
  THexRecord& r = record_;
  const std::string_view text = line.text;
  // Set field by field: the record's fields of a shape that has them are set
  // below, the others cleared here.
  r.line = lineNumber;
  r.offset = line.offset;
  r.text = text;
  r.length = std::max(line.length, text.size());
  r.faultColumn = 0;
  r.nonDigit = 0;
  r.count = 0;
  r.type = 0;
  r.loadOffset = 0;
  r.data = {};
  r.checksum = r.expectedChecksum = 0;
  r.columns.checksum = 0;
  if (r.length == 0) {
    r.shape = TRecordShape::Blank;
    return r;
  }
  if (text.empty() || text[0] != kRecordStart) {
    r.shape = TRecordShape::NotARecord;
    r.faultColumn = 1;
    return r;
  }

  // The digits are read once, all together: the record's bytes, and whether
  // some character is not a digit, which only then is looked for one by one.
  int values = 0;  // negative when some character is not a digit
  unsigned sum = 0;
  const std::size_t pairs = std::min((text.size() - 1) / 2, bytes_.size());
  for (std::size_t i = 0; i < pairs; ++i) {
    const int value = kHexPairValues[static_cast<unsigned char>(text[kCountPos + 2 * i]) << 8 |
                                     static_cast<unsigned char>(text[kCountPos + 2 * i + 1])];
    values |= value;
    bytes_[i] = static_cast<std::uint8_t>(value);
    sum += bytes_[i];
  }
  for (std::size_t pos = kCountPos + 2 * pairs; pos < text.size(); ++pos)
    values |= HexDigit(static_cast<unsigned char>(text[pos]));
  for (std::size_t pos = 1; values < 0 && pos < text.size(); ++pos) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (HexDigit(c) < 0) {
      r.shape = TRecordShape::NonDigit;
      r.faultColumn = pos + 1;
      r.nonDigit = c;
      return r;
    }
  }
  if (line.nonDigitAt != TInputLine::kNoPosition && line.nonDigitAt >= text.size() &&
      line.nonDigitAt < r.length) {
    // Past the characters kept: the input reader noted it.
    r.shape = TRecordShape::NonDigit;
    r.faultColumn = line.nonDigitAt + 1;
    r.nonDigit = line.nonDigit;
    return r;
  }
  if (r.length < kShortestRecord) {
    r.shape = TRecordShape::TooShort;
    r.faultColumn = r.length + 1;
    return r;
  }
  if ((r.length - 1) % 2 != 0) {
    r.shape = TRecordShape::OddDigits;
    r.faultColumn = r.length;
    return r;
  }
  r.count = bytes_[0];
  if (r.HeldDataBytes() != r.count) {
    r.shape = TRecordShape::CountMismatch;
    r.faultColumn = r.columns.count;
    return r;
  }
  if (text.size() < r.length) {
    // Only when the input reader kept less than a record can hold.
    r.shape = TRecordShape::TooLongToCheck;
    r.faultColumn = text.size() + 1;
    return r;
  }
  r.shape = TRecordShape::Sound;
  r.loadOffset = static_cast<std::uint32_t>(bytes_[1] << 8 | bytes_[2]);
  r.type = bytes_[(kTypePos - kCountPos) / 2];
  r.data = {bytes_.data() + (kDataPos - kCountPos) / 2, r.count};
  r.checksum = bytes_[pairs - 1];
  r.expectedChecksum = static_cast<std::uint8_t>(0x100 - ((sum - r.checksum) & 0xFF));
  r.columns.checksum = 2 * pairs;
  return r;
}

}  // namespace vantrel
