// SPDX-License-Identifier: MIT
// The memory image and the writers of a whole image: bytes placed in any
// order come back sorted and merged; preset sources re-block their data,
// pad word-addressed data with the fill byte, and refuse an image beyond a
// limit before writing a line; the line end is the run's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/output/assembler_presets.h"
#include "convert/output/image_writer.h"
#include "convert/output/placed_image.h"
#include "tests/support/hex_records.h"
#include "tests/support/temp_dir.h"

namespace vantrel {
namespace {

using testing::HexRecord;
using testing::TempDir;

struct Placed {
  std::uint32_t address;
  std::vector<std::uint8_t> bytes;
};

TEST(PlacedImage, GivesBackTheBytesInAddressOrderWhateverTheOrderPlaced) {
  TPlacedImage image;
  // Backwards, across a page boundary, touching and overlapping (same bytes).
  image.Place(0x20000, std::vector<std::uint8_t>{7, 8});
  image.Place(0x1FFFE, std::vector<std::uint8_t>{5, 6});
  image.Place(0x100, std::vector<std::uint8_t>{1, 2, 3});
  image.Place(0x101, std::vector<std::uint8_t>{2});
  image.Place(0x0FF, std::vector<std::uint8_t>{0});
  const TImageExtent extent = image.Extent();
  EXPECT_EQ(extent.lowest, 0x0FFu);
  EXPECT_EQ(extent.end, 0x20002u);
  EXPECT_EQ(extent.held, 8u);
  EXPECT_EQ(extent.Gaps(), 0x20002u - 0xFF - 8);
  std::vector<Placed> runs;
  image.ForEachRun([&](std::uint32_t address, std::span<const std::uint8_t> bytes) {
    runs.push_back({address, {bytes.begin(), bytes.end()}});
  });
  ASSERT_EQ(runs.size(), 3u);  // the second stretch in two pages
  EXPECT_EQ(runs[0].address, 0x0FFu);
  EXPECT_EQ(runs[0].bytes, (std::vector<std::uint8_t>{0, 1, 2, 3}));
  EXPECT_EQ(runs[1].address, 0x1FFFEu);
  EXPECT_EQ(runs[1].bytes, (std::vector<std::uint8_t>{5, 6}));
  EXPECT_EQ(runs[2].address, 0x20000u);
  EXPECT_EQ(runs[2].bytes, (std::vector<std::uint8_t>{7, 8}));
}

TEST(PlacedImage, ReachesTheTopAddress) {
  TPlacedImage image;
  image.Place(0xFFFFFFFE, std::vector<std::uint8_t>{1, 2});
  EXPECT_EQ(image.Extent().end, 0x100000000u);
  EXPECT_EQ(image.Extent().held, 2u);
}

// A file of two blocks given top block first: 3 bytes at 0x0101 (odd) and
// 2 bytes at 0x0108.
std::string TwoBlocks() {
  return HexRecord(0x00, 0x0108, {0x51, 0x52}, {.lineEnd = "\n"}) +
         HexRecord(0x00, 0x0101, {0x41, 0x42, 0x43}, {.lineEnd = "\n"}) +
         HexRecord(0x01, 0, {}, {.lineEnd = "\n"});
}

struct SourceCase {
  const char* preset;
  unsigned bytesPerLine;
  TLineEnd lineEnd;
  const char* expected;
};

class PresetSource : public ::testing::TestWithParam<SourceCase> {};

TEST_P(PresetSource, IsTheImageInTheAssemblersDialect) {
  const SourceCase& c = GetParam();
  TempDir dir;
  testing::WriteFile(dir / "in.hex", TwoBlocks());
  TConversionOptions options{.addresses = amAssembler, .assembler = AssemblerPreset(c.preset)};
  options.bytesPerLine = c.bytesPerLine;
  options.lineEnd = c.lineEnd;
  options.fill = 0xEE;
  ConvertHexFile(TRunFile::Named(dir / "in.hex"), TRunFile::Named(dir / "out.asm"), options);
  EXPECT_EQ(testing::ReadFile(dir / "out.asm"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Presets, PresetSource,
    ::testing::Values(
        // Binary: one origin, the gap filled, lines of 2 bytes.
        SourceCase{"nasm", 2, TLineEnd::Lf,
                   "; image 0x00000101 to 0x00000109, 5 bytes and 4 of fill\n"
                   "ORG 0x0101\nDB 0x41,0x42\nDB 0x43\nTIMES 4 DB 0xEE\nDB 0x51,0x52\n"},
        SourceCase{"ca65", 16, TLineEnd::CrLf,
                   "; image 0x00000101 to 0x00000109, 5 bytes and 4 of fill\r\n"
                   "\t.org $0101\r\n\t.byte $41,$42,$43\r\n\t.res 4,$EE\r\n\t.byte $51,$52\r\n"},
        // HEX product: an origin for each block.
        SourceCase{"as31", 16, TLineEnd::Lf,
                   "; image 0x00000101 to 0x00000109, 5 bytes\n"
                   "\t.org 0x0101\n\t.db 0x41,0x42,0x43\n\t.org 0x0108\n\t.db 0x51,0x52\n"},
        // Word addressing: origins in words, whole words padded with the fill
        // byte; an odd line length is made even.
        SourceCase{"avra", 3, TLineEnd::Lf,
                   "; image 0x00000101 to 0x00000109, 5 bytes\n\t.cseg\n"
                   "\t.org 0x0080\n\t.db 0xEE,0x41\n\t.db 0x42,0x43\n\t.org 0x0084\n"
                   "\t.db 0x51,0x52\n"},
        SourceCase{"gpasm", 16, TLineEnd::Lf,
                   "; image 0x00000101 to 0x00000109, 5 bytes\n"
                   "\torg 0x0100\n\tdb 0xEE,0x41,0x42,0x43\n\torg 0x0108\n\tdb 0x51,0x52\n"
                   "\tend\n"}),
    [](const ::testing::TestParamInfo<SourceCase>& test) {
      return std::string(test.param.preset);
    });

// Refusals come before a line is written: no output is left.
struct RefusalCase {
  const char* name;
  const char* preset;  // or nullptr for the C array
  std::vector<std::string> records;
  std::uint64_t maxFill;
  const char* message;
};

class ImageRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ImageRefusal, LeavesNoOutputAndNamesTheLimit) {
  const RefusalCase& c = GetParam();
  TempDir dir;
  std::string text;
  for (const std::string& record : c.records)
    text += record + "\n";
  testing::WriteFile(dir / "in.hex", text);
  TConversionOptions options{.arrayName = "fw"};
  options.addresses = c.preset ? amAssembler : amCArray;
  options.assembler = c.preset ? AssemblerPreset(c.preset) : nullptr;
  options.maxFill = c.maxFill;
  options.discardOnFailure = true;
  try {
    ConvertHexFile(TRunFile::Named(dir / "in.hex"), TRunFile::Named(dir / "out"), options);
    FAIL() << "not refused";
  } catch (const EImageRefused& e) {
    EXPECT_EQ(e.Message(), c.message);
  }
  EXPECT_FALSE(testing::Exists(dir / "out"));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ImageRefusal,
    ::testing::Values(
        RefusalCase{"AboveSixteenBits",
                    "z80asm",
                    {HexRecord(0x02, 0, testing::UpperAddress(0x1000)),
                     HexRecord(0x00, 0x0000, {1}), HexRecord(0x01, 0, {})},
                    16 << 20,
                    "image reaches 0x00010000, above z80asm's limit of 64 KiB (addresses up to "
                    "0xFFFF)"},
        RefusalCase{"As31LastAddress",
                    "as31",
                    {HexRecord(0x00, 0xFFFF, {1}), HexRecord(0x01, 0, {})},
                    16 << 20,
                    "image reaches 0x0000FFFF, above as31's limit of 65535 bytes (addresses up "
                    "to 0xFFFE)"},
        RefusalCase{
            "SpanOfLd65",
            "ca65",
            {HexRecord(0x00, 0x0000, {1}), HexRecord(0x00, 0x8000, {2}), HexRecord(0x01, 0, {})},
            16 << 20,
            "image spans 32769 bytes, more than ca65's limit of 26 KiB"},
        RefusalCase{
            "FillAboveMaximum",
            "nasm",
            {HexRecord(0x00, 0x0000, {1}), HexRecord(0x00, 0x1001, {2}), HexRecord(0x01, 0, {})},
            4095,
            "gaps need 4 KiB of fill, more than the 4095 bytes that --max-fill allows"},
        RefusalCase{
            "ArrayFillAboveMaximum",
            nullptr,
            {HexRecord(0x00, 0x0000, {1}), HexRecord(0x00, 0x0102, {2}), HexRecord(0x01, 0, {})},
            100,
            "gaps need 257 bytes of fill, more than the 100 bytes that --max-fill allows"},
        RefusalCase{"NoData",
                    "gas",
                    {HexRecord(0x04, 0, testing::UpperAddress(1)), HexRecord(0x01, 0, {})},
                    16 << 20,
                    "input has no data bytes to place"}),
    [](const ::testing::TestParamInfo<RefusalCase>& test) { return std::string(test.param.name); });

// The line end of every kind, the window's data mode included.
TEST(LineEnd, LfEndsEveryLineOfTheDataMode) {
  TempDir dir;
  testing::WriteFile(dir / "in.hex", HexRecord(0x00, 0, {1, 2}) + "\r\n" + HexRecord(0x00, 2, {3}) +
                                         "\r\n" + HexRecord(0x01, 0, {}) + "\r\n");
  TConversionOptions options;
  options.lineEnd = TLineEnd::Lf;
  ConvertHexFile(TRunFile::Named(dir / "in.hex"), TRunFile::Named(dir / "out"), options);
  EXPECT_EQ(testing::ReadFile(dir / "out"), " DB 0x01,0x02\n DB 0x03\n");
}

}  // namespace
}  // namespace vantrel
