#include "convert/record_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vantrel {
namespace {

using namespace std::string_literals;

// The statement a line yields, or nullopt; copied out of the room.
std::optional<std::string> Translate(std::string_view line, std::string_view directive = "DB",
                                     TDataFormat format = dfPrefixHex) {
  TOutputLine room;
  room.fill('#');  // leftovers must never show through
  const auto text = TranslateRecordLine(line, DirectivePrefix(directive), format, room);
  if (!text) return std::nullopt;
  return std::string(*text);
}

struct WorkedExample {
  std::string line;
  std::optional<std::string> prefixHex;
  std::optional<std::string> suffixHex;
};

void PrintTo(const WorkedExample& example, std::ostream* os) {
  *os << '"' << example.line << '"';
}

class WorkedExamples : public ::testing::TestWithParam<WorkedExample> {};

TEST_P(WorkedExamples, YieldTheDocumentedLineInBothFormats) {
  const WorkedExample& example = GetParam();
  EXPECT_EQ(Translate(example.line, "DB", dfPrefixHex), example.prefixHex);
  EXPECT_EQ(Translate(example.line, "DB", dfSuffixHex), example.suffixHex);
}

INSTANTIATE_TEST_SUITE_P(
    RecordLine, WorkedExamples,
    ::testing::Values(
        WorkedExample{":100000003E01D380C30001AA550FF0123456789AEE",
                      " DB 0x3E,0x01,0xD3,0x80,0xC3,0x00,0x01,0xAA,0x55,0x0F,0xF0,0x12,0x34,0x56,"
                      "0x78,0x9A",
                      " DB 03Eh,001h,0D3h,080h,0C3h,000h,001h,0AAh,055h,00Fh,0F0h,012h,034h,056h,"
                      "078h,09Ah"},
        WorkedExample{":0300300002337A1E", " DB 0x02,0x33,0x7A", " DB 002h,033h,07Ah"},
        WorkedExample{":00000001FF", std::nullopt, std::nullopt},
        WorkedExample{":020000040800F2", " DB 0x08,0x00", " DB 008h,000h"},
        WorkedExample{":0400000500000100F6", " DB 0x00,0x00,0x01,0x00", " DB 000h,000h,001h,000h"},
        WorkedExample{":20020000404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5FEE",
                      " DB 0x40,0x41,0x42,0x43,0x44,0x45,0x46,0x47,0x48,0x49,0x4A,0x4B,0x4C,0x4D,"
                      "0x4E,0x4F,0x50,0x51,0x52,0x",
                      " DB 040h,041h,042h,043h,044h,045h,046h,047h,048h,049h,04Ah,04Bh,04Ch,04Dh,"
                      "04Eh,04Fh,050h,051h,052h,05"},
        WorkedExample{":0200000012ab41", " DB 0x12,0xab", " DB 012h,0abh"},
        WorkedExample{":0a0000000102030405060708090abf",
                      " DB 0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08,0x09,0x0a,0xbf,0x",
                      " DB 001h,002h,003h,004h,005h,006h,007h,008h,009h,00ah,0bfh,0"},
        WorkedExample{":05000000AABB", " DB 0xAA,0xBB,0x", " DB 0AAh,0BBh,0"},
        WorkedExample{":05000000AABBC", " DB 0xAA,0xBB,0xC", " DB 0AAh,0BBh,0C"},
        WorkedExample{":02000004", " DB 0x", " DB 0"}, WorkedExample{":", " DB ", " DB "},
        WorkedExample{"; data follows", std::nullopt, std::nullopt},
        WorkedExample{" :020000040800F2", std::nullopt, std::nullopt},
        // Beyond the worked examples: what else decides between no line and a line.
        WorkedExample{"", std::nullopt, std::nullopt},
        WorkedExample{"\n:020000040800F2", std::nullopt, std::nullopt},
        WorkedExample{":00FFFFFF0102030405", std::nullopt, std::nullopt},
        WorkedExample{":0", " DB ", " DB "}, WorkedExample{":1", " DB ", " DB "},
        WorkedExample{":2", " DB ", " DB "}, WorkedExample{":3", std::nullopt, std::nullopt},
        WorkedExample{": 2000000AABB", " DB ", " DB "},
        // Non-hex data characters are copied as they stand; a wrong checksum,
        // any record type and any address change nothing.
        WorkedExample{":02ZZZZ99GZ-x00", " DB 0xGZ,0x-x", " DB 0GZh,0-xh"},
        // A NUL among the data ends them like the end of the line.
        WorkedExample{":0300000012\0"s
                      "456",
                      " DB 0x12,0x", " DB 012h,0"},
        WorkedExample{":030000001234\0"s
                      "6",
                      " DB 0x12,0x34,0x", " DB 012h,034h,0"}));

TEST(HexDigitValue, FollowsTheCodeTable) {
  const struct {
    int code;
    int value;
  } cases[] = {{0, -48},  {1, -47},  {32, -16}, {47, -1},  {'0', 0},  {'9', 9},
               {':', 3},  {'@', 9},  {'A', 10}, {'F', 15}, {'G', 16}, {'Z', 35},
               {'a', 42}, {'f', 47}, {127, 72}, {128, 73}, {255, 200}};
  for (const auto& c : cases) {
    EXPECT_EQ(HexDigitValue(static_cast<unsigned char>(c.code)), c.value) << "code " << c.code;
  }
}

TEST(ByteCount, DecodesPositionsOneAndTwo) {
  const struct {
    std::string line;
    int count;
  } cases[] = {{":10", 16},         {":20", 32},         {":FF", 255},      {":0a", 42},
               {": 2", -254},       {":", -816},         {":0", -48},       {"", -816},
               {":\xFF\xFF", 3400}, {":1000000099", 16}, {":\0\x31"s, -767}};
  for (const auto& c : cases)
    EXPECT_EQ(ByteCount(c.line), c.count) << c.line;
}

TEST(DataFormatFromIndex, OnlyIndexOneGivesTheSuffixFormat) {
  EXPECT_EQ(DataFormatFromIndex(-1), dfPrefixHex);
  EXPECT_EQ(DataFormatFromIndex(0), dfPrefixHex);
  EXPECT_EQ(DataFormatFromIndex(1), dfSuffixHex);
  EXPECT_EQ(DataFormatFromIndex(2), dfPrefixHex);
}

// A record of `bytes` data bytes 00, 01, 02 ... with count field and checksum.
std::string Record(int bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string line = ":";
  line += kHex[bytes >> 4];
  line += kHex[bytes & 15];
  line += "000000";
  for (int i = 0; i < bytes; ++i) {
    line += kHex[(i >> 4) & 15];
    line += kHex[i & 15];
  }
  return line + "FF";
}

TEST(TranslateRecordLine, CutsLinesAfterTheHundredAndFirstCharacter) {
  const struct {
    int bytes;
    std::string directive;
    TDataFormat format;
    std::size_t length;
    std::string ending;
  } cases[] = {
      {19, "DB", dfPrefixHex, 98, ",0x11,0x12"},              // fits whole
      {20, "DB", dfPrefixHex, 101, ",0x12,0x"},               // the 20th byte loses its digits
      {20, "DB", dfSuffixHex, 101, ",012h,01"},               // "0" and the first digit
      {20, "", dfPrefixHex, 101, ",0x12,0x13"},               // exactly 101, whole
      {16, std::string(20, 'D'), dfPrefixHex, 101, ",0x0F"},  // exactly 101, whole
      {16, std::string(21, 'D'), dfPrefixHex, 101, ",0x0"},   // last byte loses one character
      {16, std::string(21, 'D'), dfSuffixHex, 101, ",00F"},
      {32, "", dfPrefixHex, 101, ",0x12,0x13"},  // a 32-byte record never fits whole
  };
  for (const auto& c : cases) {
    const auto text = Translate(Record(c.bytes), c.directive, c.format);
    ASSERT_TRUE(text) << c.bytes;
    EXPECT_EQ(text->size(), c.length) << c.bytes << " bytes, directive " << c.directive.size();
    EXPECT_TRUE(text->ends_with(c.ending)) << *text;
    EXPECT_TRUE(text->starts_with(DirectivePrefix(c.directive))) << *text;
  }
}

TEST(TranslateRecordLine, LongDirectivesFillTheLine) {
  const std::string record = ":0300300002337A1E";
  // 99 characters: the prefix alone is 101 characters, its closing space last.
  const std::string d99(99, 'W');
  EXPECT_EQ(Translate(record, d99), " " + d99 + " ");
  // From 100 on: the first 101 characters of the prefix, without the closing space.
  for (std::size_t length : {100, 101, 500}) {
    const std::string directive(length, 'W');
    EXPECT_EQ(Translate(record, directive), " " + std::string(100, 'W')) << length;
  }
  // A count of zero still yields nothing, whatever the directive.
  EXPECT_EQ(Translate(":00000001FF", d99), std::nullopt);
}

TEST(TranslateRecordLine, UsesTheDirectiveUnchanged) {
  EXPECT_EQ(Translate(":0300300002337A1E", ""), "  0x02,0x33,0x7A");
  EXPECT_EQ(Translate(":0300300002337A1E", "  .byte "), "   .byte  0x02,0x33,0x7A");
  EXPECT_EQ(Translate(":0300300002337A1E", "d\xE9"), " d\xE9 0x02,0x33,0x7A");
}

// Records that end before their data begin: fixed is only that they yield a
// line that starts with the prefix and fits the room.
TEST(TranslateRecordLine, ShortRecordsWithACountYieldThePrefixAndALeadOnly) {
  for (const char* line : {":4", ":10", ":1000", ":1000000", ":10000000"}) {
    EXPECT_EQ(Translate(line, "DB", dfPrefixHex), " DB 0x") << line;
    EXPECT_EQ(Translate(line, "DB", dfSuffixHex), " DB 0") << line;
  }
}

TEST(TranslateRecordLine, LooksNoFurtherThanPositionFortyEight) {
  // With an empty directive the 101 characters take their data from positions
  // 9 to 48 exactly; whatever follows cannot show.
  const std::string head = ":FF000000" + std::string(40, 'A');
  const auto text = Translate(head, "");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->size(), MaxOutputLine);
  EXPECT_TRUE(text->ends_with(",0xAA")) << *text;
  EXPECT_EQ(Translate(head + "0102030405", ""), text);
  EXPECT_EQ(Translate(head + std::string(200, 'Z'), ""), text);
}

}  // namespace
}  // namespace vantrel
