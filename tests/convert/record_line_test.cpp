// SPDX-License-Identifier: MIT
#include "convert/output/record_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "tests/support/hex_records.h"

namespace vantrel {
namespace {

using namespace std::string_literals;

using Lines = std::vector<std::string>;

// The statement lines a line yields, copied out of the room.
Lines Translate(std::string_view line, std::string_view directive = "DB",
                TDataFormat format = dfPrefixHex) {
  const std::string prefix = DirectivePrefix(directive);
  TStatementLines room(prefix);
  Lines lines;
  for (const std::string_view text : TranslateRecordLine(line, prefix, format, room))
    lines.emplace_back(text);
  return lines;
}

struct WorkedExample {
  std::string line;
  Lines prefixHex;
  Lines suffixHex;
};

void PrintTo(const WorkedExample& example, std::ostream* os) {
  *os << '"' << example.line << '"';
}

class WorkedExamples : public ::testing::TestWithParam<WorkedExample> {};

TEST_P(WorkedExamples, YieldTheDocumentedLinesInBothFormats) {
  const WorkedExample& example = GetParam();
  EXPECT_EQ(Translate(example.line, "DB", dfPrefixHex), example.prefixHex);
  EXPECT_EQ(Translate(example.line, "DB", dfSuffixHex), example.suffixHex);
}

INSTANTIATE_TEST_SUITE_P(
    RecordLine, WorkedExamples,
    ::testing::Values(
        WorkedExample{":100000003E01D380C30001AA550FF0123456789AEE",
                      {" DB 0x3E,0x01,0xD3,0x80,0xC3,0x00,0x01,0xAA,0x55,0x0F,0xF0,0x12,0x34,0x56,"
                       "0x78,0x9A"},
                      {" DB 03Eh,001h,0D3h,080h,0C3h,000h,001h,0AAh,055h,00Fh,0F0h,012h,034h,056h,"
                       "078h,09Ah"}},
        WorkedExample{":0300300002337A1E", {" DB 0x02,0x33,0x7A"}, {" DB 002h,033h,07Ah"}},
        WorkedExample{":00000001FF", {}, {}},
        WorkedExample{":020000040800F2", {" DB 0x08,0x00"}, {" DB 008h,000h"}},
        WorkedExample{
            ":0400000500000100F6", {" DB 0x00,0x00,0x01,0x00"}, {" DB 000h,000h,001h,000h"}},
        // 32 bytes do not fit in one line: two lines of 16.
        WorkedExample{":20020000404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5FEE",
                      {" DB 0x40,0x41,0x42,0x43,0x44,0x45,0x46,0x47,0x48,0x49,0x4A,0x4B,0x4C,0x4D,"
                       "0x4E,0x4F",
                       " DB 0x50,0x51,0x52,0x53,0x54,0x55,0x56,0x57,0x58,0x59,0x5A,0x5B,0x5C,0x5D,"
                       "0x5E,0x5F"},
                      {" DB 040h,041h,042h,043h,044h,045h,046h,047h,048h,049h,04Ah,04Bh,04Ch,04Dh,"
                       "04Eh,04Fh",
                       " DB 050h,051h,052h,053h,054h,055h,056h,057h,058h,059h,05Ah,05Bh,05Ch,05Dh,"
                       "05Eh,05Fh"}},
        WorkedExample{":0200000012ab41", {" DB 0x12,0xab"}, {" DB 012h,0abh"}},
        // Small letters in the count: 10 bytes, and the checksum stays out.
        WorkedExample{":0a0000000102030405060708090abf",
                      {" DB 0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08,0x09,0x0a"},
                      {" DB 001h,002h,003h,004h,005h,006h,007h,008h,009h,00ah"}},
        WorkedExample{":0c046800000102030405060708090a0b7e",
                      {" DB 0x00,0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08,0x09,0x0a,0x0b"},
                      {" DB 000h,001h,002h,003h,004h,005h,006h,007h,008h,009h,00ah,00bh"}},
        WorkedExample{":05000000AABB", {" DB 0xAA,0xBB,0x"}, {" DB 0AAh,0BBh,0"}},
        WorkedExample{":05000000AABBC", {" DB 0xAA,0xBB,0xC"}, {" DB 0AAh,0BBh,0C"}},
        WorkedExample{":02000004", {" DB 0x"}, {" DB 0"}}, WorkedExample{":", {" DB "}, {" DB "}},
        WorkedExample{"; data follows", {}, {}}, WorkedExample{" :020000040800F2", {}, {}},
        // Beyond those: what else decides between no line and a line.
        WorkedExample{"", {}, {}}, WorkedExample{"\n:020000040800F2", {}, {}},
        WorkedExample{":00FFFFFF0102030405", {}, {}}, WorkedExample{":0", {" DB "}, {" DB "}},
        WorkedExample{":1", {" DB "}, {" DB "}}, WorkedExample{":2", {" DB "}, {" DB "}},
        WorkedExample{":3", {}, {}}, WorkedExample{": 2000000AABB", {" DB "}, {" DB "}},
        // Non-hex data characters are copied as they stand; a wrong checksum,
        // any record type and any address change nothing.
        WorkedExample{":02ZZZZ99GZ-x00", {" DB 0xGZ,0x-x"}, {" DB 0GZh,0-xh"}},
        // A NUL among the data ends them like the end of the line.
        WorkedExample{":0300000012\0"s
                      "456",
                      {" DB 0x12,0x"},
                      {" DB 012h,0"}},
        WorkedExample{":030000001234\0"s
                      "6",
                      {" DB 0x12,0x34,0x"},
                      {" DB 012h,034h,0"}}));

TEST(HexDigitValue, FollowsTheCodeTable) {
  const struct {
    int code;
    int value;
  } cases[] = {{0, -48},  {1, -47},  {32, -16}, {47, -1},  {'0', 0},  {'9', 9},  {':', 3},
               {'@', 9},  {'A', 10}, {'F', 15}, {'G', 16}, {'Z', 35}, {'`', 41}, {'a', 10},
               {'c', 12}, {'f', 15}, {'g', 48}, {127, 72}, {128, 73}, {255, 200}};
  for (const auto& c : cases) {
    EXPECT_EQ(HexDigitValue(static_cast<unsigned char>(c.code)), c.value) << "code " << c.code;
  }
}

TEST(ByteCount, DecodesPositionsOneAndTwo) {
  const struct {
    std::string line;
    int count;
  } cases[] = {{":10", 16},         {":20", 32},         {":FF", 255},      {":0a", 10},
               {": 2", -254},       {":", -816},         {":0", -48},       {"", -816},
               {":\xFF\xFF", 3400}, {":1000000099", 16}, {":\0\x31"s, -767}};
  for (const auto& c : cases)
    EXPECT_EQ(ByteCount(c.line), c.count) << c.line;
}

// A record of `bytes` data bytes 00, 01, 02 ... with FF in the checksum
// field, whatever the sum: a translation never reads the checksum.
std::string Record(int bytes) {
  std::vector<std::uint8_t> data(static_cast<std::size_t>(bytes));
  std::iota(data.begin(), data.end(), std::uint8_t{0});
  return testing::HexRecord(0, 0, data, {.checksum = 0xFF});
}

// The byte texts of Record(bytes) in `format`, then `tail`.
std::vector<std::string> RecordItems(int bytes, TDataFormat format, const std::string& tail = "") {
  static const char kHex[] = "0123456789ABCDEF";
  std::vector<std::string> items;
  for (int i = 0; i < bytes; ++i) {
    const std::string digits{kHex[(i >> 4) & 15], kHex[i & 15]};
    items.push_back(format == dfSuffixHex ? "0" + digits + "h" : "0x" + digits);
  }
  if (!tail.empty()) items.push_back(tail);
  return items;
}

// How a long record is shared out over lines: the number of byte texts on each
// line, in order. Every line opens with the prefix; together they hold every
// byte text in order.
TEST(TranslateRecordLine, ContinuesALongRecordOnFurtherLines) {
  const std::string d20(20, 'D'), d21(21, 'D'), d90(90, 'D'), d95(95, 'D'), d97(97, 'D'),
      d98(98, 'D');
  const std::vector<std::size_t> ones3{1, 1, 1};
  std::vector<std::size_t> db255{19, 19, 19};
  db255.insert(db255.end(), 11, 18);
  std::vector<std::size_t> empty255(8, 20);
  empty255.insert(empty255.end(), 5, 19);
  // 19 whole bytes and then the line ends: the "0x" of the 20th ends at 101.
  const std::string cutAt20th = Record(19).substr(0, 9 + 38);
  const std::string cutAt20thWithCount = ":14" + cutAt20th.substr(3);
  const struct {
    const char* name;
    std::string line;
    std::string directive;
    TDataFormat format;
    std::vector<std::string> items;
    std::vector<std::size_t> shares;
  } cases[] = {
      {"19 with DB fit whole", Record(19), "DB", dfPrefixHex, RecordItems(19, dfPrefixHex), {19}},
      {"20 with DB", Record(20), "DB", dfPrefixHex, RecordItems(20, dfPrefixHex), {10, 10}},
      {"20 with DB, 0FFh", Record(20), "DB", dfSuffixHex, RecordItems(20, dfSuffixHex), {10, 10}},
      {"24 with DB", Record(24), "DB", dfPrefixHex, RecordItems(24, dfPrefixHex), {12, 12}},
      {"32 with DB", Record(32), "DB", dfPrefixHex, RecordItems(32, dfPrefixHex), {16, 16}},
      {"64 with DB", Record(64), "DB", dfPrefixHex, RecordItems(64, dfPrefixHex), {16, 16, 16, 16}},
      {"255 with DB", Record(255), "DB", dfSuffixHex, RecordItems(255, dfSuffixHex), db255},
      {"20 with no directive fit whole",
       Record(20),
       "",
       dfPrefixHex,
       RecordItems(20, dfPrefixHex),
       {20}},
      {"21 with no directive", Record(21), "", dfPrefixHex, RecordItems(21, dfPrefixHex), {11, 10}},
      {"255 with no directive", Record(255), "", dfPrefixHex, RecordItems(255, dfPrefixHex),
       empty255},
      {"16 with a directive of 20 fit whole",
       Record(16),
       d20,
       dfPrefixHex,
       RecordItems(16, dfPrefixHex),
       {16}},
      {"16 with a directive of 21",
       Record(16),
       d21,
       dfPrefixHex,
       RecordItems(16, dfPrefixHex),
       {8, 8}},
      {"directive of 90: two bytes a line",
       Record(5),
       d90,
       dfPrefixHex,
       RecordItems(5, dfPrefixHex),
       {2, 2, 1}},
      {"directive of 95: one byte fills the line", Record(3), d95, dfPrefixHex,
       RecordItems(3, dfPrefixHex), ones3},
      {"directive of 97: one byte a line, past the width", Record(3), d97, dfPrefixHex,
       RecordItems(3, dfPrefixHex), ones3},
      {"directive of 98", Record(3), d98, dfSuffixHex, RecordItems(3, dfSuffixHex), ones3},
      {"partial last byte ending at 101 stays one line",
       cutAt20thWithCount,
       "DB",
       dfPrefixHex,
       RecordItems(19, dfPrefixHex, "0x"),
       {20}},
      {"partial last byte ending at 101 stays one line, 0FFh",
       cutAt20thWithCount + "A",
       "DB",
       dfSuffixHex,
       RecordItems(19, dfSuffixHex, "0A"),
       {20}},
      {"partial last byte one past 101",
       cutAt20thWithCount + "A",
       "DB",
       dfPrefixHex,
       RecordItems(19, dfPrefixHex, "0xA"),
       {10, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string prefix = DirectivePrefix(c.directive);
    const Lines lines = Translate(c.line, c.directive, c.format);
    ASSERT_EQ(lines.size(), c.shares.size());
    std::size_t next = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      ASSERT_TRUE(lines[k].starts_with(prefix)) << lines[k];
      std::string expected = prefix;
      for (std::size_t i = 0; i < c.shares[k]; ++i, ++next) {
        ASSERT_LT(next, c.items.size());
        expected += (i ? "," : "") + c.items[next];
      }
      EXPECT_EQ(lines[k], expected) << "line " << k;
      if (prefix.size() + 4 <= MaxOutputLine) {
        EXPECT_LE(lines[k].size(), MaxOutputLine);
      }
    }
    EXPECT_EQ(next, c.items.size()) << "every byte is on a line";
  }
}

TEST(TranslateRecordLine, PrefixTooLongForAByteGivesOneByteALine) {
  const std::string record = ":0300300002337A1E";
  for (std::size_t length : {99, 100, 500}) {
    const std::string prefix = DirectivePrefix(std::string(length, 'W'));
    EXPECT_EQ(Translate(record, std::string(length, 'W')),
              (Lines{prefix + "0x02", prefix + "0x33", prefix + "0x7A"}))
        << length;
    // A negative count yields the whole prefix alone; a zero count nothing.
    EXPECT_EQ(Translate(":", std::string(length, 'W')), Lines{prefix});
    EXPECT_EQ(Translate(":00000001FF", std::string(length, 'W')), Lines{});
  }
}

TEST(TranslateRecordLine, UsesTheDirectiveUnchanged) {
  EXPECT_EQ(Translate(":0300300002337A1E", ""), Lines{"  0x02,0x33,0x7A"});
  EXPECT_EQ(Translate(":0300300002337A1E", "  .byte "), Lines{"   .byte  0x02,0x33,0x7A"});
  EXPECT_EQ(Translate(":0300300002337A1E", "d\xE9"), Lines{" d\xE9 0x02,0x33,0x7A"});
}

// Records that end before their data begin: they yield the prefix and a
// lead, whatever the directive.
TEST(TranslateRecordLine, ShortRecordsWithACountYieldThePrefixAndALeadOnly) {
  const std::string d99(99, 'W');
  for (const char* line : {":4", ":10", ":1000", ":1000000", ":10000000"}) {
    EXPECT_EQ(Translate(line, "DB", dfPrefixHex), Lines{" DB 0x"}) << line;
    EXPECT_EQ(Translate(line, "DB", dfSuffixHex), Lines{" DB 0"}) << line;
    EXPECT_EQ(Translate(line, d99, dfPrefixHex), Lines{" " + d99 + " 0x"}) << line;
  }
}

TEST(TranslateRecordLine, ReadsTheFirstMaxInputLineCharactersOnly) {
  // A full record of 255 bytes is exactly MaxInputLine characters long.
  const std::string full = Record(255);
  ASSERT_EQ(full.size(), MaxInputLine);
  const Lines lines = Translate(full, "");
  EXPECT_EQ(Translate(full + "0102030405", ""), lines);
  // A count of 3400 takes data up to the end of the read characters: 256
  // whole bytes, then the lead of the next, wherever the line goes on.
  const std::string huge = ":\xFF\xFF" + std::string(600, '7');
  const Lines cut = Translate(huge, "");
  ASSERT_FALSE(cut.empty());
  std::string joined;
  for (const std::string& line : cut)
    joined += line.substr(2) + ",";
  const std::size_t bytes = static_cast<std::size_t>(std::count(joined.begin(), joined.end(), ','));
  EXPECT_EQ(bytes, TStatementLines::kMaxItems);
  EXPECT_TRUE(cut.back().ends_with(",0x")) << cut.back();
  EXPECT_EQ(Translate(huge.substr(0, MaxInputLine), ""), cut);
}

// Adds the record of `bytes` bytes, the same cut short in three places, and
// in small letters.
void AddRecordVariants(std::vector<std::string>& lines, int bytes) {
  const std::string record = Record(bytes);
  for (const std::size_t cut :
       {record.size(), record.size() - 3, record.size() - 12, record.size() / 2})
    lines.push_back(record.substr(0, cut));
  std::string small = record;
  std::transform(small.begin(), small.end(), small.begin(),
                 [](char c) { return static_cast<char>(std::tolower(c)); });
  lines.push_back(small);
}

// Wherever TranslateRecordLineInPlace takes a line, it writes the one line
// that TranslateRecordLine yields (or none), and nothing past its room; and it
// takes every record whose count gives one line of whole byte texts.
// TranslateValidRecordLineInPlace does the same exactly where the line's
// statements are valid. The lines: records of 0 to 25 bytes, the same cut
// short, and lines of random characters from a fixed seed (digits, letters,
// NULs and other codes).
TEST(TranslateRecordLineInPlace, WritesWhatTranslateRecordLineYields) {
  std::vector<std::string> lines = {"", ":", ":0", ":00000001FF", "; data follows", ":\xFF\xFF"};
  for (int bytes = 0; bytes <= 25; ++bytes)
    AddRecordVariants(lines, bytes);
  std::mt19937 random(20260101);
  const std::string alphabet = "0123456789ABCDEFabcdefGz :\xE9\x1A"s + '\0';
  for (int i = 0; i < 2000; ++i) {
    std::string line = ":";
    line += "01"[random() % 2];  // counts up to 31: most of them fit one line
    line += "0123456789ABCDEF"[random() % 16];
    for (std::size_t n = random() % 60; n > 0; --n)
      line += alphabet[random() % alphabet.size()];
    lines.push_back(line);
  }

  constexpr char kUntouched = '\x5A';
  std::size_t taken = 0;
  for (const std::string directive : {"", "DB", "DEFB", "01234567890123456789"}) {
    const std::string prefix = DirectivePrefix(directive);
    for (const TDataFormat format : {dfPrefixHex, dfSuffixHex}) {
      const std::size_t stride = ByteFormat(format).TextWidth() + 1;
      for (const std::string& line : lines) {
        std::vector<char> room(kInPlaceRoom + 16, kUntouched);
        const std::size_t size = TranslateRecordLineInPlace(line, prefix, format, room.data());
        const Lines expected = Translate(line, directive, format);
        // The same line where its statements are valid, and only there.
        std::vector<char> tested(kInPlaceRoom + 16, kUntouched);
        const std::size_t testedSize =
            TranslateValidRecordLineInPlace(line, prefix, format, tested.data());
        EXPECT_EQ(testedSize == kInvalidStatements, !StatementsAreValid(line))
            << directive << ": " << line;
        if (testedSize != kInvalidStatements) {
          EXPECT_EQ(testedSize, size) << directive << ": " << line;
          if (size != kNotInPlace) {
            EXPECT_EQ(std::string(tested.data(), size), std::string(room.data(), size))
                << directive << ": " << line;
          }
        }
        const int count = ByteCount(line);
        const bool wholeTextsFit = line.starts_with(':') && count > 0 &&
                                   prefix.size() + count * stride - 1 <= MaxOutputLine;
        if (size == kNotInPlace) {
          EXPECT_FALSE(wholeTextsFit) << directive << ": " << line;
          continue;
        }
        ++taken;
        const Lines written = size == 0 ? Lines{} : Lines{std::string(room.data(), size)};
        EXPECT_EQ(written, expected) << directive << ": " << line;
        EXPECT_TRUE(std::all_of(room.begin() + kInPlaceRoom, room.end(),
                                [](char c) { return c == kUntouched; }))
            << directive << ": " << line;
      }
    }
  }
  EXPECT_GT(taken, lines.size());  // so the comparison above is no empty one
}

// Wherever TRecordLinesInPlace takes a line, its lines are those that
// TranslateRecordLine yields, each within its room; and it takes every record
// of whole byte texts that needs more than one line, where the prefix leaves
// room for a text. The lines: records of every count, cut short, in small
// letters, and lines of random characters (a fixed seed) with counts of
// several lines.
TEST(TRecordLinesInPlace, WritesWhatTranslateRecordLineYields) {
  // Counts of characters that the window's rule reads as digits past F.
  std::vector<std::string> lines = {
      "", ":", ":FF", ":00000001FF", ":pp" + std::string(600, 'A'), ":Zz" + std::string(600, '0')};
  for (int bytes = 0; bytes <= 255; bytes += bytes < 40 ? 1 : 17)
    AddRecordVariants(lines, bytes);
  std::mt19937 random(20261226);
  const std::string alphabet = "0123456789ABCDEFabcdefGz :\xE9\x1A"s + '\0';
  for (int i = 0; i < 2000; ++i) {
    std::string line = ":";
    line += "0123456789ABCDEF"[random() % 16];
    line += "0123456789ABCDEF"[random() % 16];
    for (std::size_t n = random() % 600; n > 0; --n)
      line += random() % 8 == 0 ? alphabet[random() % alphabet.size()]
                                : "0123456789ABCDEF"[random() % 16];
    lines.push_back(line);
  }

  constexpr char kUntouched = '\x5A';
  std::size_t taken = 0;
  // The last two leave room for a few texts a line, and for none.
  for (const std::string& directive :
       std::vector<std::string>{"", "DB", ".byte", std::string(80, 'D'), std::string(97, 'D')}) {
    const std::string prefix = DirectivePrefix(directive);
    for (const TDataFormat format : {dfPrefixHex, dfSuffixHex}) {
      const std::size_t stride = ByteFormat(format).TextWidth() + 1;
      TRecordLinesInPlace inPlace(prefix, format);
      for (const std::string& line : lines) {
        const std::size_t count = inPlace.Take(line);
        const int bytes = ByteCount(line);
        const std::string_view data =
            std::string_view(line).substr(std::min<std::size_t>(9, line.size()));
        const bool wholeTexts = line.starts_with(':') && bytes > 0 &&
                                data.size() >= 2 * std::size_t(bytes) &&
                                data.substr(0, 2 * bytes).find('\0') == std::string_view::npos;
        const bool severalLines = prefix.size() + bytes * stride - 1 > MaxOutputLine &&
                                  prefix.size() + stride - 1 <= MaxOutputLine;
        if (count == 0) {
          EXPECT_FALSE(wholeTexts && severalLines) << directive << ": " << line;
          continue;
        }
        ++taken;
        Lines written;
        for (std::size_t k = 0; k < count; ++k) {
          std::vector<char> room(kInPlaceRoom + 16, kUntouched);
          const std::size_t size = inPlace.Write(k, room.data());
          written.emplace_back(room.data(), size);
          EXPECT_TRUE(std::all_of(room.begin() + kInPlaceRoom, room.end(),
                                  [](char c) { return c == kUntouched; }))
              << directive << ": " << line;
        }
        EXPECT_EQ(written, Translate(line, directive, format)) << directive << ": " << line;
      }
    }
  }
  EXPECT_GT(taken, lines.size());  // so the comparison above is no empty one
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// Whether the statements a line gives would assemble: every byte text whole
// and of hex digits, or no statement at all.
TEST(StatementsAreValid, ExactlyWhereEveryByteWrittenHasTwoHexDigits) {
  const struct {
    const char* line;
    bool valid;
  } cases[] = {
      {":0300300002337A1E", true},
      {":0300300002337a1e", true},                  // small letters
      {":0a000000000102030405060708090AE2", true},  // small count letter, line longer
      {":00000001FF", true},                        // count 0: nothing written
      {"; a comment", true},                        // no record: nothing written
      {"", true},
      {":0200000012340Z", true},   // the checksum is not written
      {":05000000AABBCC", false},  // shorter than its count
      {":05000000AABBC", false},   // half a byte at the end
      {":02000004", false},        // no data at all
      {":", false},                // a negative count: the prefix alone
      {": 2000000AABB", false},    // a space in the count
      {":020000001G22", false},    // a non-digit among the bytes
  };
  for (const auto& c : cases)
    EXPECT_EQ(StatementsAreValid(c.line), c.valid) << c.line;
}

}  // namespace
}  // namespace vantrel
