// SPDX-License-Identifier: MIT
#include "convert/hex/record_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "convert/conversion.h"
#include "convert/errors.h"
#include "convert/hex/hex_record.h"
#ifndef _WIN32
#include "tests/support/child_process.h"
#endif
#include "tests/support/hex_records.h"
#include "tests/support/temp_dir.h"

namespace vantrel {

// Found by argument-dependent lookup, so it lives in the diagnostic's namespace.
void PrintTo(const TDiagnostic& d, std::ostream* os) {
  *os << d.line << ':' << d.column << (d.severity == TSeverity::Error ? ": error: " : ": warning: ")
      << d.message;
}

namespace {

using namespace std::string_literals;
using testing::HexRecord;
using testing::UpperAddress;

// Checks one line as a run does: read into a record, then checked. A
// `length` above the text's size is the line's length before it was cut.
void CheckLine(TRecordChecker& checker, const TInputLine& line, std::size_t lineNumber) {
  TRecordReader reader;
  checker.CheckRecord(reader.Read(line, lineNumber));
}
void CheckLine(TRecordChecker& checker, std::string_view text, std::size_t lineNumber,
               std::size_t length = 0) {
  CheckLine(checker, TInputLine{text, length}, lineNumber);
}

TDiagnostic E(std::size_t line, std::size_t column, std::string message) {
  return {line, column, std::move(message), TSeverity::Error};
}

TDiagnostic W(std::size_t line, std::size_t column, std::string message) {
  return {line, column, std::move(message), TSeverity::Warning};
}

struct TCheckResult {
  std::vector<TDiagnostic> diagnostics;
  TCheckTotals totals;
};

std::size_t CountOf(const std::vector<TDiagnostic>& diagnostics, TSeverity severity) {
  std::size_t n = 0;
  for (const TDiagnostic& d : diagnostics)
    n += d.severity == severity;
  return n;
}

// Checks `text` as the command line does: written to a file and read by
// CheckHexFile, with the line reading of every run.
TCheckResult CheckText(std::string_view text) {
  testing::TempDir dir;
  const std::string path = dir / "input.hex";
  testing::WriteFile(path, text);
  TCheckResult result;
  result.totals = CheckHexFile(TRunFile::Named(path),
                               [&](const TDiagnostic& d) { result.diagnostics.push_back(d); });
  return result;
}

// A record built by the shared helper, from data given as small numbers.
std::string Record(unsigned type, std::uint32_t offset, const std::vector<unsigned>& data) {
  return HexRecord(static_cast<std::uint8_t>(type), static_cast<std::uint16_t>(offset),
                   std::vector<std::uint8_t>(data.begin(), data.end()));
}

// The record `line` with a wrong checksum: its last digit changed.
std::string WithWrongChecksum(std::string line) {
  line.back() = line.back() == '0' ? '1' : '0';
  return line;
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
  EXPECT_EQ(result.totals, (TCheckTotals{CountOf(c.diagnostics, TSeverity::Error),
                                         CountOf(c.diagnostics, TSeverity::Warning), c.records}));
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
        CheckCase{"StartSegmentAddressRecord", ":0400000300001234B3\n:00000001FF\n", {}, 2},
        CheckCase{"StartLinearAddressRecord", ":0400000500010000F6\n:00000001FF\n", {}, 2},
        // Only address and start records need a load offset of 0000.
        CheckCase{"EndOfFileWithALoadOffset", ":00123401B9\n", {}, 1},

        // Faults that end the check of their line.
        CheckCase{"NoStartCharacter",
                  "03000000010203F7\n:00000001FF\n",
                  {E(1, 1, "record does not start with ':'")},
                  1},
        CheckCase{"SpaceBeforeStartCharacter",
                  " :00000001FF\n",
                  {E(1, 1, "record does not start with ':'"), E(2, 1, "input holds no record")},
                  0},
        CheckCase{"FirstNonHexCharacterOnly",
                  ":0300000001G20ZF7\n:00000001FF\n",
                  {E(1, 12, "character 'G' is not a hex digit")},
                  2},
        CheckCase{
            "TrailingSpace",
            ":00000001FF \n",
            {E(1, 12, "character 0x20 is not a hex digit"), W(2, 1, "missing end-of-file record")},
            1},
        CheckCase{"Tab",
                  ":03000000\t010203F7\n:00000001FF\n",
                  {E(1, 10, "character 0x09 is not a hex digit")},
                  2},
        CheckCase{"EightBitCharacter",
                  ":0300000001\xE9"
                  "0203F7\n:00000001FF\n",
                  {E(1, 12, "character 0xE9 is not a hex digit")},
                  2},
        CheckCase{"StartCharacterAlone",
                  ":\n:00000001FF\n",
                  {E(1, 2, "record is too short: 1 character, the shortest has 11")},
                  2},
        CheckCase{"TooShort",
                  ":0000001\n:00000001FF\n",
                  {E(1, 9, "record is too short: 8 characters, the shortest has 11")},
                  2},
        CheckCase{"OddNumberOfDigits",
                  ":03000000010203F\n:00000001FF\n",
                  {E(1, 16, "odd number of hex digits (15)")},
                  2},
        CheckCase{"CountTooLarge",
                  ":04000000010203F6\n:00000001FF\n",
                  {E(1, 2, "count says 4 data bytes, the line holds 3")},
                  2},
        CheckCase{"CountTooSmall",
                  ":01000000010203F7\n:00000001FF\n",
                  {E(1, 2, "count says 1 data byte, the line holds 3")},
                  2},
        CheckCase{"LineLongerThanRetained",
                  ":FF000000" + std::string(600, '0') + "00\n:00000001FF\n",
                  {E(1, 2, "count says 255 data bytes, the line holds 300")},
                  2},
        // Past the longest record the reader keeps no characters, yet the first
        // one that is not a hex digit is still named where it stands.
        CheckCase{"CommentAfterTheLongestRecord",
                  kLongest + " ; sector 0\n:00000001FF\n",
                  {E(1, 522, "character 0x20 is not a hex digit")},
                  2},
        CheckCase{"NonDigitFarPastTheLongestRecord",
                  ":FF000000" + std::string(700, '0') + "G00\n:00000001FF\n",
                  {E(1, 710, "character 'G' is not a hex digit")},
                  2},
        CheckCase{"NonDigitOnALineOfSeveralBlocks",
                  ":FF000000" + std::string(3000, '0') + "\xE9" + std::string(99, '0') +
                      "\n:00000001FF\n",
                  {E(1, 3010, "character 0xE9 is not a hex digit")},
                  2},
        CheckCase{
            "FirstNonDigitInTheKeptPartWins",
            ":FF000000" + std::string(91, '0') + "X" + std::string(600, '0') + "Y\n:00000001FF\n",
            {E(1, 101, "character 'X' is not a hex digit")},
            2},
        // The second long line is all digits: the first line's non-digit is
        // not carried over to it.
        CheckCase{"NonDigitOfALongLineStaysOnIt",
                  ":FF000000" + std::string(600, '0') + "Z\n:FF000000" + std::string(600, '0') +
                      "00\n:00000001FF\n",
                  {E(1, 610, "character 'Z' is not a hex digit"),
                   E(2, 2, "count says 255 data bytes, the line holds 300")},
                  3},
        // A byte 26 ends the input: what stands after it is not looked at.
        CheckCase{
            "NonDigitAfterAByte26OnALongLine",
            ":FF000000" + std::string(600, '0') + "\x1AG\n:00000001FF\n",
            {E(1, 2, "count says 255 data bytes, the line holds 299"),
             W(2, 1, "input ends at a byte 26 before the end-of-file record, 2 lines unread")},
            1},

        // Start addresses: a second one, of either kind, compared with the first.
        CheckCase{
            "SecondStartAddressTheSame",
            Record(5, 0, {0, 1, 0, 0}) + "\n" + Record(5, 0, {0, 1, 0, 0}) + "\n:00000001FF\n",
            {W(2, 10, "start address repeats line 1")},
            3},
        CheckCase{
            "SecondStartAddressAnother",
            Record(5, 0, {0, 1, 0, 0}) + "\n" + Record(5, 0, {0, 2, 0x80, 0}) + "\n:00000001FF\n",
            {E(2, 10, "start address differs from line 1 (0x00028000 here, 0x00010000 there)")},
            3},
        CheckCase{
            "SecondStartSegmentAddressAnother",
            Record(3, 0, {0, 0, 0x12, 0x34}) + "\n" + Record(3, 0, {0xF0, 0, 0x12, 0x34}) +
                "\n:00000001FF\n",
            {E(2, 10,
               "start address differs from line 1 (0xF000:0x1234 here, 0x0000:0x1234 there)")},
            3},
        // The same four bytes mean another address in the other kind of record.
        CheckCase{
            "StartSegmentThenStartLinearAddress",
            Record(3, 0, {0, 0, 0x12, 0x34}) + "\n" + Record(5, 0, {0, 0, 0x12, 0x34}) +
                "\n:00000001FF\n",
            {E(2, 10, "start address differs from line 1 (0x00001234 here, 0x0000:0x1234 there)")},
            3},
        // Each later one is compared with the first, and reported with its checksum.
        CheckCase{
            "ThirdStartAddressWithAWrongChecksum",
            Record(5, 0, {0, 1, 0, 0}) + "\n" + Record(5, 0, {0, 2, 0, 0}) + "\n" +
                ":0400000500010000F7\n:00000001FF\n",
            {E(2, 10, "start address differs from line 1 (0x00020000 here, 0x00010000 there)"),
             W(3, 10, "start address repeats line 1"), E(3, 18, "checksum is 0xF7, expected 0xF6")},
            4},
        // One of the wrong length gives no start address; one with a load
        // offset other than 0000 is still read as written.
        CheckCase{
            "OnlyStartRecordsOfTheRightLengthCount",
            ":020000051234B3\n" + Record(5, 0, {0, 1, 0, 0}) + "\n" + Record(5, 1, {0, 2, 0, 0}) +
                "\n:00000001FF\n",
            {E(1, 2, "start linear address record has 2 data bytes, expected 4"),
             E(3, 4, "start linear address record has load offset 0x0001, expected 0x0000"),
             E(3, 10, "start address differs from line 2 (0x00020000 here, 0x00010000 there)")},
            4},
        CheckCase{
            "StartAddressAfterTheEndOfFileIsNotTaken",
            Record(5, 0, {0, 1, 0, 0}) + "\n:00000001FF\n" + Record(5, 0, {0, 2, 0, 0}) + "\n",
            {W(3, 1, "record after the end-of-file record on line 2")},
            3},

        // Faults of the fields, each reported.
        CheckCase{"WrongChecksum",
                  ":03000000010203F8\n:00000001FF\n",
                  {E(1, 16, "checksum is 0xF8, expected 0xF7")},
                  2},
        CheckCase{"WrongChecksumSmallLetters",
                  ":04001000aabbccdddf\n:00000001ff\n",
                  {E(1, 18, "checksum is 0xDF, expected 0xDE")},
                  2},
        CheckCase{"WrongChecksumOfEndOfFile",
                  ":00000001FE\n",
                  {E(1, 10, "checksum is 0xFE, expected 0xFF")},
                  1},
        CheckCase{
            "UnknownType", ":00000006FA\n:00000001FF\n", {E(1, 8, "unknown record type 0x06")}, 2},
        CheckCase{
            "UnknownTypeAndWrongChecksum",
            ":00000006FB\n:00000001FF\n",
            {E(1, 8, "unknown record type 0x06"), E(1, 10, "checksum is 0xFB, expected 0xFA")},
            2},
        CheckCase{"AddressRecordsOfWrongLength",
                  ":0400000210000000EA\n:020000031234B5\n:0400000400010000F7\n:020000051234B3\n"
                  ":01000001AB53\n",
                  {E(1, 2, "extended segment address record has 4 data bytes, expected 2"),
                   E(2, 2, "start segment address record has 2 data bytes, expected 4"),
                   E(3, 2, "extended linear address record has 4 data bytes, expected 2"),
                   E(4, 2, "start linear address record has 2 data bytes, expected 4"),
                   E(5, 2, "end-of-file record has 1 data byte, expected 0")},
                  5},
        CheckCase{"AddressRecordOfWrongLengthChangesNoBase",
                  ":03000000010203F7\n:0400000400010000F7\n:03000000010203F7\n:00000001FF\n",
                  {E(2, 2, "extended linear address record has 4 data bytes, expected 2"),
                   W(3, 10, "data at 0x0000 repeats line 1")},
                  4},
        CheckCase{
            "AddressRecordsWithALoadOffset",
            ":0200A902FFFF55\n:0400010300001234B2\n:02100004000FDB\n:04FFFF0500010000F8\n"
            ":00000001FF\n",
            {E(1, 4, "extended segment address record has load offset 0x00A9, expected 0x0000"),
             E(2, 4, "start segment address record has load offset 0x0001, expected 0x0000"),
             E(3, 4, "extended linear address record has load offset 0x1000, expected 0x0000"),
             E(4, 4, "start linear address record has load offset 0xFFFF, expected 0x0000"),
             E(4, 10, "start address differs from line 2 (0x00010000 here, 0x0000:0x1234 there)")},
            5},
        CheckCase{
            "AddressRecordOfWrongLengthAndLoadOffset",
            ":0300A90210000042\n:00000001FF\n",
            {E(1, 2, "extended segment address record has 3 data bytes, expected 2"),
             E(1, 4, "extended segment address record has load offset 0x00A9, expected 0x0000")},
            2},
        // The base of line 3 is still read: its data at 0x10000 meets line 2's.
        CheckCase{
            "AddressRecordWithALoadOffsetStillSetsTheBase",
            ":020000040001F9\n:0100000011EE\n:0200A902100043\n:0100000022DD\n:00000001FF\n",
            {E(3, 4, "extended segment address record has load offset 0x00A9, expected 0x0000"),
             E(4, 10, "data at 0x10000 differs from line 2 (0x22 here, 0x11 there)")},
            5},

        // After the end-of-file record: a warning for each line that is not
        // empty, and a record there is still checked for its faults.
        CheckCase{"RecordsAfterEndOfFileAreNotPlaced",
                  ":00000001FF\n:03000000010203F7\n:03000000010203F8\n\n:00000001FF\n",
                  {W(2, 1, "record after the end-of-file record on line 1"),
                   W(3, 1, "record after the end-of-file record on line 1"),
                   E(3, 16, "checksum is 0xF8, expected 0xF7"),
                   W(5, 1, "record after the end-of-file record on line 1")},
                  4},
        CheckCase{"TextAfterEndOfFile",
                  ":00000001FF\r\n\r\nend of image\r\n\r\n; built 2026\r\n",
                  {W(3, 1, "text after the end-of-file record on line 1"),
                   W(5, 1, "text after the end-of-file record on line 1")},
                  1},
        CheckCase{"EmptyLinesAfterEndOfFile", ":00000001FF\r\n\r\n\n\r\n", {}, 1},
        CheckCase{
            "MalformedRecordsAfterEndOfFile",
            ":03000000010203F7\n:00000001FF\n:0300000001G203F7\n:0200A902FFFF55\n"
            ":00000006FA\n",
            {W(3, 1, "record after the end-of-file record on line 2"),
             E(3, 12, "character 'G' is not a hex digit"),
             W(4, 1, "record after the end-of-file record on line 2"),
             E(4, 4, "extended segment address record has load offset 0x00A9, expected 0x0000"),
             W(5, 1, "record after the end-of-file record on line 2")},
            5},
        // Tools put records of their own types after the end record (0xFE):
        // those are warned of as records after the end, but are no error.
        CheckCase{"RecordOfAToolsOwnTypeAfterEndOfFile",
                  ":00000001FF\n:040000FE12345678EA\n",
                  {W(2, 1, "record after the end-of-file record on line 1")},
                  2},
        CheckCase{
            "MissingEndOfFile", ":03000000010203F7\n", {W(2, 1, "missing end-of-file record")}, 1},
        CheckCase{"MissingEndOfFileNoFinalLineEnd",
                  ":03000000010203F7",
                  {W(2, 1, "missing end-of-file record")},
                  1},
        // Without a record: one error, which says all.
        CheckCase{"EmptyFile", "", {E(1, 1, "input holds no record")}, 0},
        CheckCase{"OnlyEmptyLines", "\r\n\r\n", {E(3, 1, "input holds no record")}, 0},
        // Comments that tools write above the records: one warning for all.
        CheckCase{"CommentLinesBeforeTheRecords",
                  "# linker output\n; 2 records\n:0300300002337A1E\n#\n:00000001FF\n",
                  {W(1, 1,
                     "3 lines before the end-of-file record start with '#' or ';', from this "
                     "one on: read as comments")},
                  2},
        CheckCase{"OneCommentLine",
                  ":0300300002337A1E\n;\n:00000001FF\n",
                  {W(2, 1, "line starts with '#' or ';': read as a comment")},
                  2},
        CheckCase{"CommentsAfterTheEndRecordAreText",
                  ":00000001FF\n# note\n",
                  {W(2, 1, "text after the end-of-file record on line 1")},
                  1},

        // A byte 26 ends the input. Before the end-of-file record it says how
        // many lines stand after it; with nothing after it, the file just
        // lacks its end; after the end-of-file record it gives nothing.
        CheckCase{"Byte26BeforeTheEndRecordOnItsLine",
                  ":03000000010203F7\r\n\x1A:00000001FF\r\n",
                  {W(2, 1, "input ends at a byte 26 before the end-of-file record, 1 line unread")},
                  1},
        CheckCase{
            "Byte26OnALineOfItsOwn",
            ":03000000010203F7\r\n\x1A\r\n:03000300040506EB\r\n:00000001FF",
            {W(2, 1, "input ends at a byte 26 before the end-of-file record, 2 lines unread")},
            1},
        CheckCase{
            "Byte26InsideARecord",
            ":0300000001\x1A"
            "0203F7\r\n:00000001FF\r\n",
            {E(1, 2, "count says 3 data bytes, the line holds 0"),
             W(2, 1, "input ends at a byte 26 before the end-of-file record, 2 lines unread")},
            1},
        CheckCase{"Byte26WithNothingAfterIt",
                  ":03000000010203F7\r\n\x1A",
                  {W(2, 1, "missing end-of-file record")},
                  1},
        CheckCase{"Byte26PaddingTheLastBlock",
                  ":03000000010203F7\r\n\x1A\x1A\x1A\x1A\x1A",
                  {W(2, 1, "missing end-of-file record")},
                  1},
        CheckCase{"Byte26AfterTheEndRecord", ":03000000010203F7\r\n:00000001FF\r\n\x1A", {}, 2},
        CheckCase{"RecordsAfterAByte26AfterTheEndRecord",
                  ":00000001FF\r\n\x1A:03000000010203F7\r\n:00000001FF\r\n",
                  {},
                  1},

        // Data given again: an error where a value differs, naming the line
        // that gave the byte first; a warning where every value is the same.
        CheckCase{"Overlap",
                  ":0400000001020304F2\n:02000200AABB97\n:00000001FF\n",
                  {E(2, 10, "data at 0x0002 differs from line 1 (0xAA here, 0x03 there)")},
                  3},
        CheckCase{"OverlapInsideTheRecord",
                  ":0400080005060708DA\n:080002000102030405060708D2\n:00000001FF\n",
                  {E(2, 22, "data at 0x0008 differs from line 1 (0x07 here, 0x05 there)")},
                  3},
        CheckCase{"SameData",
                  ":03000000010203F7\n:03000000010203F7\n:00000001FF\n",
                  {W(2, 10, "data at 0x0000 repeats line 1")},
                  3},
        CheckCase{"SameDataInsideTheRecord",
                  ":0400000001020304F2\n:0400020003040506E8\n:00000001FF\n",
                  {W(2, 10, "data at 0x0002 repeats line 1")},
                  3},
        // The first byte given again has the same value; the second differs.
        CheckCase{"SameByteThenADifferentOne",
                  ":0400000001020304F2\n:0200010002AA51\n:00000001FF\n",
                  {E(2, 12, "data at 0x0002 differs from line 1 (0xAA here, 0x03 there)")},
                  3},
        // Line 3 fills the gap between lines 1 and 2, so it holds 0x0005.
        CheckCase{"OverlapNamesTheLineThatHoldsTheByte",
                  ":0400000001020304F2\n:0400080005060708DA\n:080002000102030405060708D2\n"
                  ":0100050055A5\n:01000A0001F4\n:0100060005F4\n:00000001FF\n",
                  {E(3, 10, "data at 0x0002 differs from line 1 (0x01 here, 0x03 there)"),
                   E(4, 10, "data at 0x0005 differs from line 3 (0x55 here, 0x04 there)"),
                   E(5, 10, "data at 0x000A differs from line 2 (0x01 here, 0x07 there)"),
                   W(6, 10, "data at 0x0006 repeats line 3")},
                  7},
        CheckCase{"SegmentAndLinearBaseMeetAt64KiB",
                  ":020000021000EC\n:03000000010203F7\n:020000040001F9\n:03000000010203F7\n"
                  ":00000001FF\n",
                  {W(4, 10, "data at 0x10000 repeats line 2")},
                  5},
        CheckCase{"SegmentOffsetWraps",
                  ":02000002F0000C\n:010000007788\n"
                  ":20FFF000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F01\n"
                  ":00000001FF\n",
                  {E(3, 42, "data at 0xF0000 differs from line 2 (0x10 here, 0x77 there)")},
                  4},
        CheckCase{"SegmentOffsetWrapsOntoTheSameData",
                  ":02000002F0000C\n:0100000010EF\n"
                  ":20FFF000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F01\n"
                  ":00000001FF\n",
                  {W(3, 42, "data at 0xF0000 repeats line 2")},
                  4},
        CheckCase{"WrappedRecordOverlappingTwiceIsReportedOnce",
                  ":02000002F0000C\n:010000007788\n:01FFFF00669B\n"
                  ":20FFF000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F01\n"
                  ":00000001FF\n",
                  {E(4, 40, "data at 0xFFFFF differs from line 3 (0x0F here, 0x66 there)")},
                  5},
        // The byte before the wrap is the same; the first one after it differs.
        CheckCase{"WrappedRecordDiffersOnlyAfterTheWrap",
                  ":02000002F0000C\n:010000007788\n:01FFFF000FF2\n"
                  ":20FFF000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F01\n"
                  ":00000001FF\n",
                  {E(4, 42, "data at 0xF0000 differs from line 2 (0x10 here, 0x77 there)")},
                  5},
        CheckCase{"LinearAddressWrapsAt4GiB",
                  ":02000004FFFFFC\n"
                  ":20FFF000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F01\n"
                  ":020000040000FA\n:010000007788\n:00000001FF\n",
                  {E(4, 10, "data at 0x0000 differs from line 2 (0x77 here, 0x10 there)")},
                  5},
        CheckCase{"DataWithWrongChecksumIsStillPlaced",
                  ":03000000010203F8\n:03000000AA02034E\n:00000001FF\n",
                  {E(1, 16, "checksum is 0xF8, expected 0xF7"),
                   E(2, 10, "data at 0x0000 differs from line 1 (0xAA here, 0x01 there)")},
                  3}),
    CaseName);

// A line cut shorter than any record can be, against the rule for callers:
// its count cannot be checked against text that is not there.
TEST(RecordCheck, LineCutBelowItsCountIsNotChecked) {
  std::vector<TDiagnostic> seen;
  TRecordChecker checker([&](const TDiagnostic& d) { seen.push_back(d); });
  CheckLine(checker, std::string_view(":03000000010203F7").substr(0, 12), 1, 17);
  EXPECT_EQ(
      seen,
      (std::vector<TDiagnostic>{{1, 13, "line is too long to check: 17 characters, 12 retained"}}));
}

// Many records in three orders, so that new data lands after, before and
// between the data already placed.
enum class TOrder { Ascending, Descending, Interleaved, Shuffled };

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
    case TOrder::Shuffled:
      for (std::size_t i = 0; i < kRecords; ++i)
        indexes.push_back(i);
      std::shuffle(indexes.begin(), indexes.end(), std::mt19937(20260103));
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

// Both ways of comparing data given again: the same diagnostics, in the same
// order, and the same ranges.
constexpr TComparisons kComparisons[] = {TComparisons::AtOnce, TComparisons::Deferred};

std::string NameOf(TComparisons comparisons) {
  return comparisons == TComparisons::AtOnce ? "compared at once" : "compared at the end";
}

TCheckResult CheckLines(const std::vector<std::string>& lines,
                        std::vector<THeldRange>* ranges = nullptr, std::size_t* runs = nullptr,
                        TComparisons comparisons = TComparisons::AtOnce) {
  TCheckResult result;
  TRecordChecker checker([&](const TDiagnostic& d) { result.diagnostics.push_back(d); }, nullptr,
                         comparisons);
  for (std::size_t i = 0; i < lines.size(); ++i)
    CheckLine(checker, lines[i], i + 1);
  checker.Finish(lines.size());
  result.totals = checker.Totals();
  if (ranges != nullptr) {
    // Asked first: it must fold in the records taken in address order itself.
    const std::uint64_t end = checker.HeldEnd();
    *ranges = checker.HeldRanges();
    EXPECT_EQ(end, ranges->empty() ? 0 : ranges->back().end);
  }
  if (runs != nullptr) *runs = checker.RunCount();
  return result;
}

class ManyRecords : public ::testing::TestWithParam<TOrder> {};

// Whatever the order, the records meet in one range.
TEST_P(ManyRecords, WithoutOverlapAreCleanAndHeldAsOneRange) {
  TGenerated file = Generate(GetParam());
  file.lines.push_back(":00000001FF");
  for (const TComparisons comparisons : kComparisons) {
    SCOPED_TRACE(NameOf(comparisons));
    std::vector<THeldRange> ranges;
    std::size_t runs = 0;
    const TCheckResult result = CheckLines(file.lines, &ranges, &runs, comparisons);
    EXPECT_EQ(result.diagnostics, std::vector<TDiagnostic>{});
    EXPECT_EQ(result.totals.records, file.lines.size());
    EXPECT_EQ(ranges, (std::vector<THeldRange>{{0, kRecords * kRecordBytes}}));
    // In address order, each 64 KiB is one run: the address record before it
    // breaks the order of lines.
    if (GetParam() == TOrder::Ascending) {
      EXPECT_EQ(runs, (kRecords * kRecordBytes + 0xFFFF) / 0x10000);
    }
  }
}

TEST_P(ManyRecords, OneOverlapLateInTheFileIsFound) {
  TGenerated file = Generate(GetParam());
  // Straddles record 12345 and the one after it; the first byte it shares is
  // the ninth of record 12345, which holds 12345 + 8 there.
  constexpr std::size_t kVictim = 12345;
  const auto address = static_cast<std::uint32_t>(kVictim * kRecordBytes + 8);
  file.lines.push_back(HexRecord(4, 0, UpperAddress(static_cast<std::uint16_t>(address >> 16))));
  file.lines.push_back(
      HexRecord(0, address & 0xFFFF, std::vector<std::uint8_t>(kRecordBytes, 0xEE)));
  file.lines.push_back(":00000001FF");
  char message[80];
  std::snprintf(message, sizeof message,
                "data at 0x%04X differs from line %zu (0xEE here, 0x%02X there)", address,
                file.lineOf[kVictim], static_cast<unsigned>((kVictim + 8) & 0xFF));
  for (const TComparisons comparisons : kComparisons) {
    SCOPED_TRACE(NameOf(comparisons));
    const TCheckResult result = CheckLines(file.lines, nullptr, nullptr, comparisons);
    EXPECT_EQ(result.diagnostics,
              (std::vector<TDiagnostic>{E(file.lines.size() - 1, 10, message)}));
  }
}

TEST_P(ManyRecords, TheSameBytesLateInTheFileAreAWarning) {
  TGenerated file = Generate(GetParam());
  // The bytes of records 54321 and 54322 from the fourth of the first on.
  constexpr std::size_t kVictim = 54321;
  const auto address = static_cast<std::uint32_t>(kVictim * kRecordBytes + 3);
  std::vector<unsigned> data;
  for (std::size_t k = 3; k < kRecordBytes + 3; ++k)
    data.push_back(static_cast<unsigned>(
        (k < kRecordBytes ? kVictim + k : kVictim + 1 + k - kRecordBytes) & 0xFF));
  file.lines.push_back(Record(4, 0, {address >> 24, (address >> 16) & 0xFF}));
  file.lines.push_back(Record(0, address & 0xFFFF, data));
  file.lines.push_back(":00000001FF");
  char message[64];
  std::snprintf(message, sizeof message, "data at 0x%04X repeats line %zu", address,
                file.lineOf[kVictim]);
  for (const TComparisons comparisons : kComparisons) {
    SCOPED_TRACE(NameOf(comparisons));
    const TCheckResult result = CheckLines(file.lines, nullptr, nullptr, comparisons);
    EXPECT_EQ(result.diagnostics,
              (std::vector<TDiagnostic>{W(file.lines.size() - 1, 10, message)}));
  }
}

INSTANTIATE_TEST_SUITE_P(RecordCheck, ManyRecords,
                         ::testing::Values(TOrder::Ascending, TOrder::Descending,
                                           TOrder::Interleaved, TOrder::Shuffled),
                         [](const ::testing::TestParamInfo<TOrder>& test) {
                           switch (test.param) {
                             case TOrder::Ascending:
                               return "Ascending";
                             case TOrder::Descending:
                               return "Descending";
                             case TOrder::Interleaved:
                               return "Interleaved";
                             case TOrder::Shuffled:
                               return "Shuffled";
                           }
                           return "Unknown";
                         });

// What the checker keeps: the held ranges and the runs that name the lines,
// and the lines it names from them, probed by records that give bytes again.
struct LayoutCase {
  const char* name;
  std::vector<std::string> lines;
  std::vector<TDiagnostic> diagnostics;
  std::vector<THeldRange> ranges;
  std::size_t runs;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.name;
}

unsigned ValueAt(std::uint32_t address) {
  return (address * 7 + 0x5A) & 0xFF;
}

// One-byte records at `count` consecutive addresses from `first`, with
// ValueAt's values, each followed by `emptyLines` empty lines.
std::vector<std::string> OneByteRecords(std::uint32_t first, std::uint32_t count,
                                        std::size_t emptyLines = 0) {
  std::vector<std::string> lines;
  for (std::uint32_t a = first; a < first + count; ++a) {
    lines.push_back(Record(0, a, {ValueAt(a)}));
    lines.insert(lines.end(), emptyLines, "");
  }
  return lines;
}

// A one-byte record that gives the byte at `address` again, with its value.
std::string Again(std::uint32_t address) {
  return Record(0, address, {ValueAt(address)});
}

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> lines;
  for (auto& part : parts)
    lines.insert(lines.end(), part.begin(), part.end());
  return lines;
}

std::string Repeats(std::uint32_t address, std::size_t line) {
  char text[64];
  std::snprintf(text, sizeof text, "data at 0x%04X repeats line %zu", address, line);
  return text;
}

// A one-byte record that gives the byte at `address` another value.
std::string Other(std::uint32_t address) {
  return Record(0, address, {ValueAt(address) ^ 0xFF});
}

std::string Differs(std::uint32_t address, std::size_t line) {
  char text[96];
  std::snprintf(text, sizeof text,
                "data at 0x%04X differs from line %zu (0x%02X here, 0x%02X there)", address, line,
                ValueAt(address) ^ 0xFF, ValueAt(address));
  return text;
}

// Records of 1 and 2 bytes in turn at consecutive addresses from 0: `count`
// of them, 3 bytes for every two.
std::vector<std::string> AlternatingRecords(std::uint32_t count) {
  std::vector<std::string> lines;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t a = i / 2 * 3 + i % 2;
    std::vector<unsigned> data = {ValueAt(a)};
    if (i % 2 == 1) data.push_back(ValueAt(a + 1));
    lines.push_back(Record(0, a, data));
  }
  return lines;
}

// One-byte records at `first`, first + step, ... (`count` of them; a negative
// step goes down).
std::vector<std::string> SteppedRecords(std::uint32_t first, int step, std::uint32_t count) {
  std::vector<std::string> lines;
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto a =
        static_cast<std::uint32_t>(static_cast<std::int64_t>(first) + std::int64_t{step} * i);
    lines.push_back(Record(0, a, {ValueAt(a)}));
  }
  return lines;
}

// `pairs` pairs of one-byte records from `first` on: 3k and 3k + 1.
std::vector<std::string> SteppedPairs(std::uint32_t first, std::uint32_t pairs) {
  std::vector<std::string> lines;
  for (std::uint32_t k = 0; k < pairs; ++k) {
    for (const std::uint32_t a : {first + 3 * k, first + 3 * k + 1})
      lines.push_back(Record(0, a, {ValueAt(a)}));
  }
  return lines;
}

std::vector<THeldRange> PairRanges(std::uint32_t pairs) {
  std::vector<THeldRange> ranges;
  for (std::uint64_t k = 0; k < pairs; ++k)
    ranges.push_back({3 * k, 3 * k + 2});
  return ranges;
}

// The ranges of one-byte records at 0, 2, 4, ... below `end`.
std::vector<THeldRange> EveryOtherByte(std::uint64_t end) {
  std::vector<THeldRange> ranges;
  for (std::uint64_t a = 0; a < end; a += 2)
    ranges.push_back({a, a + 1});
  return ranges;
}

std::vector<LayoutCase> LayoutCases() {
  const std::vector<unsigned> bytes16(16, 0x11);
  return {
      LayoutCase{"ContiguousRecordsAreOneRun",
                 Join({OneByteRecords(0, 1000), {Again(0), Again(500), Again(999)}}),
                 {W(1001, 10, Repeats(0, 1)), W(1002, 10, Repeats(500, 501)),
                  W(1003, 10, Repeats(999, 1000))},
                 {{0, 1000}},
                 1},
      // Lines a fixed step apart, as CR CR LF line ends give them.
      LayoutCase{"AnEmptyLineAfterEachRecord",
                 Join({OneByteRecords(0, 1000, 1), {Again(500), Again(999)}}),
                 {W(2001, 10, Repeats(500, 1001)), W(2002, 10, Repeats(999, 1999))},
                 {{0, 1000}},
                 1},
      LayoutCase{"AnAddressRecordStartsARun",
                 Join({OneByteRecords(0xFFF0, 16),
                       {Record(4, 0, {0, 1})},
                       OneByteRecords(0, 16),
                       {Record(4, 0, {0, 0}), Again(0xFFF8), Record(4, 0, {0, 1}), Again(8)}}),
                 {W(35, 10, Repeats(0xFFF8, 9)), W(37, 10, Repeats(0x10008, 26))},
                 {{0xFFF0, 0x10010}},
                 2},
      // 16, 16, 8 and 16 bytes at consecutive addresses: the change of length
      // starts a run, whose records then go 8 and 16 bytes in turn.
      LayoutCase{"ALengthChangeStartsARun",
                 {Record(0, 0, bytes16), Record(0, 16, bytes16),
                  Record(0, 32, std::vector<unsigned>(8, 0x11)), Record(0, 40, bytes16),
                  Record(0, 20, {0x11}), Record(0, 36, {0x11}), Record(0, 44, {0x11})},
                 {W(5, 10, Repeats(20, 2)), W(6, 10, Repeats(36, 3)), W(7, 10, Repeats(44, 4))},
                 {{0, 56}},
                 2},
      // Line 2 gives 0x0002 to 0x0009, of which line 1 holds the first two;
      // line 3 then follows line 2's record at 0x000A.
      LayoutCase{
          "ARecordThatFillsAGapGoesOnInARun",
          {Record(0, 0, {1, 2, 3, 4}), Record(0, 2, {3, 4, 5, 6, 7, 8, 9, 10}),
           Record(0, 10, {11, 12, 13, 14, 15, 16, 17, 18}), Record(0, 5, {6}), Record(0, 12, {13})},
          {W(2, 10, Repeats(2, 1)), W(4, 10, Repeats(5, 2)), W(5, 10, Repeats(12, 3))},
          {{0, 18}},
          2},
      LayoutCase{"RecordsInDescendingOrderAreOneRun",
                 Join({OneByteRecords(2, 1),
                       OneByteRecords(1, 1),
                       OneByteRecords(0, 1),
                       {Again(0), Again(2)}}),
                 {W(4, 10, Repeats(0, 3)), W(5, 10, Repeats(2, 1))},
                 {{0, 3}},
                 1},
      // Load offsets that go on after a new base stand for other addresses,
      // though its record stands where the run's next empty line would.
      LayoutCase{"ANewBaseEndsARunInAddressOrder",
                 Join({OneByteRecords(0, 7, 1),
                       OneByteRecords(7, 1),
                       {Record(4, 0, {0, 1})},
                       OneByteRecords(8, 8, 1)}),
                 {},
                 {{0, 8}, {0x10008, 0x10010}},
                 2},
      // In a segment, the fifth record of a run wraps to the segment's start.
      LayoutCase{"ARecordThatWrapsEndsARunInItsSegment",
                 Join({{Record(2, 0, {0, 0})},
                       [] {
                         std::vector<std::string> lines;
                         for (std::uint32_t a = 0xFFDC; a < 0x10000; a += 8)
                           lines.push_back(Record(0, a, std::vector<unsigned>(8, 0x5A)));
                         return lines;
                       }()}),
                 {},
                 {{0, 4}, {0xFFDC, 0x10000}},
                 3},
      LayoutCase{"SeparateRanges",
                 Join({OneByteRecords(0, 10), OneByteRecords(20, 10), OneByteRecords(10, 5)}),
                 {},
                 {{0, 15}, {20, 30}},
                 3},
      // Record 2k + 1 (line 2k + 2) gives 3k + 1 and 3k + 2, record 2k gives 3k.
      LayoutCase{"RecordsOfAlternatingLengthsAreOneRun",
                 Join({AlternatingRecords(100), {Again(0), Again(4), Again(149), Other(76)}}),
                 {W(101, 10, Repeats(0, 1)), W(102, 10, Repeats(4, 4)),
                  W(103, 10, Repeats(149, 100)), E(104, 10, Differs(76, 52))},
                 {{0, 150}},
                 1},
      LayoutCase{
          "OneByteRecordsInDescendingOrderAreOneRun",
          Join({SteppedRecords(999, -1, 1000), {Again(999), Again(500), Again(0), Other(250)}}),
          {W(1001, 10, Repeats(999, 1)), W(1002, 10, Repeats(500, 500)),
           W(1003, 10, Repeats(0, 1000)), E(1004, 10, Differs(250, 750))},
          {{0, 1000}},
          1},
      LayoutCase{
          "OneByteRecordsAtEveryOtherAddressAreOneRun",
          Join({SteppedRecords(0, 2, 500), {Again(0), Again(500), Again(998), Other(0x1F4)}}),
          {W(501, 10, Repeats(0, 1)), W(502, 10, Repeats(500, 251)), W(503, 10, Repeats(998, 500)),
           E(504, 10, Differs(0x1F4, 251))},
          EveryOtherByte(1000),
          1},
      // One-byte records in pairs, 0 and 1, 3 and 4, ...: record 2k at 3k,
      // record 2k + 1 at 3k + 1, on lines 2k + 1 and 2k + 2.
      LayoutCase{"PairsOfRecordsWithGapsBetweenAreOneRun",
                 Join({SteppedPairs(0, 100), {Again(0), Again(1), Again(151), Other(297)}}),
                 {W(201, 10, Repeats(0, 1)), W(202, 10, Repeats(1, 2)),
                  W(203, 10, Repeats(151, 102)), E(204, 10, Differs(297, 199))},
                 PairRanges(100),
                 1},
      // A run of two, while runs placed since stand between it and the last
      // one, still takes the record next to its far end (line 5); a record
      // next to its near end (line 7) starts a run of its own.
      LayoutCase{"ARunPassedByGrowsAtItsFarEnd",
                 Join({OneByteRecords(10, 2),
                       OneByteRecords(1000, 1),
                       OneByteRecords(2000, 1),
                       OneByteRecords(12, 1),
                       OneByteRecords(3000, 1),
                       OneByteRecords(9, 1),
                       {Again(12), Again(9)}}),
                 {W(8, 10, Repeats(12, 5)), W(9, 10, Repeats(9, 7))},
                 {{9, 13}, {1000, 1001}, {2000, 2001}, {3000, 3001}},
                 5},
      LayoutCase{"ADescendingRunPassedByGrowsAtItsFarEnd",
                 Join({SteppedRecords(50, -1, 2),
                       OneByteRecords(1000, 1),
                       OneByteRecords(2000, 1),
                       OneByteRecords(48, 1),
                       OneByteRecords(3000, 1),
                       OneByteRecords(51, 1),
                       {Again(48), Again(51)}}),
                 {W(8, 10, Repeats(48, 5)), W(9, 10, Repeats(51, 7))},
                 {{48, 52}, {1000, 1001}, {2000, 2001}, {3000, 3001}},
                 5},
      // A record in a gap of a run splits it in two, around the record's own.
      LayoutCase{"ARecordInAGapSplitsTheRun",
                 Join({SteppedRecords(0, 2, 10),
                       SteppedRecords(9, 1, 1),
                       {Again(8), Again(9), Again(10), Again(18)}}),
                 {W(12, 10, Repeats(8, 5)), W(13, 10, Repeats(9, 11)), W(14, 10, Repeats(10, 6)),
                  W(15, 10, Repeats(18, 10))},
                 {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 11}, {12, 13}, {14, 15}, {16, 17}, {18, 19}},
                 3},
      LayoutCase{"ARecordInAGapSplitsADescendingRun",
                 Join({SteppedRecords(18, -2, 10),
                       SteppedRecords(9, 1, 1),
                       {Again(8), Again(9), Again(10), Again(0)}}),
                 {W(12, 10, Repeats(8, 6)), W(13, 10, Repeats(9, 11)), W(14, 10, Repeats(10, 5)),
                  W(15, 10, Repeats(0, 10))},
                 {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 11}, {12, 13}, {14, 15}, {16, 17}, {18, 19}},
                 3},
      // 32 bytes from offset 0xFFF0 of segment 0xF000 wrap to its start.
      LayoutCase{
          "ARecordThatWrapsHoldsTwoRanges",
          {Record(2, 0, {0xF0, 0x00}), Record(0, 0xFFF0, std::vector<unsigned>(32, 0x22)),
           Record(0, 0x000F, {0x22}), Record(0, 0xFFF0, {0x22})},
          {W(3, 10, "data at 0xF000F repeats line 2"), W(4, 10, "data at 0xFFFF0 repeats line 2")},
          {{0xF0000, 0xF0010}, {0xFFFF0, 0x100000}},
          2},
  };
}

class Layouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layouts, HoldRangesAndRunsAndNameTheLines) {
  const LayoutCase& c = GetParam();
  std::vector<TDiagnostic> expected = c.diagnostics;
  expected.push_back(W(c.lines.size() + 1, 1, "missing end-of-file record"));
  for (const TComparisons comparisons : kComparisons) {
    SCOPED_TRACE(NameOf(comparisons));
    std::vector<THeldRange> ranges;
    std::size_t runs = 0;
    const TCheckResult result = CheckLines(c.lines, &ranges, &runs, comparisons);
    EXPECT_EQ(result.diagnostics, expected);
    EXPECT_EQ(ranges, c.ranges);
    // The runs are the index's, which a deferred check does not build.
    if (comparisons == TComparisons::AtOnce) {
      EXPECT_EQ(runs, c.runs);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RecordCheck, Layouts, ::testing::ValuesIn(LayoutCases()),
                         [](const ::testing::TestParamInfo<LayoutCase>& test) {
                           return std::string(test.param.name);
                         });

// Regular layouts at scale, each 64 KiB after its own address record: every
// stretch of records between two address records is one run, however many
// records it holds, and a probe into it names the right line.
enum class TLayout { Contiguous, AlternatingLengths, Descending, EveryOtherAddress };

struct TLayoutFacts {
  std::size_t lines = 0;
  std::size_t groups = 0;  // stretches of data records between address records
  std::uint64_t end = 0;   // one past the highest address given
  // The first address of every 997th record and its line.
  std::vector<std::pair<std::uint32_t, std::size_t>> marks;
};

// Hands each line of `records` records of `layout` to put(line).
template <typename Put>
TLayoutFacts EmitLayout(TLayout layout, std::uint32_t records, Put&& put) {
  TLayoutFacts facts;
  std::uint32_t upper = 0;
  bool afterAddressRecord = true;
  for (std::uint32_t i = 0; i < records; ++i) {
    std::uint32_t a = i;
    unsigned length = 1;
    switch (layout) {
      case TLayout::Contiguous:
        break;
      case TLayout::AlternatingLengths:
        a = i / 2 * 3 + i % 2;
        length = 1 + i % 2;
        break;
      case TLayout::Descending:
        a = records - 1 - i;
        break;
      case TLayout::EveryOtherAddress:
        a = 2 * i;
        break;
    }
    if (a >> 16 != upper) {
      upper = a >> 16;
      put(Record(4, 0, {upper >> 8, upper & 0xFF}));
      ++facts.lines;
      afterAddressRecord = true;
    }
    std::vector<unsigned> data;
    for (unsigned b = 0; b < length; ++b)
      data.push_back(ValueAt(a + b));
    put(Record(0, a & 0xFFFF, data));
    ++facts.lines;
    if (afterAddressRecord) ++facts.groups;
    afterAddressRecord = false;
    if (i % 997 == 0) facts.marks.emplace_back(a, facts.lines);
    facts.end = std::max<std::uint64_t>(facts.end, a + length);
  }
  return facts;
}

class LayoutsAtScale : public ::testing::TestWithParam<TLayout> {};

TEST_P(LayoutsAtScale, AreARunForEveryStretchBetweenAddressRecords) {
  std::vector<std::string> lines;
  const TLayoutFacts file =
      EmitLayout(GetParam(), 300'000, [&](std::string line) { lines.push_back(std::move(line)); });
  ASSERT_GE(file.groups, 4u);  // the premise: several stretches
  std::vector<TDiagnostic> expected;
  for (const auto& [address, line] : file.marks) {
    lines.push_back(Record(4, 0, {address >> 24, (address >> 16) & 0xFF}));
    lines.push_back(Record(0, address & 0xFFFF, {ValueAt(address)}));
    expected.push_back(W(lines.size(), 10, Repeats(address, line)));
  }
  expected.push_back(W(lines.size() + 1, 1, "missing end-of-file record"));
  const std::vector<THeldRange> whole = {{0, file.end}};
  for (const TComparisons comparisons : kComparisons) {
    SCOPED_TRACE(NameOf(comparisons));
    std::vector<THeldRange> ranges;
    std::size_t runs = 0;
    const TCheckResult result = CheckLines(lines, &ranges, &runs, comparisons);
    EXPECT_EQ(result.diagnostics, expected);
    // Deferred, each record given again is a run of its own besides.
    EXPECT_EQ(runs, file.groups + (comparisons == TComparisons::AtOnce ? 0 : file.marks.size()));
    EXPECT_EQ(ranges, GetParam() == TLayout::EveryOtherAddress ? EveryOtherByte(file.end) : whole);
  }
}

INSTANTIATE_TEST_SUITE_P(RecordCheck, LayoutsAtScale,
                         ::testing::Values(TLayout::Contiguous, TLayout::AlternatingLengths,
                                           TLayout::Descending, TLayout::EveryOtherAddress),
                         [](const ::testing::TestParamInfo<TLayout>& test) {
                           switch (test.param) {
                             case TLayout::Contiguous:
                               return "Contiguous";
                             case TLayout::AlternatingLengths:
                               return "AlternatingLengths";
                             case TLayout::Descending:
                               return "Descending";
                             case TLayout::EveryOtherAddress:
                               return "EveryOtherAddress";
                           }
                           return "Unknown";
                         });

// A line source over a text of the test's: the input as the checker finds it
// when it reads a record again, changed or not meanwhile.
class TTextSource final : public TLineSource {
 public:
  std::string text;
  bool changed = false;  // the input knows it has changed
  std::size_t reads = 0;

  std::ptrdiff_t ReadAgain(std::uint64_t offset, char* into, std::size_t size) override {
    ++reads;
    if (changed) return -1;
    if (offset >= text.size()) return 0;
    const std::size_t n = std::min<std::size_t>(size, text.size() - offset);
    std::memcpy(into, text.data() + offset, n);
    return static_cast<std::ptrdiff_t>(n);
  }
};

// Lines checked with a source that holds them, which edit() changes before
// line `editBefore` is checked.
struct RereadCase {
  const char* name;
  std::vector<std::string> lines;
  std::size_t editBefore;
  void (*edit)(TTextSource& source);
  std::vector<TDiagnostic> diagnostics;
};

void PrintTo(const RereadCase& c, std::ostream* os) {
  *os << c.name;
}

// Line 1 gives 0x0010 to 0x0013, line 2 gives 0x0012 again, with its value.
const std::string kFirst = Record(0, 0x10, {0x11, 0x22, 0x33, 0x44});
const std::vector<std::string> kTwice = {kFirst, Record(0, 0x12, {0x33})};
const std::string kCannot =
    "data at 0x0012 cannot be compared: line 1 has changed since it was read";

class Rereads : public ::testing::TestWithParam<RereadCase> {};

TEST_P(Rereads, TakeARecordOnlyIfItIsStillTheOneChecked) {
  const RereadCase& c = GetParam();
  TTextSource source;
  std::vector<std::uint64_t> offsets;
  for (const std::string& line : c.lines) {
    offsets.push_back(source.text.size());
    source.text += line + "\r\n";
  }
  std::vector<TDiagnostic> seen;
  TRecordChecker checker([&](const TDiagnostic& d) { seen.push_back(d); }, &source);
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    if (i + 1 == c.editBefore) c.edit(source);
    CheckLine(checker, {c.lines[i], c.lines[i].size(), TInputLine::kNoPosition, 0, offsets[i]},
              i + 1);
  }
  checker.Finish(c.lines.size());
  std::vector<TDiagnostic> expected = c.diagnostics;
  expected.push_back(W(c.lines.size() + 1, 1, "missing end-of-file record"));
  EXPECT_EQ(seen, expected);
  EXPECT_GT(source.reads, 0u);
  EXPECT_EQ(checker.KeptBytes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    RecordCheck, Rereads,
    ::testing::Values(
        RereadCase{"Unchanged", kTwice, 0, nullptr, {W(2, 10, "data at 0x0012 repeats line 1")}},
        RereadCase{"TheSourceKnowsOfAChange",
                   kTwice,
                   2,
                   [](TTextSource& s) { s.changed = true; },
                   {E(2, 10, kCannot)}},
        RereadCase{"NoLongerARecord",
                   kTwice,
                   2,
                   [](TTextSource& s) { s.text[0] = ';'; },
                   {E(2, 10, kCannot)}},
        RereadCase{"ADigitNoMore",
                   kTwice,
                   2,
                   [](TTextSource& s) { s.text[10] = 'G'; },
                   {E(2, 10, kCannot)}},
        RereadCase{"AnotherCount",
                   kTwice,
                   2,
                   [](TTextSource& s) { s.text[2] = '3'; },
                   {E(2, 10, kCannot)}},
        RereadCase{"AnotherLoadOffset",
                   kTwice,
                   2,
                   [](TTextSource& s) { s.text[6] = '1'; },
                   {E(2, 10, kCannot)}},
        RereadCase{
            "AnotherType", kTwice, 2, [](TTextSource& s) { s.text[8] = '4'; }, {E(2, 10, kCannot)}},
        // Its checksum was right: a wrong one is another record.
        RereadCase{"AnotherChecksum",
                   kTwice,
                   2,
                   [](TTextSource& s) { s.text[18] = s.text[18] == '0' ? '1' : '0'; },
                   {E(2, 10, kCannot)}},
        RereadCase{"Longer",
                   kTwice,
                   2,
                   [](TTextSource& s) { s.text.insert(19, "00"); },
                   {E(2, 10, kCannot)}},
        RereadCase{
            "CutShort", kTwice, 2, [](TTextSource& s) { s.text.resize(15); }, {E(2, 10, kCannot)}},
        // A record of the same shape with other data and its checksum looks
        // like the one checked: only the source can tell of such a change.
        RereadCase{"OtherDataWithItsChecksum",
                   kTwice,
                   2,
                   [](TTextSource& s) {
                     s.text.replace(0, kFirst.size(), Record(0, 0x10, {0x11, 0x22, 0x99, 0x44}));
                   },
                   {E(2, 10, "data at 0x0012 differs from line 1 (0x33 here, 0x99 there)")}},
        // Line 3 gives again what lines 1 and 2 gave, all with their values:
        // the byte of line 1 repeats, but line 2 has changed.
        RereadCase{"TheFirstChangedRecordIsNamed",
                   {Record(0, 0x0E, {0xAA, 0xBB}), kFirst, Record(0, 0x0E, {0xAA, 0xBB, 0x11})},
                   3,
                   [](TTextSource& s) { s.text[s.text.find(kFirst)] = '#'; },
                   {E(3, 14,
                      "data at 0x0010 cannot be compared: line 2 has changed since it was "
                      "read")}},
        // A record read wrong before stays wrong: its checksum state is its own.
        RereadCase{"AWrongChecksumStaysWrong",
                   {":0400100011223344FF", Record(0, 0x12, {0x33})},
                   0,
                   nullptr,
                   {E(1, 18, "checksum is 0xFF, expected 0x42"),
                    W(2, 10, "data at 0x0012 repeats line 1")}}),
    [](const ::testing::TestParamInfo<RereadCase>& test) { return std::string(test.param.name); });

// What a check of `lines` reports and holds, compared one way or the other,
// with the bytes kept or read back from the lines.
struct TCheckRecord {
  std::vector<TDiagnostic> diagnostics;
  TCheckTotals totals;
  TCheckTotals totalsWithoutSink;
  std::vector<THeldRange> ranges;
  std::uint64_t end = 0;
  std::vector<THeldRange> rangesHalfway;  // asked after half the lines
  std::uint64_t endHalfway = 0;
  // Not compared: where records meet, a deferred check keeps their bytes once
  // for the deferral and once more to compare them.
  std::uint64_t kept = 0;
  friend bool operator==(const TCheckRecord& a, const TCheckRecord& b) {
    return a.diagnostics == b.diagnostics && a.totals == b.totals &&
           a.totalsWithoutSink == b.totalsWithoutSink && a.ranges == b.ranges && a.end == b.end &&
           a.rangesHalfway == b.rangesHalfway && a.endHalfway == b.endHalfway;
  }
};

TCheckRecord CheckBothWays(const std::vector<std::string>& lines, bool throughSource,
                           TComparisons comparisons) {
  TTextSource source;
  std::vector<std::uint64_t> offsets;
  for (const std::string& text : lines) {
    offsets.push_back(source.text.size());
    source.text += text + "\r\n";
  }
  TCheckRecord result;
  TRecordChecker checker([&](const TDiagnostic& d) { result.diagnostics.push_back(d); },
                         throughSource ? &source : nullptr, comparisons);
  TRecordChecker unheard(TDiagnosticSink(), throughSource ? &source : nullptr, comparisons);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const TInputLine line{lines[i], lines[i].size(), TInputLine::kNoPosition, 0, offsets[i]};
    CheckLine(checker, line, i + 1);
    CheckLine(unheard, line, i + 1);
    if (i + 1 == lines.size() / 2) {
      result.endHalfway = unheard.HeldEnd();
      result.rangesHalfway = unheard.HeldRanges();
    }
  }
  checker.Finish(lines.size());
  unheard.Finish(lines.size());
  result.totals = checker.Totals();
  result.totalsWithoutSink = unheard.Totals();
  result.ranges = checker.HeldRanges();
  result.end = checker.HeldEnd();
  result.kept = checker.KeptBytes();
  return result;
}

// Random files of the layouts runs are made of (up, down, with gaps, of two
// lengths in turn, in pairs), mixed with records anywhere and records given
// again, with or without another value, checked against a plain model of
// the rule: a map from each address to its byte and the line that gave it.
struct TModelRecord {
  std::uint32_t address;
  std::vector<unsigned> data;
};

std::vector<TModelRecord> RandomRecords(std::uint32_t seed, std::size_t count) {
  std::mt19937 random(seed);
  const auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  std::vector<TModelRecord> records;
  const auto add = [&](std::int64_t address, unsigned length) {
    if (address < 0 || address + length > 4096) return;
    TModelRecord record{static_cast<std::uint32_t>(address), {}};
    for (unsigned b = 0; b < length; ++b)
      record.data.push_back(ValueAt(record.address + b));
    if (pick(25) == 0) record.data[pick(length)] ^= 0x40;  // another value
    records.push_back(record);
  };
  while (records.size() < count) {
    const std::int64_t start = pick(4096);
    const unsigned length = 1 + pick(pick(2) == 0 ? 4 : 16);
    const unsigned other = 1 + pick(4);
    const std::int64_t gap = pick(3) == 0 ? 0 : std::int64_t{1} << pick(9);
    const unsigned n = 2 + pick(40);
    switch (pick(7)) {
      case 0:  // up
        for (unsigned k = 0; k < n; ++k)
          add(start + k * (length + gap), length);
        break;
      case 1:  // down
        for (unsigned k = 0; k < n; ++k)
          add(start - k * (length + gap), length);
        break;
      case 2:  // two lengths in turn
        for (unsigned k = 0; k < n; ++k)
          add(start + k / 2 * (length + other + gap) + k % 2 * length, k % 2 ? other : length);
        break;
      case 3:  // pairs
        for (unsigned k = 0; k < n; ++k)
          add(start + k / 2 * (2 * length + 1 + gap) + k % 2 * length, length);
        break;
      case 4:  // anywhere
        for (unsigned k = 0; k < n; ++k)
          add(pick(4096), 1 + pick(8));
        break;
      default:  // earlier records again, in their order
        if (records.empty()) break;
        for (std::size_t k = pick(static_cast<unsigned>(records.size())), m = 0;
             k < records.size() && m < n; ++k, ++m) {
          add(records[k].address, static_cast<unsigned>(records[k].data.size()));
        }
        break;
    }
  }
  records.resize(count);
  return records;
}

TEST(RecordCheck, AgreesWithAPlainModelOnRandomFiles) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<TModelRecord> records = RandomRecords(seed, 4000);
    std::mt19937 random(seed);
    std::vector<std::string> lines;
    std::vector<TDiagnostic> expected;
    std::map<std::uint32_t, std::pair<unsigned, std::size_t>> held;  // byte and line
    for (const TModelRecord& record : records) {
      if (random() % 8 == 0) lines.emplace_back();  // the line step changes
      lines.push_back(Record(0, record.address, record.data));
      const std::size_t line = lines.size();
      std::optional<std::size_t> first;
      bool differs = false;
      for (std::size_t b = 0; b < record.data.size() && !differs; ++b) {
        const auto it = held.find(record.address + static_cast<std::uint32_t>(b));
        if (it == held.end()) continue;
        char text[96];
        if (it->second.first != record.data[b]) {
          std::snprintf(text, sizeof text,
                        "data at 0x%04X differs from line %zu (0x%02X here, "
                        "0x%02X there)",
                        it->first, it->second.second, record.data[b], it->second.first);
          expected.push_back(E(line, 10 + 2 * b, text));
          differs = true;
        } else if (!first) {
          first = b;
        }
      }
      if (first && !differs) {
        const std::uint32_t address = record.address + static_cast<std::uint32_t>(*first);
        expected.push_back(W(line, 10 + 2 * *first, Repeats(address, held[address].second)));
      }
      for (std::size_t b = 0; b < record.data.size(); ++b)
        held.emplace(record.address + static_cast<std::uint32_t>(b),
                     std::make_pair(record.data[b], line));
    }
    expected.push_back(W(lines.size() + 1, 1, "missing end-of-file record"));
    std::vector<THeldRange> ranges;
    for (const auto& [address, byte] : held) {
      if (!ranges.empty() && ranges.back().end == address) {
        ++ranges.back().end;
      } else {
        ranges.push_back({address, address + 1u});
      }
    }

    // The bytes kept, and the bytes read back from the lines.
    for (const bool throughSource : {false, true}) {
      for (const TComparisons comparisons : kComparisons) {
        SCOPED_TRACE(std::string(throughSource ? "read back, " : "kept, ") + NameOf(comparisons));
        const TCheckRecord result = CheckBothWays(lines, throughSource, comparisons);
        ASSERT_EQ(result.diagnostics, expected);
        EXPECT_EQ(result.end, ranges.empty() ? 0 : ranges.back().end);
        EXPECT_EQ(result.ranges, ranges);
      }
    }
  }
}

// Files with lines of every kind that a check reports on, among data records
// in any order, some of which give bytes again: address records, records
// that wrap in their segment (with `wraps`), data records without data,
// wrong checksums, start records, comments, faults of shape, blank lines, and
// records after the end-of-file record.
std::vector<std::string> MixedLines(std::uint32_t seed, std::size_t count, bool again, bool wraps) {
  std::mt19937 random(seed);
  const auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  std::vector<TModelRecord> records;
  if (again) {
    records = RandomRecords(seed, count);
  } else {
    // Every address once: 8-byte records shuffled, with stretches in order.
    for (std::uint32_t a = 0; a < 8 * count; a += 8)
      records.push_back({a, std::vector<unsigned>(8, ValueAt(a))});
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (pick(3) != 0) std::swap(records[i], records[pick(static_cast<unsigned>(count))]);
    }
  }
  std::vector<std::string> lines;
  const std::size_t end = count - count / 50;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i == end) lines.push_back(":00000001FF");
    switch (pick(30)) {
      case 0:
        lines.push_back(Record(4, 0, {0, pick(2)}));
        break;
      case 1:
        // 16 bytes from offset 0xFFF8 of segment 0xF000, which wrap.
        if (!wraps) break;
        lines.push_back(Record(2, 0, {0xF0, 0x00}));
        lines.push_back(Record(0, 0xFFF8, std::vector<unsigned>(16, pick(2))));
        lines.push_back(Record(2, 0, {0, 0}));
        break;
      case 2:
        lines.push_back(Record(5, 0, {0, 0, 1, pick(2)}));
        break;
      case 3:
        lines.push_back("# built by a tool");
        break;
      case 4:
        lines.emplace_back();
        break;
      case 5:
        lines.push_back(":0400000001G203F5");
        break;
      case 6:
        lines.push_back(Record(0, pick(4096), {}));  // a data record without data
        break;
      default:
        break;
    }
    const std::string line = Record(0, records[i].address, records[i].data);
    lines.push_back(pick(20) == 0 ? WithWrongChecksum(line) : line);
  }
  return lines;
}

TEST(RecordCheck, DeferredComparisonsReportWhatComparisonsAtOnceDo) {
  for (std::uint32_t seed = 1; seed <= 8; ++seed) {
    for (const bool again : {false, true}) {
      const std::vector<std::string> lines = MixedLines(seed, 3000, again, seed % 2 == 0);
      for (const bool throughSource : {false, true}) {
        SCOPED_TRACE("seed " + std::to_string(seed) + (again ? ", given again" : ", once") +
                     (throughSource ? ", read back" : ", kept"));
        const TCheckRecord atOnce = CheckBothWays(lines, throughSource, TComparisons::AtOnce);
        ASSERT_GT(atOnce.totals.errors, 0u);  // the premise: much to report
        const TCheckRecord deferred = CheckBothWays(lines, throughSource, TComparisons::Deferred);
        EXPECT_EQ(deferred, atOnce);
        if (!again) {
          EXPECT_EQ(deferred.kept, atOnce.kept);
        }
        EXPECT_GE(deferred.kept, atOnce.kept);
      }
    }
  }
}

// Streams of records on lines in turn, each a run of its own while a deferred
// check holds them, that give one another's bytes again: compared at the end,
// they are taken in line order, not stream by stream.
TEST(RecordCheck, DeferredComparisonsOfStreamsInTurn) {
  for (const unsigned streams : {2u, 3u, 6u}) {
    for (const unsigned shift : {8u, 24u, 100u}) {
      SCOPED_TRACE(std::to_string(streams) + " streams " + std::to_string(shift) + " apart");
      std::vector<std::string> lines;
      for (std::uint32_t k = 0; k < 40; ++k) {
        for (std::uint32_t s = 0; s < streams; ++s) {
          const std::uint32_t a = shift * s + 16 * k;
          lines.push_back(Record(0, a, std::vector<unsigned>(16, (a + s) & 0xFF)));
        }
      }
      for (const bool throughSource : {false, true}) {
        const TCheckRecord atOnce = CheckBothWays(lines, throughSource, TComparisons::AtOnce);
        ASSERT_GT(atOnce.totals.errors, 10u);  // the premise
        EXPECT_EQ(CheckBothWays(lines, throughSource, TComparisons::Deferred), atOnce);
      }
    }
  }
}

// A deferred check holds its diagnostics back only from the first record that
// starts below the end of one before it: up to there, none can be owed.
TEST(RecordCheck, DeferredComparisonsHoldBackFromTheFirstRecordOutOfOrder) {
  // Runs broken by a change of length and by an address record, all going up.
  const std::vector<std::string> lines = {
      Record(0, 0x10, {1, 2}), Record(0, 0x12, {3, 4}),
      Record(0, 0x14, {5, 6}), WithWrongChecksum(Record(0, 0x16, {7})),
      Record(4, 0, {0, 1}),    WithWrongChecksum(Record(0, 0x0000, {8})),
      Record(0, 0x0040, {9}),  WithWrongChecksum(Record(0, 0x0001, {9})),  // back: out of order
      Record(0, 0x0001, {8}),
  };
  std::vector<TDiagnostic> seen;
  TRecordChecker checker([&](const TDiagnostic& d) { seen.push_back(d); }, nullptr,
                         TComparisons::Deferred);
  std::vector<std::size_t> seenBefore;  // diagnostics seen after each line
  for (std::size_t i = 0; i < lines.size(); ++i) {
    CheckLine(checker, lines[i], i + 1);
    seenBefore.push_back(seen.size());
  }
  EXPECT_EQ(seenBefore, (std::vector<std::size_t>{0, 0, 0, 1, 1, 2, 2, 2, 2}));
  checker.Finish(lines.size());
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[2].line, 8u);  // its checksum, held back
  EXPECT_EQ(seen[3], E(9, 10, "data at 0x10001 differs from line 8 (0x08 here, 0x09 there)"));
  EXPECT_EQ(seen[4].message, "missing end-of-file record");
}

// A source whose reading again fails ends a deferred check at the end; what
// it held back still reaches the sink, before the failure goes on up.
TEST(RecordCheck, DeferredComparisonsThatFailHandOnWhatTheyHeld) {
  class TFailingSource final : public TLineSource {
   public:
    std::ptrdiff_t ReadAgain(std::uint64_t, char*, std::size_t) override {
      throw std::runtime_error("read failed");
    }
  } source;
  const std::string badSum = WithWrongChecksum(Record(0, 0x40, {1}));
  const std::vector<std::string> lines = {Record(0, 0x10, {1, 2}), Record(0, 0, {3}), badSum,
                                          Record(0, 0x11, {2})};
  std::vector<TDiagnostic> seen;
  TRecordChecker checker([&](const TDiagnostic& d) { seen.push_back(d); }, &source,
                         TComparisons::Deferred);
  for (std::size_t i = 0; i < lines.size(); ++i)
    CheckLine(checker, lines[i], i + 1);
  EXPECT_TRUE(seen.empty());  // the premise: held back
  EXPECT_THROW(checker.Finish(lines.size()), std::runtime_error);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].line, 3u);
  EXPECT_EQ(seen[0].severity, TSeverity::Error);
}

// More diagnostics than a deferred check holds back, after records out of
// order and with data given again before and after: it compares at that
// point and goes on at once, and reports all in order.
TEST(RecordCheck, DeferredComparisonsBeyondWhatTheyHoldBack) {
  std::vector<std::string> lines = {Record(0, 0x100, {1, 2}), Record(0, 0, {3, 4}),
                                    Record(0, 0x101, {2, 9})};
  for (std::uint32_t k = 0; k < 20'000; ++k)
    lines.push_back(WithWrongChecksum(Record(0, 0x1000 + (k * 7919) % 20'000 * 2, {5, 6})));
  lines.push_back(Record(0, 0x1000, {5, 7}));
  for (const bool throughSource : {false, true}) {
    SCOPED_TRACE(throughSource ? "read back" : "kept");
    const TCheckRecord atOnce = CheckBothWays(lines, throughSource, TComparisons::AtOnce);
    ASSERT_EQ(atOnce.diagnostics.size(), 20'000u + 3);  // the premise
    EXPECT_EQ(atOnce.diagnostics[0], W(3, 10, "data at 0x0101 repeats line 1"));
    EXPECT_EQ(CheckBothWays(lines, throughSource, TComparisons::Deferred), atOnce);
  }
  // What was held back went out once 16,384 waited, before the end.
  std::vector<TDiagnostic> seen;
  TRecordChecker checker([&](const TDiagnostic& d) { seen.push_back(d); }, nullptr,
                         TComparisons::Deferred);
  for (std::size_t i = 0; i < lines.size(); ++i)
    CheckLine(checker, lines[i], i + 1);
  ASSERT_GE(seen.size(), 16u * 1024);
  EXPECT_EQ(seen[0], W(3, 10, "data at 0x0101 repeats line 1"));
  EXPECT_EQ(seen.back().line, lines.size());  // and the rest as they came
}

// Without a source the data bytes are kept, a byte for each address given
// once, and give the same diagnostics.
TEST(RecordCheck, KeepsTheDataBytesWithoutASource) {
  std::vector<TDiagnostic> seen;
  TRecordChecker checker([&](const TDiagnostic& d) { seen.push_back(d); });
  CheckLine(checker, kFirst, 1);
  CheckLine(checker, Record(0, 0x12, {0x33, 0x55, 0x66}), 2);  // 2 bytes again, 1 new
  CheckLine(checker, Record(0, 0x40, {0x77}), 3);
  EXPECT_EQ(seen, (std::vector<TDiagnostic>{
                      E(2, 12, "data at 0x0013 differs from line 1 (0x55 here, 0x44 there)")}));
  EXPECT_EQ(checker.KeptBytes(), 4u + 1u + 1u);
}

TEST(RecordCheck, WithoutASinkStillCounts) {
  TRecordChecker checker{TDiagnosticSink()};
  CheckLine(checker, ":03000000010203F8", 1);
  CheckLine(checker, ":03000000010203F7", 2);
  checker.Finish(2);
  EXPECT_EQ(checker.Totals(), (TCheckTotals{1, 2, 2}));  // the repeat and the missing end
}

// Finish with lines left unread by a byte 26, as CheckHexFile calls it.
TEST(RecordCheck, FinishTellsOfLinesThatAByte26LeftUnread) {
  std::vector<TDiagnostic> seen;
  TRecordChecker checker([&](const TDiagnostic& d) { seen.push_back(d); });
  CheckLine(checker, ":03000000010203F7", 1);
  checker.Finish(1, 3);
  EXPECT_EQ(seen,
            (std::vector<TDiagnostic>{
                W(2, 1, "input ends at a byte 26 before the end-of-file record, 3 lines unread")}));
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

#ifndef _WIN32
// Writes lines into a file as they come, each with CR LF, so that files of
// millions of lines need not be held whole.
class TLineFile {
 public:
  explicit TLineFile(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {}
  ~TLineFile() { Close(); }
  void operator()(const std::string& line) {
    std::fputs(line.c_str(), file_);
    std::fputs("\r\n", file_);
    ++lines_;
  }
  std::size_t Lines() const { return lines_; }
  bool Close() {
    const bool ok = file_ != nullptr && std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
  }

 private:
  std::FILE* file_;
  std::size_t lines_ = 0;
};

// What capped_run printed, a line per file, and its exit status (0, or 4
// without a cap).
struct TCappedRun {
  int status = -1;
  std::string outcomes;
};

// Runs `mode` (check, convert) of `paths`, in turn, in capped_run with
// `extraBytes` of address space; with `throughPipe`, the one file reaches it
// through a pipe as its standard input.
TCappedRun RunCapped(std::size_t extraBytes, const char* mode,
                     const std::vector<std::string>& paths, bool throughPipe = false) {
  testing::TChildSetup setup{.err = testing::TStream::Null()};
  if (throughPipe) {
    // The shell's pipe: standard input that cannot be read again.
    setup.argv = {"/bin/sh",
                  "-c",
                  "cat -- \"$1\" | exec \"$2\" \"$3\" \"$4\" -",
                  "sh",
                  paths.front(),
                  VANTREL_CAPPED_RUN,
                  std::to_string(extraBytes),
                  mode};
  } else {
    setup.argv = {VANTREL_CAPPED_RUN, std::to_string(extraBytes), mode};
    setup.argv.insert(setup.argv.end(), paths.begin(), paths.end());
  }
  const testing::TChildRun child = testing::RunToEnd(std::move(setup), std::chrono::minutes(5));
  EXPECT_EQ(child.error, "");
  TCappedRun run;
  run.outcomes = child.out;
  run.status = child.exit.signal == 0 && !child.exit.timedOut ? child.exit.status : -1;
  return run;
}

std::string WellFormed(std::size_t records) {
  return "0 0 " + std::to_string(records) + "\n";
}
#endif

// In a process whose address space is capped, a file of a million records in
// no order needs more memory than there is (a run for each record). The
// failure is the input's, as ecNotEnoughMemory with ENOMEM, and the next
// check in the same process works.
TEST(RecordCheck, RunningOutOfMemoryFailsThatInputOnly) {
#ifdef _WIN32
  GTEST_SKIP() << "needs an address space limit (setrlimit RLIMIT_AS), which Windows lacks; the "
                  "Linux build runs it";
#else
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer's shadow memory defeats the cap";
  testing::TempDir dir;
  TLineFile big(dir / "big.hex");
  // Each 64 KiB holds half its addresses, visited 40,503 bytes apart: no two
  // records in a row are close enough to share a run.
  for (std::uint32_t i = 0; i < 1'000'000; ++i) {
    const std::uint32_t segment = i / 0x8000;
    if (i % 0x8000 == 0 && segment != 0) big(Record(4, 0, {segment >> 8, segment & 0xFF}));
    big(Record(0, (i % 0x8000) * 40503 % 0x10000, {0x5A}));
  }
  ASSERT_TRUE(big.Close());
  testing::WriteFile(dir / "small.hex", ":03000000010203F7\n:00000001FF\n");
  const TCappedRun run = RunCapped(48 * 1024 * 1024, "check", {dir / "big.hex", dir / "small.hex"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.outcomes, "out of memory\n" + WellFormed(2));
#endif
}

// A million records of each regular layout check within 16 MiB.
TEST(RecordCheck, RegularLayoutsCheckInLittleMemory) {
#ifdef _WIN32
  GTEST_SKIP() << "needs RLIMIT_AS; the Linux build runs it";
#else
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer's shadow memory defeats the cap";
  testing::TempDir dir;
  for (const TLayout layout : {TLayout::Contiguous, TLayout::AlternatingLengths,
                               TLayout::Descending, TLayout::EveryOtherAddress}) {
    SCOPED_TRACE(static_cast<int>(layout));
    TLineFile file(dir / "layout.hex");
    EmitLayout(layout, 1'000'000, file);
    file(":00000001FF");
    ASSERT_TRUE(file.Close());
    const TCappedRun run = RunCapped(16 * 1024 * 1024, "check", {dir / "layout.hex"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.outcomes, WellFormed(file.Lines()));
  }
#endif
}

// A checked conversion of a regular file keeps the addresses it has seen,
// not their bytes: 12 MiB of data convert within 8 MiB. The same input
// through a pipe, which cannot be read again, needs its bytes kept, and does
// not fit: the cap is one that bytes kept would break.
TEST(RecordCheck, CheckedConversionOfAFileKeepsNoDataBytes) {
#ifdef _WIN32
  GTEST_SKIP() << "needs RLIMIT_AS; the Linux build runs it";
#else
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer's shadow memory defeats the cap";
  constexpr std::uint32_t kLongRecords = 12 * 1024 * 1024 / 255 + 1;
  testing::TempDir dir;
  TLineFile file(dir / "big.hex");
  std::uint32_t upper = 0;
  std::vector<std::uint8_t> data(255);
  for (std::uint32_t i = 0; i < kLongRecords; ++i) {
    const std::uint32_t address = i * 255;
    if (address >> 16 != upper) {
      upper = address >> 16;
      file(HexRecord(4, 0, UpperAddress(static_cast<std::uint16_t>(upper))));
    }
    for (std::size_t b = 0; b < data.size(); ++b)
      data[b] = static_cast<std::uint8_t>(address + b * 7);
    file(HexRecord(0, address & 0xFFFF, data));
  }
  file(":00000001FF");
  ASSERT_TRUE(file.Close());
  const TCappedRun converted = RunCapped(8 * 1024 * 1024, "convert", {dir / "big.hex"});
  EXPECT_EQ(converted.status, 0);
  // The one warning: the 04 records written as data.
  EXPECT_EQ(converted.outcomes, "0 1 " + std::to_string(file.Lines()) + "\n");
  const TCappedRun piped = RunCapped(8 * 1024 * 1024, "check", {dir / "big.hex"}, true);
  EXPECT_EQ(piped.outcomes, "out of memory\n")
      << "the same input through a pipe fitted: the cap tells nothing";
#endif
}

TEST(RecordCheck, FormatsDiagnosticsLikeACompiler) {
  EXPECT_EQ(FormatDiagnostic("prog.hex", E(3, 16, "checksum is 0xF8, expected 0xF7")),
            "prog.hex:3:16: error: checksum is 0xF8, expected 0xF7");
  EXPECT_EQ(FormatDiagnostic("standard input", W(9, 1, "missing end-of-file record")),
            "standard input:9:1: warning: missing end-of-file record");
}

TEST(RecordCheck, SummarySaysWellFormedOrCountsErrorsAndWarnings) {
  EXPECT_EQ(CheckSummary("prog.hex", TCheckTotals{0, 0, 12}), "prog.hex: well-formed, 12 records");
  EXPECT_EQ(CheckSummary("prog.hex", TCheckTotals{0, 0, 1}), "prog.hex: well-formed, 1 record");
  EXPECT_EQ(CheckSummary("prog.hex", TCheckTotals{0, 1, 5}),
            "prog.hex: well-formed, 5 records, 1 warning");
  EXPECT_EQ(CheckSummary("prog.hex", TCheckTotals{0, 2, 5}),
            "prog.hex: well-formed, 5 records, 2 warnings");
  EXPECT_EQ(CheckSummary("prog.hex", TCheckTotals{1, 0, 12}), "prog.hex: 1 error");
  EXPECT_EQ(CheckSummary("standard input", TCheckTotals{3, 0, 12}), "standard input: 3 errors");
  EXPECT_EQ(CheckSummary("prog.hex", TCheckTotals{3, 1, 12}), "prog.hex: 3 errors, 1 warning");
  EXPECT_EQ(CheckSummary("prog.hex", TCheckTotals{1, 2, 12}), "prog.hex: 1 error, 2 warnings");
}

}  // namespace
}  // namespace vantrel
