// SPDX-License-Identifier: MIT
// The address modes of a conversion: small HEX files of our own with the
// exact output each mode gives, the ORG lines where the data do not follow on
// (gaps, addresses that go back, a wrap inside a record, in either format),
// and what becomes of a run whose input has errors: warnings that leave the
// window's bytes alone in the data mode, a run that keeps no output in the
// others and under --strict.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "tests/support/platform.h"
#include "tests/support/temp_dir.h"

namespace vantrel {
namespace {

using testing::TempDir;

// A file with every kind of record: an 04 base, two data records that follow
// on, an 02 base, a start address and the end, then a record after it.
constexpr char kMixed[] =
    ":020000040800F2\r\n"
    ":0400000000010203F6\r\n"
    ":020004000405F1\r\n"
    ":0400000508000000EF\r\n"
    ":00000001FF\r\n"
    ":03001000C0FFEE40\r\n";

struct ModeCase {
  const char* name;
  TAddressMode mode;
  TDataFormat format;
  std::string input;
  std::string output;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << c.name;
}

class AddressMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(AddressMode, GivesItsLines) {
  const ModeCase& c = GetParam();
  TempDir dir;
  testing::WriteFile(dir / "in.hex", c.input);
  TConversionOptions options;
  options.addresses = c.mode;
  options.format = c.format;
  ConvertHexFile(TRunFile::Named(dir / "in.hex"), TRunFile::Named(dir / "out.asm"), options);
  EXPECT_EQ(testing::ReadFile(dir / "out.asm"), c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AddressMode,
    ::testing::Values(
        ModeCase{"data: every record with bytes, as the window writes them", amData, dfPrefixHex,
                 kMixed,
                 " DB 0x08,0x00\r\n"
                 " DB 0x00,0x01,0x02,0x03\r\n"
                 " DB 0x04,0x05\r\n"
                 " DB 0x08,0x00,0x00,0x00\r\n"
                 " DB 0xC0,0xFF,0xEE\r\n"},
        ModeCase{"skip: data records before the end only", amSkip, dfPrefixHex, kMixed,
                 " DB 0x00,0x01,0x02,0x03\r\n"
                 " DB 0x04,0x05\r\n"},
        ModeCase{"org: one ORG before data that follow on, 8 digits from 0x10000", amOrg,
                 dfPrefixHex, kMixed,
                 " ORG 0x08000000\r\n"
                 " DB 0x00,0x01,0x02,0x03\r\n"
                 " DB 0x04,0x05\r\n"},
        ModeCase{"org in 0FFh: a leading 0 and a trailing h", amOrg, dfSuffixHex, kMixed,
                 " ORG 008000000h\r\n"
                 " DB 000h,001h,002h,003h\r\n"
                 " DB 004h,005h\r\n"},
        ModeCase{"org: a gap and an address that goes back, 4 digits below 0x10000", amOrg,
                 dfPrefixHex,
                 ":020100000102FA\n"
                 ":0102000011EC\n"
                 ":0102010022DA\n"
                 ":03001000C0FFEE40\n"
                 ":00000001FF\n",
                 " ORG 0x0100\r\n"
                 " DB 0x01,0x02\r\n"
                 " ORG 0x0200\r\n"
                 " DB 0x11\r\n"
                 " DB 0x22\r\n"
                 " ORG 0x0010\r\n"
                 " DB 0xC0,0xFF,0xEE\r\n"},
        ModeCase{"org: offsets wrap within the segment, inside a record", amOrg, dfPrefixHex,
                 ":020000021000EC\n"
                 ":04FFFE00AABBCCDDF1\n"
                 ":020002001122C9\n"
                 ":00000001FF\n",
                 " ORG 0x0001FFFE\r\n"
                 " DB 0xAA,0xBB\r\n"
                 " ORG 0x00010000\r\n"
                 " DB 0xCC,0xDD\r\n"
                 " DB 0x11,0x22\r\n"},
        ModeCase{"org: addresses wrap at 4 GiB", amOrg, dfPrefixHex,
                 ":02000004FFFFFC\n"
                 ":04FFFE00AABBCCDDF1\n"
                 ":00000001FF\n",
                 " ORG 0xFFFFFFFE\r\n"
                 " DB 0xAA,0xBB\r\n"
                 " ORG 0x0000\r\n"
                 " DB 0xCC,0xDD\r\n"},
        ModeCase{"org: a wide record continues as in the data mode, and splits at a wrap", amOrg,
                 dfPrefixHex,
                 ":20002000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1FD0\n"
                 ":020000021000EC\n"
                 ":20FFF000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F01\n"
                 ":00000001FF\n",
                 " ORG 0x0020\r\n"
                 " DB 0x00,0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08,0x09,0x0A,0x0B,0x0C,0x0D,0x0E,"
                 "0x0F\r\n"
                 " DB 0x10,0x11,0x12,0x13,0x14,0x15,0x16,0x17,0x18,0x19,0x1A,0x1B,0x1C,0x1D,0x1E,"
                 "0x1F\r\n"
                 " ORG 0x0001FFF0\r\n"
                 " DB 0x00,0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08,0x09,0x0A,0x0B,0x0C,0x0D,0x0E,"
                 "0x0F\r\n"
                 " ORG 0x00010000\r\n"
                 " DB 0x10,0x11,0x12,0x13,0x14,0x15,0x16,0x17,0x18,0x19,0x1A,0x1B,0x1C,0x1D,0x1E,"
                 "0x1F\r\n"},
        ModeCase{"skip: a data record without bytes and small letters", amSkip, dfPrefixHex,
                 ":0000000000\n"
                 ":03001000c0ffee40\n"
                 ":00000001ff\n",
                 " DB 0xc0,0xff,0xee\r\n"},
        ModeCase{"org: small letters kept on both sides of a wrap", amOrg, dfPrefixHex,
                 ":020000021000EC\n"
                 ":04fffe00aabbccddf1\n"
                 ":00000001ff\n",
                 " ORG 0x0001FFFE\r\n"
                 " DB 0xaa,0xbb\r\n"
                 " ORG 0x00010000\r\n"
                 " DB 0xcc,0xdd\r\n"}));

TEST(AddressMode, OrgLinesUseTheirOwnDirective) {
  TempDir dir;
  testing::WriteFile(dir / "in.hex", ":020100000102FA\n:00000001FF\n");
  TConversionOptions options;
  options.addresses = amOrg;
  options.directiveText = ".byte";
  options.orgDirective = ".org";
  ConvertHexFile(TRunFile::Named(dir / "in.hex"), TRunFile::Named(dir / "out.s"), options);
  EXPECT_EQ(testing::ReadFile(dir / "out.s"), " .org 0x0100\r\n .byte 0x01,0x02\r\n");
}

// A record with a wrong checksum (line 2) among good ones.
constexpr char kBadChecksum[] =
    ":020100000102FA\n"
    ":03001000C0FFEF40\n"
    ":00000001FF\n";

struct RejectCase {
  const char* name;
  TAddressMode mode;
  bool strict;
  bool kept;  // the output stays, with the window's bytes
  TSeverity level;
};

class MalformedInput : public ::testing::TestWithParam<RejectCase> {};

TEST_P(MalformedInput, IsReportedAndKeepsTheOutputOnlyInTheDataMode) {
  const RejectCase& c = GetParam();
  TempDir dir;
  testing::WriteFile(dir / "in.hex", kBadChecksum);
  testing::WriteFile(dir / "out.asm", "an earlier output\n");
  std::vector<TDiagnostic> seen;
  TConversionOptions options;
  options.addresses = c.mode;
  options.strict = c.strict;
  options.diagnostics = [&seen](const TDiagnostic& d) { seen.push_back(d); };
  bool rejected = false;
  try {
    const TCheckTotals totals =
        ConvertHexFile(TRunFile::Named(dir / "in.hex"), TRunFile::Named(dir / "out.asm"), options);
    EXPECT_EQ(totals.warnings, 1u);
    EXPECT_EQ(totals.errors, 0u);
  } catch (const ERejectedInput& e) {
    rejected = true;
    EXPECT_EQ(e.Errors(), 1u);
    EXPECT_EQ(e.Message(), "1 error");
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].line, 2u);
  EXPECT_EQ(seen[0].column, 16u);
  EXPECT_EQ(seen[0].severity, c.level);
  EXPECT_EQ(rejected, !c.kept);
  // A rejected run's output never reaches the name: the file there stays as
  // it was, and nothing else is left in the folder.
  EXPECT_EQ(testing::ReadFile(dir / "out.asm"),
            c.kept ? " DB 0x01,0x02\r\n DB 0xC0,0xFF,0xEF\r\n" : "an earlier output\n");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"in.hex", "out.asm"}));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, MalformedInput,
    ::testing::Values(RejectCase{"data", amData, false, true, TSeverity::Warning},
                      RejectCase{"dataStrict", amData, true, false, TSeverity::Error},
                      RejectCase{"skip", amSkip, false, false, TSeverity::Error},
                      RejectCase{"org", amOrg, false, false, TSeverity::Error}),
    [](const auto& test) { return std::string(test.param.name); });

// --strict needs no sink to reject: the check runs all the same.
TEST(MalformedInput, StrictRejectsWithoutASink) {
  TempDir dir;
  testing::WriteFile(dir / "in.hex", kBadChecksum);
  TConversionOptions options;
  options.strict = true;
  EXPECT_THROW(
      ConvertHexFile(TRunFile::Named(dir / "in.hex"), TRunFile::Named(dir / "out.asm"), options),
      ERejectedInput);
  EXPECT_FALSE(testing::Exists(dir / "out.asm"));
}

// A rejected output is removed only where that takes no other name with it:
// through a symbolic link, or with a second hard link, it is emptied instead.
TEST(MalformedInput, EmptiesAnOutputThatHasOtherNames) {
  TempDir dir;
  testing::WriteFile(dir / "in.hex", kBadChecksum);
  testing::WriteFile(dir / "target.asm", "old\n");
  testing::WriteFile(dir / "linked.asm", "old\n");
#ifdef _WIN32  // symbolic links need a privilege on Windows, and Wine makes none
  testing::WriteFile(dir / "via-link.asm", "");
  const char* const outputs[] = {"linked.asm"};
#else
  ASSERT_EQ(::symlink((dir / "target.asm").c_str(), (dir / "via-link.asm").c_str()), 0);
  const char* const outputs[] = {"via-link.asm", "linked.asm"};
#endif
  ASSERT_EQ(::link((dir / "linked.asm").c_str(), (dir / "second.asm").c_str()), 0);
  TConversionOptions options;
  options.addresses = amSkip;
  for (const char* output : outputs) {
    EXPECT_THROW(
        ConvertHexFile(TRunFile::Named(dir / "in.hex"), TRunFile::Named(dir / output), options),
        ERejectedInput)
        << output;
  }
  EXPECT_EQ(testing::ReadFile(dir / "via-link.asm"), "");
#ifndef _WIN32
  EXPECT_EQ(testing::ReadFile(dir / "target.asm"), "");
#endif
  EXPECT_EQ(testing::ReadFile(dir / "linked.asm"), "");
  EXPECT_EQ(testing::ReadFile(dir / "second.asm"), "");
}

// Without warnings, the data mode writes a line whose statements are valid
// from its text alone and checks only the others and what may end the file:
// the errors, their places and messages, the output and the records counted
// must be those of the run that shows warnings.
struct QuietCase {
  const char* name;
  std::string input;
};

void PrintTo(const QuietCase& c, std::ostream* os) {
  *os << c.name;
}

struct QuietRun {
  std::vector<TDiagnostic> errors;
  bool rejected = false;
  std::size_t rejectedErrors = 0;
  std::size_t records = 0;
  std::string output;
};

QuietRun ConvertWithWarnings(const std::string& input, bool warnings) {
  TempDir dir;
  testing::WriteFile(dir / "in.hex", input);
  QuietRun run;
  TConversionOptions options;
  options.warnings = warnings;
  options.diagnostics = [&run](const TDiagnostic& d) {
    if (d.severity == TSeverity::Error) run.errors.push_back(d);
  };
  try {
    const TCheckTotals totals =
        ConvertHexFile(TRunFile::Named(dir / "in.hex"), TRunFile::Named(dir / "out.asm"), options);
    run.records = totals.records;
    EXPECT_EQ(totals.errors, 0u);
    if (!warnings) {
      EXPECT_EQ(totals.warnings, 0u);
    }
  } catch (const ERejectedInput& e) {
    run.rejected = true;
    run.rejectedErrors = e.Errors();
  }
  run.output = testing::Exists(dir / "out.asm") ? testing::ReadFile(dir / "out.asm") : "(none)";
  return run;
}

class DataModeWithoutWarnings : public ::testing::TestWithParam<QuietCase> {};

TEST_P(DataModeWithoutWarnings, ReportsTheErrorsOfTheRunWithWarnings) {
  const QuietRun shown = ConvertWithWarnings(GetParam().input, true);
  const QuietRun quiet = ConvertWithWarnings(GetParam().input, false);
  ASSERT_EQ(quiet.errors.size(), shown.errors.size());
  for (std::size_t i = 0; i < shown.errors.size(); ++i) {
    EXPECT_EQ(quiet.errors[i].line, shown.errors[i].line) << i;
    EXPECT_EQ(quiet.errors[i].column, shown.errors[i].column) << i;
    EXPECT_EQ(quiet.errors[i].message, shown.errors[i].message) << i;
  }
  EXPECT_EQ(quiet.rejected, shown.rejected);
  EXPECT_EQ(quiet.rejectedErrors, shown.rejectedErrors);
  EXPECT_EQ(quiet.records, shown.records);
  EXPECT_EQ(quiet.output, shown.output);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, DataModeWithoutWarnings,
    ::testing::Values(
        // Warnings only: nothing is rejected, every line is written.
        QuietCase{"warningsOnly",
                  "; made by a tool\r\n"
                  ":020000040800F2\r\n"
                  ":0400000000010203F6\r\n"
                  ":0400000000010203F7\r\n"  // the same bytes again, a wrong checksum
                  "\r\n"
                  "text\r\n"
                  ":0A000006010203040506070809FF1F\r\n"  // a type of a tool's own
                  ":00000001FF\r\n"
                  ":020004000405F1\r\n"},
        QuietCase{"badDigitBeforeTheEnd",
                  ":0400000000010203F6\r\n:04000400000G0203F6\r\n:00000001FF\r\n"},
        QuietCase{"shortAndOddLines",
                  ":0400000000010203F6\r\n:0400040000\r\n:03000800AABBC\r\n:00000001FF\r\n"},
        // After the end-of-file record a line that would not assemble gets
        // two errors: the line after the end, and its own fault.
        QuietCase{"badLineAfterTheEnd", ":00000001FF\r\n:0200000001X2FC\r\n"},
        // An end-of-file record of the wrong length still ends the file.
        QuietCase{"badLineAfterALongEnd", ":0100000100FE\r\n:02000000010\r\n"},
        // Lines that look like an end-of-file record but are not one.
        QuietCase{"endThatIsNoRecord",
                  ":000000012\r\n:01000001GGFF\r\n:02000000ZZ\r\n:00000001FF\r\n"},
        QuietCase{"twoEndsThenABadLine", ":00000001FF\r\n:00000001FF\r\n:0200000001\r\n"},
        QuietCase{"smallLetters", ":04000000deadbeefc4\r\n:02000400ab\r\n:00000001ff\r\n"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vantrel
