#include "convert/record_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "tests/support/temp_dir.h"
#include "tests/support/hex_records.h"

namespace vantrel {

// Found by argument-dependent lookup, so it lives in the diagnostic's namespace.
void PrintTo(const TDiagnostic& d, std::ostream* os) {
  *os << d.line << ':' << d.column << ": " << d.message;
}

namespace {

using namespace std::string_literals;
using testing::HexRecord;
using testing::UpperAddress;

struct TCheckResult {
  std::vector<TDiagnostic> diagnostics;
  std::size_t errorCount = 0;
  std::size_t recordCount = 0;
};

// Checks `text` as the command line does: written to a file and read by
// CheckHexFile, with the line reading of every run.
TCheckResult CheckText(std::string_view text) {
  testing::TempDir dir;
  const std::string path = dir / "input.hex";
  testing::WriteFile(path, text);
  TCheckResult result;
  const TCheckTotals totals = CheckHexFile(
      TRunFile::Named(path), [&](const TDiagnostic& d) { result.diagnostics.push_back(d); });
  result.errorCount = totals.errors;
  result.recordCount = totals.records;
  return result;
}

struct CheckCase {
  const char* name;
  std::string text;
  std::vector<TDiagnostic> diagnostics;
  std::size_t records;  // lines that start with ':'
};

void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.name;
}

class Fixtures : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Fixtures, GiveExactlyTheExpectedDiagnostics) {
  const CheckCase& c = GetParam();
  const TCheckResult result = CheckText(c.text);
  EXPECT_EQ(result.diagnostics, c.diagnostics);
  EXPECT_EQ(result.errorCount, c.diagnostics.size());
  EXPECT_EQ(result.recordCount, c.records);
}

std::string CaseName(const ::testing::TestParamInfo<CheckCase>& info) {
  return info.param.name;
}

// A record of 255 zero bytes: the longest well-formed line.
const std::string kLongest = ":FF000000" + std::string(510, '0') + "01";

INSTANTIATE_TEST_SUITE_P(
    RecordCheck, Fixtures,
    ::testing::Values(
        // Well-formed files.
        CheckCase{"LfLineEnds", ":03000000010203F7\n:00000001FF\n", {}, 2},
        CheckCase{"CrLfLineEnds", ":03000000010203F7\r\n:00000001FF\r\n", {}, 2},
        CheckCase{"CrLineEnds", ":03000000010203F7\r:00000001FF\r", {}, 2},
        CheckCase{"MixedLineEndsEmptyLinesNoFinalLineEnd",
                  "\n:03000000010203F7\r\n\r\n\r:00000001FF",
                  {},
                  2},
        CheckCase{"SmallLetters", ":04001000aabbccddde\n:00000001ff\n", {}, 2},
        CheckCase{"LongestRecord", kLongest + "\n:00000001FF\n", {}, 2},
        CheckCase{"AdjacentDataOnBothSides",
                  ":0400040005060708DE\n:0400000001020304F2\n:0400080005060708DA\n:00000001FF\n",
                  {},
                  4},
        CheckCase{"ExtendedSegmentAddressMovesData",
                  ":03000000010203F7\n:020000021000EC\n:03000000010203F7\n:00000001FF\n",
                  {},
                  4},
        CheckCase{"ExtendedLinearAddressMovesData",
                  ":03000000010203F7\n:020000040001F9\n:03000000010203F7\n:00000001FF\n",
                  {},
                  4},
        CheckCase{"LinearDataRunsOnAcross64KiB",
                  ":20FFF000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F01\n"
                  ":010000007788\n:00000001FF\n",
                  {},
                  3},
        CheckCase{"StartAddressRecords",
                  ":0400000300001234B3\n:0400000500010000F6\n:00000001FF\n",
                  {},
                  3},

        // Faults that end the check of their line.
        CheckCase{"NoStartCharacter",
                  "03000000010203F7\n:00000001FF\n",
                  {{1, 1, "record does not start with ':'"}},
                  1},
        CheckCase{"SpaceBeforeStartCharacter",
                  " :00000001FF\n",
                  {{1, 1, "record does not start with ':'"}, {2, 1, "missing end-of-file record"}},
                  0},
        CheckCase{"FirstNonHexCharacterOnly",
                  ":0300000001G20ZF7\n:00000001FF\n",
                  {{1, 12, "character 'G' is not a hex digit"}},
                  2},
        CheckCase{
            "TrailingSpace",
            ":00000001FF \n",
            {{1, 12, "character 0x20 is not a hex digit"}, {2, 1, "missing end-of-file record"}},
            1},
        CheckCase{"Tab",
                  ":03000000\t010203F7\n:00000001FF\n",
                  {{1, 10, "character 0x09 is not a hex digit"}},
                  2},
        CheckCase{"EightBitCharacter",
                  ":0300000001\xE9"
                  "0203F7\n:00000001FF\n",
                  {{1, 12, "character 0xE9 is not a hex digit"}},
                  2},
        CheckCase{"StartCharacterAlone",
                  ":\n:00000001FF\n",
                  {{1, 2, "record is too short: 1 character, the shortest has 11"}},
                  2},
        CheckCase{"TooShort",
                  ":0000001\n:00000001FF\n",
                  {{1, 9, "record is too short: 8 characters, the shortest has 11"}},
                  2},
        CheckCase{"OddNumberOfDigits",
                  ":03000000010203F\n:00000001FF\n",
                  {{1, 16, "odd number of hex digits (15)"}},
                  2},
        CheckCase{"CountTooLarge",
                  ":04000000010203F6\n:00000001FF\n",
                  {{1, 2, "count says 4 data bytes, the line holds 3"}},
                  2},
        CheckCase{"CountTooSmall",
                  ":01000000010203F7\n:00000001FF\n",
                  {{1, 2, "count says 1 data byte, the line holds 3"}},
                  2},
        CheckCase{"LineLongerThanRetained",
                  ":FF000000" + std::string(600, '0') + "00\n:00000001FF\n",
                  {{1, 2, "count says 255 data bytes, the line holds 300"}},
                  2},

        // Faults of the fields, each reported.
        CheckCase{"WrongChecksum",
                  ":03000000010203F8\n:00000001FF\n",
                  {{1, 16, "checksum is 0xF8, expected 0xF7"}},
                  2},
        CheckCase{"WrongChecksumSmallLetters",
                  ":04001000aabbccdddf\n:00000001ff\n",
                  {{1, 18, "checksum is 0xDF, expected 0xDE"}},
                  2},
        CheckCase{"WrongChecksumOfEndOfFile",
                  ":00000001FE\n",
                  {{1, 10, "checksum is 0xFE, expected 0xFF"}},
                  1},
        CheckCase{
            "UnknownType", ":00000006FA\n:00000001FF\n", {{1, 8, "unknown record type 0x06"}}, 2},
        CheckCase{"UnknownTypeAndWrongChecksum",
                  ":00000006FB\n:00000001FF\n",
                  {{1, 8, "unknown record type 0x06"}, {1, 10, "checksum is 0xFB, expected 0xFA"}},
                  2},
        CheckCase{"AddressRecordsOfWrongLength",
                  ":0400000210000000EA\n:020000031234B5\n:0400000400010000F7\n:020000051234B3\n"
                  ":01000001AB53\n",
                  {{1, 2, "extended segment address record has 4 data bytes, expected 2"},
                   {2, 2, "start segment address record has 2 data bytes, expected 4"},
                   {3, 2, "extended linear address record has 4 data bytes, expected 2"},
                   {4, 2, "start linear address record has 2 data bytes, expected 4"},
                   {5, 2, "end-of-file record has 1 data byte, expected 0"}},
                  5},
        CheckCase{"AddressRecordOfWrongLengthChangesNoBase",
                  ":03000000010203F7\n:0400000400010000F7\n:03000000010203F7\n:00000001FF\n",
                  {{2, 2, "extended linear address record has 4 data bytes, expected 2"},
                   {3, 10, "data at 0x0000 overlaps line 1"}},
                  4},
        CheckCase{"RecordsAfterEndOfFileAreNotPlaced",
                  ":00000001FF\n:03000000010203F7\n:03000000010203F8\n\n:00000001FF\n",
                  {{2, 1, "record after the end-of-file record on line 1"},
                   {3, 1, "record after the end-of-file record on line 1"},
                   {3, 16, "checksum is 0xF8, expected 0xF7"},
                   {5, 1, "record after the end-of-file record on line 1"}},
                  4},
        CheckCase{"TextAfterEndOfFile",
                  ":00000001FF\nend\n",
                  {{2, 1, "record does not start with ':'"}},
                  1},
        CheckCase{
            "MissingEndOfFile", ":03000000010203F7\n", {{2, 1, "missing end-of-file record"}}, 1},
        CheckCase{"MissingEndOfFileNoFinalLineEnd",
                  ":03000000010203F7",
                  {{2, 1, "missing end-of-file record"}},
                  1},
        CheckCase{"EmptyFile", "", {{1, 1, "missing end-of-file record"}}, 0},
        CheckCase{"OnlyEmptyLines", "\r\n\r\n", {{3, 1, "missing end-of-file record"}}, 0},

        // Overlapping data.
        CheckCase{"Overlap",
                  ":0400000001020304F2\n:02000200AABB97\n:00000001FF\n",
                  {{2, 10, "data at 0x0002 overlaps line 1"}},
                  3},
        CheckCase{"OverlapInsideTheRecord",
                  ":0400080005060708DA\n:080002000102030405060708D2\n:00000001FF\n",
                  {{2, 22, "data at 0x0008 overlaps line 1"}},
                  3},
        // Line 3 fills the gap between lines 1 and 2, so it holds 0x0005.
        CheckCase{"OverlapNamesTheLineThatHoldsTheByte",
                  ":0400000001020304F2\n:0400080005060708DA\n:080002000102030405060708D2\n"
                  ":0100050055A5\n:01000A0001F4\n:00000001FF\n",
                  {{3, 10, "data at 0x0002 overlaps line 1"},
                   {4, 10, "data at 0x0005 overlaps line 3"},
                   {5, 10, "data at 0x000A overlaps line 2"}},
                  6},
        CheckCase{"SegmentAndLinearBaseMeetAt64KiB",
                  ":020000021000EC\n:03000000010203F7\n:020000040001F9\n:03000000010203F7\n"
                  ":00000001FF\n",
                  {{4, 10, "data at 0x10000 overlaps line 2"}},
                  5},
        CheckCase{"SegmentOffsetWraps",
                  ":02000002F0000C\n:010000007788\n"
                  ":20FFF000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F01\n"
                  ":00000001FF\n",
                  {{3, 42, "data at 0xF0000 overlaps line 2"}},
                  4},
        CheckCase{"WrappedRecordOverlappingTwiceIsReportedOnce",
                  ":02000002F0000C\n:010000007788\n:01FFFF00669B\n"
                  ":20FFF000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F01\n"
                  ":00000001FF\n",
                  {{4, 40, "data at 0xFFFFF overlaps line 3"}},
                  5},
        CheckCase{"LinearAddressWrapsAt4GiB",
                  ":02000004FFFFFC\n"
                  ":20FFF000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F01\n"
                  ":020000040000FA\n:010000007788\n:00000001FF\n",
                  {{4, 10, "data at 0x0000 overlaps line 2"}},
                  5},
        CheckCase{
            "DataWithWrongChecksumIsStillPlaced",
            ":03000000010203F8\n:03000000010203F7\n:00000001FF\n",
            {{1, 16, "checksum is 0xF8, expected 0xF7"}, {2, 10, "data at 0x0000 overlaps line 1"}},
            3}),
    CaseName);

// A line cut shorter than any record can be, against the rule for callers:
// its count cannot be checked against text that is not there.
TEST(RecordCheck, LineCutBelowItsCountIsNotChecked) {
  std::vector<TDiagnostic> seen;
  TRecordChecker checker([&](const TDiagnostic& d) { seen.push_back(d); });
  checker.CheckLine(std::string_view(":03000000010203F7").substr(0, 12), 1, 17);
  EXPECT_EQ(
      seen,
      (std::vector<TDiagnostic>{{1, 13, "line is too long to check: 17 characters, 12 retained"}}));
}

TEST(RecordCheck, WithoutASinkStillCounts) {
  TRecordChecker checker{TDiagnosticSink()};
  checker.CheckLine(":03000000010203F8", 1);
  checker.CheckLine(":00000001FF", 2);
  checker.Finish(2);
  EXPECT_EQ(checker.ErrorCount(), 1u);
  EXPECT_EQ(checker.RecordCount(), 2u);
}

// Many records in three orders, so that new data lands after, before and
// between the data already placed.
enum class TOrder { Ascending, Descending, Interleaved };

constexpr std::size_t kRecords = 100'000;
constexpr std::size_t kRecordBytes = 16;

struct TGenerated {
  std::vector<std::string> lines;
  std::vector<std::size_t> lineOf;  // line number of each data record, by index
};

// Data records 0 to kRecords - 1, record i at address 16 * i, each preceded by
// an extended linear address record where the upper 16 bits change.
TGenerated Generate(TOrder order) {
  std::vector<std::size_t> indexes;
  indexes.reserve(kRecords);
  switch (order) {
    case TOrder::Ascending:
      for (std::size_t i = 0; i < kRecords; ++i)
        indexes.push_back(i);
      break;
    case TOrder::Descending:
      for (std::size_t i = kRecords; i-- > 0;)
        indexes.push_back(i);
      break;
    case TOrder::Interleaved:
      for (std::size_t i = 0; i < kRecords; i += 2)
        indexes.push_back(i);
      for (std::size_t i = 1; i < kRecords; i += 2)
        indexes.push_back(i);
      break;
  }
  TGenerated file;
  file.lineOf.resize(kRecords);
  std::uint32_t upper = 0;
  std::vector<std::uint8_t> data(kRecordBytes);
  for (std::size_t i : indexes) {
    const auto address = static_cast<std::uint32_t>(i * kRecordBytes);
    if (address >> 16 != upper) {
      upper = address >> 16;
      file.lines.push_back(HexRecord(4, 0, UpperAddress(static_cast<std::uint16_t>(upper))));
    }
    for (std::size_t k = 0; k < kRecordBytes; ++k)
      data[k] = static_cast<std::uint8_t>(i + k);
    file.lines.push_back(HexRecord(0, address & 0xFFFF, data));
    file.lineOf[i] = file.lines.size();
  }
  return file;
}

TCheckResult CheckLines(const std::vector<std::string>& lines) {
  TCheckResult result;
  TRecordChecker checker([&](const TDiagnostic& d) { result.diagnostics.push_back(d); });
  for (std::size_t i = 0; i < lines.size(); ++i)
    checker.CheckLine(lines[i], i + 1);
  checker.Finish(lines.size());
  result.errorCount = checker.ErrorCount();
  result.recordCount = checker.RecordCount();
  return result;
}

class ManyRecords : public ::testing::TestWithParam<TOrder> {};

TEST_P(ManyRecords, WithoutOverlapAreClean) {
  TGenerated file = Generate(GetParam());
  file.lines.push_back(":00000001FF");
  const TCheckResult result = CheckLines(file.lines);
  EXPECT_EQ(result.diagnostics, std::vector<TDiagnostic>{});
  EXPECT_EQ(result.recordCount, file.lines.size());
}

TEST_P(ManyRecords, OneOverlapLateInTheFileIsFound) {
  TGenerated file = Generate(GetParam());
  // Straddles record 12345 and the one after it; the first byte it shares is
  // the ninth of record 12345.
  constexpr std::size_t kVictim = 12345;
  const auto address = static_cast<std::uint32_t>(kVictim * kRecordBytes + 8);
  file.lines.push_back(HexRecord(4, 0, UpperAddress(static_cast<std::uint16_t>(address >> 16))));
  file.lines.push_back(
      HexRecord(0, address & 0xFFFF, std::vector<std::uint8_t>(kRecordBytes, 0xEE)));
  file.lines.push_back(":00000001FF");
  const TCheckResult result = CheckLines(file.lines);
  char where[16];
  std::snprintf(where, sizeof where, "0x%04X", address);
  EXPECT_EQ(result.diagnostics,
            (std::vector<TDiagnostic>{
                {file.lines.size() - 1, 10,
                 "data at "s + where + " overlaps line " + std::to_string(file.lineOf[kVictim])}}));
}

INSTANTIATE_TEST_SUITE_P(RecordCheck, ManyRecords,
                         ::testing::Values(TOrder::Ascending, TOrder::Descending,
                                           TOrder::Interleaved),
                         [](const ::testing::TestParamInfo<TOrder>& test) {
                           switch (test.param) {
                             case TOrder::Ascending: return "Ascending";
                             case TOrder::Descending: return "Descending";
                             case TOrder::Interleaved: return "Interleaved";
                           }
                           return "Unknown";
                         });

TEST(RecordCheck, FormatsDiagnosticsLikeACompiler) {
  EXPECT_EQ(FormatDiagnostic("prog.hex", {3, 16, "checksum is 0xF8, expected 0xF7"}),
            "prog.hex:3:16: error: checksum is 0xF8, expected 0xF7");
}

TEST(RecordCheck, SummarySaysWellFormedOrCountsErrors) {
  EXPECT_EQ(CheckSummary("prog.hex", 0, 12), "prog.hex: well-formed, 12 records");
  EXPECT_EQ(CheckSummary("prog.hex", 0, 1), "prog.hex: well-formed, 1 record");
  EXPECT_EQ(CheckSummary("prog.hex", 1, 12), "prog.hex: 1 error");
  EXPECT_EQ(CheckSummary("standard input", 3, 12), "standard input: 3 errors");
}

}  // namespace
}  // namespace vantrel
