// SPDX-License-Identifier: MIT
#include "tests/support/hex_records.h"

#include <stdexcept>

namespace vantrel::testing {

// Builds one Intel HEX line byte by byte, summing as it writes so that the checksum follows from
// what was put, and splits 16-bit values for extended address records.
std::string HexRecord(std::uint8_t type, std::uint16_t address,
                      const std::vector<std::uint8_t>& data, const TRecordOptions& options) {
  if (data.size() > 0xFF) throw std::invalid_argument("HexRecord: more than 255 data bytes");
  const char* digits =
      options.letters == THexLetters::Lower ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string line;
  // The 5 stands for the count, two address bytes, type and checksum.
  line.reserve(1 + 2 * (5 + data.size()) + options.lineEnd.size());
  line += ':';
  std::uint8_t sum = 0;
  const auto put = [&](std::uint8_t byte) {
    line += digits[byte >> 4];
    line += digits[byte & 0x0F];
    sum = static_cast<std::uint8_t>(sum + byte);
  };
  put(static_cast<std::uint8_t>(data.size()));
  put(static_cast<std::uint8_t>(address >> 8));
  put(static_cast<std::uint8_t>(address & 0xFF));
  put(type);
  for (const std::uint8_t byte : data)
    put(byte);
  // For type 1, address 0 and no data the sum is 1, so 0xFF follows: ":00000001FF". A sum of 0
  // gives 0x100, which the cast turns into 0.
  put(options.checksum.value_or(static_cast<std::uint8_t>(0x100 - sum)));
  line += options.lineEnd;
  return line;
}

std::vector<std::uint8_t> UpperAddress(std::uint16_t value) {
  return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
}

}  // namespace vantrel::testing
