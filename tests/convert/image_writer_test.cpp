// SPDX-License-Identifier: MIT
// The memory image and the writers of a whole image: bytes placed in any
// order come back sorted and merged; preset sources re-block their data,
// pad word-addressed data with the fill byte, and refuse an image beyond a
// limit before writing a line; the line end is the run's; data lines are the
// same whether the output's block has room for them or not.
#include <gtest/gtest.h>

#include <cstdio>
#include <span>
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

// An image whose lines cross a page of the placed image, every byte value
// among them, and a gap: 320 bytes at 0x1FF00 in records of 16, then 3 bytes
// at 0x20100, then the last 64 of the 320, at 0x20000, which go back.
struct LinesImage {
  std::vector<std::uint8_t> low;   // at 0x1FF00
  std::vector<std::uint8_t> high;  // at 0x20100
  std::string hex;
};

LinesImage MakeLinesImage() {
  LinesImage image;
  for (unsigned i = 0; i < 320; ++i)
    image.low.push_back(static_cast<std::uint8_t>(i * 7 + 3));
  image.high = {0x00, 0xFF, 0x80};
  const auto record = [](unsigned address, std::span<const std::uint8_t> bytes) {
    return HexRecord(0x00, static_cast<std::uint16_t>(address), {bytes.begin(), bytes.end()},
                     {.lineEnd = "\n"});
  };
  const auto upper = [](std::uint16_t value) {
    return HexRecord(0x04, 0, testing::UpperAddress(value), {.lineEnd = "\n"});
  };
  image.hex = upper(1);
  for (unsigned at = 0; at < 256; at += 16)
    image.hex += record(0xFF00 + at, std::span(image.low).subspan(at, 16));
  image.hex += upper(2) + record(0x0100, image.high);
  for (unsigned at = 256; at < 320; at += 16)
    image.hex += record(at - 256, std::span(image.low).subspan(at, 16));
  image.hex += HexRecord(0x01, 0, {}, {.lineEnd = "\n"});
  return image;
}

// `bytes` in lines of `perLine`: the opening, then each byte's text, the
// first one's separator a space.
std::string ByteLines(std::span<const std::uint8_t> bytes, unsigned perLine, const char* opening,
                      const char* separator, const char* after) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char byte[16];
    std::snprintf(byte, sizeof byte, "%s0x%02X%s", i % perLine == 0 ? " " : separator, bytes[i],
                  after);
    if (i % perLine == 0) text += opening;
    text += byte;
    if (i % perLine == perLine - 1 || i + 1 == bytes.size()) text += "\n";
  }
  return text;
}

std::string ExpectedLines(TAddressMode mode, const LinesImage& image, unsigned perLine) {
  if (mode == amAssembler) {  // nasm
    return "; image 0x0001FF00 to 0x00020102, 323 bytes and 192 of fill\nORG 0x0001FF00\n" +
           ByteLines(image.low, perLine, "DB", ",", "") + "TIMES 192 DB 0xFF\n" +
           ByteLines(image.high, perLine, "DB", ",", "");
  }
  if (mode == amCArray) {
    std::vector<std::uint8_t> span = image.low;
    span.resize(span.size() + 192, 0xFF);
    span.insert(span.end(), image.high.begin(), image.high.end());
    return "const unsigned char fw[515] = {\n" + ByteLines(span, perLine, "   ", " ", ",") +
           "};\nconst unsigned long fw_address = 0x0001FF00UL;\n"
           "const unsigned long fw_size = 515UL;\n";
  }
  // org: a statement for each record, an origin where one does not follow on.
  const std::span<const std::uint8_t> low(image.low);
  return " ORG 0x0001FF00\n" + ByteLines(low.first(256), 16, " DB", ",", "") + " ORG 0x00020100\n" +
         ByteLines(image.high, 16, " DB", ",", "") + " ORG 0x00020000\n" +
         ByteLines(low.subspan(256), 16, " DB", ",", "");
}

struct LinesCase {
  TAddressMode mode;
  unsigned bytesPerLine;
  std::size_t blockSize;  // 1: no line has room in the block; 128: some have
};

class DataLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(DataLines, AreTheSameWhereverTheOutputsBlockHasRoom) {
  const LinesCase& c = GetParam();
  const LinesImage image = MakeLinesImage();
  TempDir dir;
  testing::WriteFile(dir / "in.hex", image.hex);
  TConversionOptions options{.addresses = c.mode, .arrayName = "fw"};
  if (c.mode == amAssembler) options.assembler = AssemblerPreset("nasm");
  options.bytesPerLine = c.bytesPerLine;
  options.lineEnd = TLineEnd::Lf;
  options.blockSize = c.blockSize;
  ConvertHexFile(TRunFile::Named(dir / "in.hex"), TRunFile::Named(dir / "out"), options);
  EXPECT_EQ(testing::ReadFile(dir / "out"), ExpectedLines(c.mode, image, c.bytesPerLine));
}

std::vector<LinesCase> AllLinesCases() {
  std::vector<LinesCase> cases;
  for (const std::size_t blockSize : {std::size_t{1}, std::size_t{128}, std::size_t{1} << 20}) {
    for (const unsigned perLine : {1u, 7u, 16u, 255u}) {
      cases.push_back({amAssembler, perLine, blockSize});
      cases.push_back({amCArray, perLine, blockSize});
    }
    cases.push_back({amOrg, 16, blockSize});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, DataLines, ::testing::ValuesIn(AllLinesCases()),
                         [](const ::testing::TestParamInfo<LinesCase>& test) {
                           const char* kind = test.param.mode == amAssembler ? "Nasm"
                                              : test.param.mode == amCArray  ? "CArray"
                                                                             : "Org";
                           return std::string(kind) + "PerLine" +
                                  std::to_string(test.param.bytesPerLine) + "Block" +
                                  std::to_string(test.param.blockSize);
                         });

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
