// SPDX-License-Identifier: MIT
#include "convert/hex/hex_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "tests/support/hex_records.h"

namespace vantrel {
namespace {

using testing::HexRecord;
using testing::THexLetters;

// Records of every length from 0 to 255 data bytes, which between them hold
// every byte value at every place, in small and capital letters: the digits
// are read in blocks of sixteen and a pair at a time, so each length ends
// them at another place.
TEST(TRecordReader, DecodesEveryByteInRecordsOfEveryLength) {
  TRecordReader reader;
  for (const THexLetters letters : {THexLetters::Upper, THexLetters::Lower}) {
    for (std::size_t count = 0; count <= 255; ++count) {
      std::vector<std::uint8_t> data(count);
      std::iota(data.begin(), data.end(), static_cast<std::uint8_t>(count * 37));
      const std::string line = HexRecord(0, 0x1234, data, {letters});
      const THexRecord& record = reader.Read({line, line.size()}, 1);
      ASSERT_EQ(record.shape, TRecordShape::Sound) << line;
      EXPECT_EQ(record.count, count);
      EXPECT_EQ(record.loadOffset, 0x1234u);
      EXPECT_EQ(std::vector<std::uint8_t>(record.data.begin(), record.data.end()), data) << line;
      EXPECT_TRUE(record.ChecksumRight()) << line;
    }
  }
}

// A wrong checksum is told from the sum of every byte, whatever the length.
TEST(TRecordReader, FindsAWrongChecksumInRecordsOfEveryLength) {
  TRecordReader reader;
  for (std::size_t count = 0; count <= 255; ++count) {
    const std::vector<std::uint8_t> data(count, 0xA5);
    const std::string right = HexRecord(0, 0, data);
    const std::uint8_t checksum =
        static_cast<std::uint8_t>(std::stoul(right.substr(right.size() - 2), nullptr, 16));
    const std::string wrong =
        HexRecord(0, 0, data, {.checksum = static_cast<std::uint8_t>(checksum + 1)});
    const THexRecord& record = reader.Read({wrong, wrong.size()}, 1);
    ASSERT_EQ(record.shape, TRecordShape::Sound) << wrong;
    EXPECT_FALSE(record.ChecksumRight()) << wrong;
    EXPECT_EQ(record.checksum, static_cast<std::uint8_t>(checksum + 1));
    EXPECT_EQ(record.expectedChecksum, checksum);
  }
}

// The characters just outside the ranges of the digits and of both cases of
// letters, and those ranges with the top bit set: each is found wherever it
// stands in a record of 32 data bytes, as the first character that is not a
// digit and in its own column.
TEST(TRecordReader, FindsACharacterNextToTheDigitsWhereverItStands) {
  const std::string record = HexRecord(0, 0x0100, std::vector<std::uint8_t>(32, 0x5C));
  const unsigned char outside[] = {0x00, '\t', ' ',  '/',  ':',  '@',  'G',  '`',  'g',
                                   0x7F, 0x80, 0xB0, 0xB9, 0xC1, 0xC6, 0xE1, 0xE6, 0xFF};
  TRecordReader reader;
  for (std::size_t pos = 1; pos < record.size(); ++pos) {
    for (const unsigned char c : outside) {
      std::string line = record;
      line[pos] = static_cast<char>(c);
      const THexRecord& read = reader.Read({line, line.size()}, 1);
      ASSERT_EQ(read.shape, TRecordShape::NonDigit) << "at " << pos << ": " << int{c};
      EXPECT_EQ(read.faultColumn, pos + 1);
      EXPECT_EQ(read.nonDigit, c);
    }
  }
}

}  // namespace
}  // namespace vantrel
