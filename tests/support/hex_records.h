// SPDX-License-Identifier: MIT
// Intel HEX record lines for tests, built from their fields.
//
// HexRecord gives ':', then the byte count, the 16-bit address (high byte
// first), the type, the data bytes and the checksum, each byte as two hex
// digits. The checksum is the one that makes all the bytes of the record sum
// to zero modulo 256, unless the options give another. Digits are upper-case
// unless the options ask for small letters; the options' line end, empty by
// default, follows the checksum. More than 255 data bytes do not fit the
// count: std::invalid_argument.
#ifndef VANTREL_TESTS_SUPPORT_HEX_RECORDS_H_
#define VANTREL_TESTS_SUPPORT_HEX_RECORDS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::testing {

enum class THexLetters { Upper, Lower };

struct TRecordOptions {
  THexLetters letters = THexLetters::Upper;
  // Written in place of the correct checksum.
  std::optional<std::uint8_t> checksum{};
  std::string_view lineEnd{};
};

std::string HexRecord(std::uint8_t type, std::uint16_t address,
                      const std::vector<std::uint8_t>& data, const TRecordOptions& options = {});

// The two data bytes of an extended address record (types 02 and 04): `value`
// high byte first.
std::vector<std::uint8_t> UpperAddress(std::uint16_t value);

}  // namespace vantrel::testing

#endif  // VANTREL_TESTS_SUPPORT_HEX_RECORDS_H_
