// SPDX-License-Identifier: MIT
// Round trip through real assemblers. Intel HEX files of the shapes that
// toolchains write are generated from a fixed seed, converted, and the output
// is assembled by nasm (both data formats) and by GNU as; the binary must be
// the data bytes of every record with a non-zero count, in file order. A byte
// lost, doubled, reordered or mistyped, or a statement line that an assembler
// refuses, shows here.
//
// The org mode goes through assemblers that place code by ORG: pasmo (both
// data formats) and GNU as with .org and .byte. Generated layouts with gaps,
// 02 and 04 records, addresses that go back and a record that wraps within
// its segment are converted with --addresses=org and assembled; the binary
// must be the memory image that objcopy's own Intel HEX reader makes of the
// same records.
//
// The tools' paths come from the build: VANTREL_NASM, VANTREL_GNU_AS,
// VANTREL_OBJCOPY and, where pasmo was found, VANTREL_PASMO.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/conversion.h"
#include "convert/output/record_line.h"
#include "tests/support/child_process.h"
#include "tests/support/hex_records.h"
#include "tests/support/temp_dir.h"

namespace vantrel {
namespace {

using testing::TempDir;

enum class LineEnd { kCrLf, kLf };
enum class Letters { kUpper, kLower };
// Linear files (ARM, AVR, PIC) use 04 records and a 05 start address;
// segment files (x86, CP/M tools) use 02 records and a 03 start address.
enum class Addressing { kLinear, kSegment };

struct HexShape {
  LineEnd lineEnd;
  Letters letters;
  Addressing addressing;
};

std::string ShapeName(const HexShape& shape) {
  std::string name = shape.lineEnd == LineEnd::kCrLf ? "CrLf" : "Lf";
  name += shape.letters == Letters::kUpper ? "Upper" : "Lower";
  name += shape.addressing == Addressing::kLinear ? "Linear" : "Segment";
  return name;
}

// Names the shape in test names and messages.
void PrintTo(const HexShape& shape, std::ostream* os) {
  *os << ShapeName(shape);
}

// The byte formats both round trips assemble, each named for a trace.
struct FormatCase {
  const char* name;
  TDataFormat format;
};
constexpr FormatCase kBothFormats[] = {{"0xFF", dfPrefixHex}, {"0FFh", dfSuffixHex}};

// A generated file: its text, and the bytes an assembler must make of its
// conversion.
struct HexImage {
  std::string text;
  std::string bytes;
};

class HexWriter {
 public:
  explicit HexWriter(const HexShape& shape) : shape_(shape) {}

  // Appends a record with a correct checksum; a non-zero count's data
  // bytes become part of the expected binary.
  void Record(std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data) {
    using testing::THexLetters;
    image_.text += testing::HexRecord(
        type, address, data,
        {.letters = shape_.letters == Letters::kUpper ? THexLetters::Upper : THexLetters::Lower,
         .lineEnd = shape_.lineEnd == LineEnd::kCrLf ? "\r\n" : "\n"});
    for (std::uint8_t byte : data)
      image_.bytes += static_cast<char>(byte);
  }

  HexImage Take() { return std::move(image_); }

 private:
  HexShape shape_;
  HexImage image_;
};

// The record sizes that toolchains commonly write; every file holds each of
// them, the shortest and longest records, and random sizes in between.
constexpr std::array<std::size_t, 8> kCommonSizes = {16, 20, 24, 28, 30, 32, 64, 255};

HexImage GenerateHex(const HexShape& shape, std::uint32_t seed) {
  std::mt19937 rng(seed);
  const auto below = [&rng](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
  const auto bytes = [&](std::size_t n) {
    std::vector<std::uint8_t> data(n);
    for (auto& byte : data)
      byte = static_cast<std::uint8_t>(rng());
    return data;
  };

  std::vector<std::size_t> sizes(kCommonSizes.begin(), kCommonSizes.end());
  sizes.push_back(1);
  sizes.push_back(19);
  while (sizes.size() < 60) {
    sizes.push_back(below(3) == 0 ? 1 + below(255) : kCommonSizes[below(kCommonSizes.size())]);
  }
  for (std::size_t i = sizes.size() - 1; i > 0; --i) {
    std::swap(sizes[i], sizes[below(static_cast<std::uint32_t>(i + 1))]);
  }

  HexWriter hex(shape);
  const bool linear = shape.addressing == Addressing::kLinear;
  // The upper address part: 04 carries bits 16 to 31 of the address, 02 a
  // paragraph number (the base is 16 times it).
  const auto upper = [&](std::uint16_t value) {
    hex.Record(linear ? 0x04 : 0x02, 0, testing::UpperAddress(value));
  };
  std::uint16_t base = linear ? 0x0800 : 0x1000;
  std::uint32_t address = 0;
  upper(base);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // A new upper address where the 64 KiB window ends, and now and then a
    // jump to another region (boot block, configuration words, EEPROM).
    if (address + sizes[i] > 0x10000 || below(12) == 0) {
      base = static_cast<std::uint16_t>(base + 1 + below(0x100));
      address = below(0x100) * 0x10;
      upper(base);
    }
    hex.Record(0x00, static_cast<std::uint16_t>(address), bytes(sizes[i]));
    address += static_cast<std::uint32_t>(sizes[i]);
  }
  // The start address: 05 a 32-bit linear address, 03 CS and IP.
  hex.Record(linear ? 0x05 : 0x03, 0, bytes(4));
  hex.Record(0x01, 0, {});
  return hex.Take();
}

using testing::RunTool;

// Where two byte strings first differ, for a message that stays short.
std::string FirstDifference(const std::string& actual, const std::string& expected) {
  std::size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i])
    ++i;
  return "binary of " + std::to_string(actual.size()) + " bytes, expected " +
         std::to_string(expected.size()) + "; first difference at offset " + std::to_string(i);
}

// Every statement line opens with the prefix (or, given one, the ORG lines'
// prefix), ends in CR LF and, with a directive this short, keeps within
// MaxOutputLine.
void ExpectStatementLines(const std::string& output, std::string_view prefix,
                          std::string_view orgPrefix = {}) {
  ASSERT_FALSE(output.empty());
  ASSERT_TRUE(output.ends_with("\r\n"));
  std::size_t start = 0;
  while (start < output.size()) {
    const std::size_t end = output.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::string_view line(output.data() + start, end - start);
    ASSERT_TRUE(line.starts_with(prefix) || (!orgPrefix.empty() && line.starts_with(orgPrefix)))
        << "line at offset " << start << ": " << line;
    ASSERT_LE(line.size(), MaxOutputLine) << "line at offset " << start << ": " << line;
    ASSERT_EQ(line.find('\r'), std::string_view::npos) << "line at offset " << start;
    ASSERT_EQ(line.find('\n'), std::string_view::npos) << "line at offset " << start;
    start = end + 2;
  }
}

class AssemblerRoundTrip : public ::testing::TestWithParam<HexShape> {
 protected:
  void SetUp() override {
    const HexShape& shape = GetParam();
    const std::uint32_t seed = 9001 + 8 * static_cast<std::uint32_t>(shape.lineEnd) +
                               4 * static_cast<std::uint32_t>(shape.letters) +
                               static_cast<std::uint32_t>(shape.addressing);
    image_ = GenerateHex(shape, seed);
    testing::WriteFile(input_, image_.text);
  }

  TempDir dir_;
  const std::string input_ = dir_ / "firmware.hex";
  const std::string log_ = dir_ / "tool.log";
  const std::string binary_ = dir_ / "firmware.bin";
  HexImage image_;
};

TEST_P(AssemblerRoundTrip, NasmAssemblesBothFormatsToTheRecordBytes) {
  for (const auto& f : kBothFormats) {
    SCOPED_TRACE(f.name);
    const std::string source = dir_ / "firmware.asm";
    ConvertHexFile(TRunFile::Named(input_), TRunFile::Named(source),
                   {.directiveText = "DB", .format = f.format});
    ExpectStatementLines(testing::ReadFile(source), " DB ");

    const std::string failure = RunTool({VANTREL_NASM, "-f", "bin", "-o", binary_, source}, log_);
    ASSERT_EQ(failure, "");
    const std::string binary = testing::ReadFile(binary_);
    EXPECT_TRUE(binary == image_.bytes) << FirstDifference(binary, image_.bytes);
  }
}

TEST_P(AssemblerRoundTrip, GnuAsAssemblesTheRecordBytes) {
  const std::string source = dir_ / "firmware.s";
  const std::string object = dir_ / "firmware.o";
  ConvertHexFile(TRunFile::Named(input_), TRunFile::Named(source),
                 {.directiveText = ".byte", .format = dfPrefixHex});
  ExpectStatementLines(testing::ReadFile(source), " .byte ");

  ASSERT_EQ(RunTool({VANTREL_GNU_AS, "-o", object, source}, log_), "");
  ASSERT_EQ(RunTool({VANTREL_OBJCOPY, "-O", "binary", "-j", ".text", object, binary_}, log_), "");
  const std::string binary = testing::ReadFile(binary_);
  EXPECT_TRUE(binary == image_.bytes) << FirstDifference(binary, image_.bytes);
}

std::vector<HexShape> AllShapes() {
  std::vector<HexShape> shapes;
  for (LineEnd lineEnd : {LineEnd::kCrLf, LineEnd::kLf})
    for (Letters letters : {Letters::kUpper, Letters::kLower})
      for (Addressing addressing : {Addressing::kLinear, Addressing::kSegment})
        shapes.push_back({lineEnd, letters, addressing});
  return shapes;
}

INSTANTIATE_TEST_SUITE_P(Shapes, AssemblerRoundTrip, ::testing::ValuesIn(AllShapes()),
                         [](const ::testing::TestParamInfo<HexShape>& test) {
                           return ShapeName(test.param);
                         });

// The org mode. A layout is a set of blocks, each a run of data records
// whose bytes follow on, at addresses of the generator's choosing; each
// record's address is written with the case's address records (04: the
// address's upper 16 bits; 02: a segment, chosen at random among those whose
// 64 KiB hold the record, so the 02 records change while the data may still
// follow on).
//
// What each assembler takes decides the layouts it gets. pasmo keeps the low
// 16 bits of an address and writes its binary from the lowest address used,
// gaps filled with zeros: within one 64 KiB window (address >> 16) that is
// the image the records describe, at any ORG order. GNU as refuses a .org
// that moves backwards and counts .org from the start of the section, so its
// object's .text holds zeros from address 0 up to the lowest byte, then the
// image; objcopy -O binary -j .text writes it as it is, and the test compares
// the image from the lowest address on (the zeros before it, too). The
// windows stay low so that those zeros stay small.
enum class Tools { kBoth, kPasmo, kGnuAs };
enum class Order { kAscending, kShuffled };

struct OrgCase {
  const char* id;  // the test name
  const char* name;
  HexShape shape;
  std::uint32_t window;   // the 64 KiB window of the lowest address
  std::uint32_t windows;  // the windows the data spread over, from `window`
  Order order;            // kAscending: as laid out (a wrapping record first); kShuffled:
                          // blocks out of address order, so addresses go back
  bool wraps;             // 02 files: one record runs past its segment's end
  Tools tools;
  std::uint32_t seed;
};

void PrintTo(const OrgCase& c, std::ostream* os) {
  *os << c.name;
}

// A generated file and its twin for the oracle: the same records, except that
// a record that wraps within its segment is written as two, split where its
// offsets wrap (objcopy's reader, like python3-intelhex, runs a record on
// past the end of its segment).
struct OrgImage {
  std::string text;
  std::string oracleText;
  std::uint64_t lowest = 0;  // the lowest address that holds a byte
};

OrgImage GenerateOrgHex(const OrgCase& c) {
  std::mt19937 rng(c.seed);
  const auto below = [&rng](std::uint64_t n) { return static_cast<std::uint32_t>(rng() % n); };
  const auto bytes = [&](std::size_t n) {
    std::vector<std::uint8_t> data(n);
    for (auto& byte : data)
      byte = static_cast<std::uint8_t>(rng());
    return data;
  };
  const auto recordSize = [&]() -> std::size_t {
    return below(3) == 0 ? 1 + below(255) : kCommonSizes[below(kCommonSizes.size())];
  };

  struct Block {
    std::uint64_t start;
    std::vector<std::vector<std::uint8_t>> records;
    bool wraps = false;
  };
  std::vector<Block> blocks;
  const std::uint64_t low = std::uint64_t{c.window} << 16;
  std::uint64_t limit = low + (std::uint64_t{c.windows} << 16);
  std::uint64_t lowest = low + below(0x400);
  if (c.wraps) {
    // The segment is the window itself: the record holds the window's last
    // `head` bytes and then its first `tail`.
    const std::uint32_t head = 1 + below(127);
    const std::uint32_t tail = 1 + below(127);
    blocks.push_back({low + 0x10000 - head, {bytes(head + tail)}, true});
    limit = low + 0x10000 - head;
    lowest = low;
    // The other blocks start after the wrapped tail.
    blocks.push_back({low + tail + below(0x400), {bytes(recordSize())}});
  } else {
    blocks.push_back({lowest, {bytes(recordSize())}});
  }
  std::uint64_t cursor = blocks.back().start + blocks.back().records[0].size();
  for (int i = 0; i < 16; ++i) {
    // No gap (the block follows on), a few bytes, or a larger hole.
    const std::uint32_t pick = below(4);
    std::uint64_t start = cursor + (pick == 0 ? 0 : pick == 1 ? 1 + below(15) : 16 + below(0x1000));
    std::vector<std::vector<std::uint8_t>> records(1 + below(4));
    for (auto& data : records)
      data = bytes(recordSize());
    if (c.windows > 1 && i == 8) {
      // Into the next window: a record that starts below its end and runs past it.
      start = std::max(cursor, (cursor | 0xFFFF) + 1 - (1 + below(64)));
      records[0] = bytes(65 + below(191));
    }
    std::uint64_t end = start;
    for (const auto& data : records)
      end += data.size();
    if (end > limit) break;
    blocks.push_back({start, std::move(records)});
    cursor = end;
  }
  if (c.order == Order::kShuffled) {
    std::shuffle(blocks.begin(), blocks.end(), rng);
    const auto byStart = [](const Block& a, const Block& b) { return a.start < b.start; };
    if (std::is_sorted(blocks.begin(), blocks.end(), byStart))
      std::swap(blocks.front(), blocks.back());
  }

  HexWriter file(c.shape);
  HexWriter twin(c.shape);
  const auto both = [&](std::uint8_t type, std::uint64_t offset,
                        const std::vector<std::uint8_t>& data) {
    file.Record(type, static_cast<std::uint16_t>(offset), data);
    twin.Record(type, static_cast<std::uint16_t>(offset), data);
  };
  const bool linear = c.shape.addressing == Addressing::kLinear;
  std::optional<std::uint32_t> upper;  // the value of the last 02 or 04 record
  const auto setUpper = [&](std::uint32_t value) {
    if (upper == value && below(6) != 0) return;  // now and then the same value again
    upper = value;
    both(linear ? 0x04 : 0x02, 0,
         {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)});
  };
  for (const Block& block : blocks) {
    std::uint64_t address = block.start;
    for (const auto& data : block.records) {
      if (block.wraps) {
        setUpper(c.window << 12);
        const std::uint64_t offset = address - low;
        const auto split = data.begin() + static_cast<std::ptrdiff_t>(0x10000 - offset);
        file.Record(0x00, static_cast<std::uint16_t>(offset), data);
        twin.Record(0x00, static_cast<std::uint16_t>(offset), {data.begin(), split});
        twin.Record(0x00, 0, {split, data.end()});
      } else if (linear) {
        setUpper(static_cast<std::uint32_t>(address >> 16));
        both(0x00, address & 0xFFFF, data);
      } else {
        // The segments whose 64 KiB hold the whole record: the current one
        // where it is among them (mostly), else one of them at random.
        const std::uint64_t end = address + data.size();
        const auto first =
            static_cast<std::uint32_t>(end > 0x10000 ? (end - 0x10000 + 15) / 16 : 0);
        const auto last = static_cast<std::uint32_t>(address / 16);
        std::uint32_t segment = upper.value_or(0);
        if (!upper || segment < first || segment > last || below(3) == 0)
          segment = first + below(last - first + 1);
        setUpper(segment);
        both(0x00, address - std::uint64_t{segment} * 16, data);
      }
      address += data.size();
    }
  }
  // The start address: 05 a 32-bit linear address, 03 CS and IP.
  both(linear ? 0x05 : 0x03, 0, bytes(4));
  both(0x01, 0, {});
  return {file.Take().text, twin.Take().text, lowest};
}

class OrgRoundTrip : public ::testing::TestWithParam<OrgCase> {
 protected:
  void SetUp() override {
    const OrgCase& c = GetParam();
    // The layouts each assembler takes (above).
    if (c.tools != Tools::kGnuAs) {
      ASSERT_EQ(c.windows, 1u) << "pasmo keeps 16 address bits";
    }
    if (c.tools != Tools::kPasmo) {
      ASSERT_TRUE(c.order == Order::kAscending && !c.wraps) << "GNU as moves forward only";
    }
    image_ = GenerateOrgHex(c);
    testing::WriteFile(input_, image_.text);
    testing::WriteFile(oracleInput_, image_.oracleText);
    ASSERT_EQ(RunTool({VANTREL_OBJCOPY, "-I", "ihex", "-O", "binary", "--gap-fill", "0",
                       oracleInput_, oracleBinary_},
                      log_),
              "");
    expected_ = testing::ReadFile(oracleBinary_);
    ASSERT_FALSE(expected_.empty());
  }

  // Converts the input with --addresses=org into `source`; a generated file
  // is well-formed, so the run reports nothing.
  void Convert(const std::string& source, const std::string& directive,
               const std::string& orgDirective, TDataFormat format) {
    std::vector<TDiagnostic> seen;
    ConvertHexFile(TRunFile::Named(input_), TRunFile::Named(source),
                   {.directiveText = directive,
                    .format = format,
                    .addresses = amOrg,
                    .orgDirective = orgDirective,
                    .diagnostics = [&seen](const TDiagnostic& d) { seen.push_back(d); }});
    for (const TDiagnostic& d : seen)
      ADD_FAILURE() << "line " << d.line << ":" << d.column << ": " << d.message;
    const std::string output = testing::ReadFile(source);
    const std::string orgPrefix = " " + orgDirective + " ";
    ExpectStatementLines(output, " " + directive + " ", orgPrefix);
    EXPECT_TRUE(output.starts_with(orgPrefix)) << "no ORG line before the first data";
  }

  TempDir dir_;
  const std::string input_ = dir_ / "firmware.hex";
  const std::string oracleInput_ = dir_ / "oracle.hex";
  const std::string oracleBinary_ = dir_ / "oracle.bin";
  const std::string log_ = dir_ / "tool.log";
  const std::string binary_ = dir_ / "firmware.bin";
  OrgImage image_;
  std::string expected_;  // the image from the lowest address to the highest
};

#ifdef VANTREL_PASMO
class PasmoOrgRoundTrip : public OrgRoundTrip {};

TEST_P(PasmoOrgRoundTrip, PlacesBothFormatsAtTheRecordAddresses) {
  for (const auto& f : kBothFormats) {
    SCOPED_TRACE(f.name);
    const std::string source = dir_ / "firmware.asm";
    Convert(source, "DB", "ORG", f.format);
    ASSERT_EQ(RunTool({VANTREL_PASMO, "--bin", source, binary_}, log_), "");
    // With 16-bit addresses, a wrap's second part lands where it belongs with
    // or without its ORG line; a statement that runs on past 0xFFFF (a record
    // not split at its wrap) draws pasmo's warning.
    EXPECT_EQ(testing::ReadFile(log_), "");
    const std::string binary = testing::ReadFile(binary_);
    EXPECT_TRUE(binary == expected_) << FirstDifference(binary, expected_);
  }
}
#endif

class GnuAsOrgRoundTrip : public OrgRoundTrip {};

TEST_P(GnuAsOrgRoundTrip, PlacesTheBytesAtTheRecordAddresses) {
  const std::string source = dir_ / "firmware.s";
  const std::string object = dir_ / "firmware.o";
  Convert(source, ".byte", ".org", dfPrefixHex);
  ASSERT_EQ(RunTool({VANTREL_GNU_AS, "-o", object, source}, log_), "");
  ASSERT_EQ(RunTool({VANTREL_OBJCOPY, "-O", "binary", "-j", ".text", object, binary_}, log_), "");
  const std::string binary = testing::ReadFile(binary_);
  ASSERT_EQ(binary.size(), image_.lowest + expected_.size()) << "the image ends at another address";
  EXPECT_EQ(binary.find_first_not_of('\0'), image_.lowest) << "a byte before the lowest address";
  const std::string image = binary.substr(image_.lowest);
  EXPECT_TRUE(image == expected_) << FirstDifference(image, expected_);
}

constexpr HexShape kCrLfUpperLinear{LineEnd::kCrLf, Letters::kUpper, Addressing::kLinear};
constexpr HexShape kLfLowerLinear{LineEnd::kLf, Letters::kLower, Addressing::kLinear};
constexpr HexShape kCrLfLowerSegment{LineEnd::kCrLf, Letters::kLower, Addressing::kSegment};
constexpr HexShape kLfUpperSegment{LineEnd::kLf, Letters::kUpper, Addressing::kSegment};

const OrgCase kOrgCases[] = {
    {"LinearLow", "04 records, gaps, ORG lines of 4 digits", kCrLfUpperLinear, 0, 1,
     Order::kAscending, false, Tools::kBoth, 7101},
    {"LinearHigh", "04 records, gaps, ORG lines of 8 digits", kLfLowerLinear, 2, 1,
     Order::kAscending, false, Tools::kBoth, 7102},
    {"LinearAcrossWindows", "a record that runs on across 64 KiB, a new 04 value after it",
     kCrLfUpperLinear, 0, 2, Order::kAscending, false, Tools::kGnuAs, 7103},
    {"SegmentLow", "02 records that change under data that may follow on", kLfUpperSegment, 0, 1,
     Order::kAscending, false, Tools::kBoth, 7104},
    {"SegmentHigh", "02 records, ORG lines of 8 digits", kCrLfLowerSegment, 1, 1, Order::kAscending,
     false, Tools::kBoth, 7105},
    {"SegmentAcrossWindows", "02 records over two windows", kLfUpperSegment, 1, 2,
     Order::kAscending, false, Tools::kGnuAs, 7106},
    {"LinearBack", "addresses that go back", kLfLowerLinear, 1, 1, Order::kShuffled, false,
     Tools::kPasmo, 7107},
    {"SegmentWrap", "a record whose offsets wrap within its segment", kCrLfLowerSegment, 1, 1,
     Order::kAscending, true, Tools::kPasmo, 7108},
    {"SegmentWrapAndBack", "a wrap and addresses that go back, segment 0", kLfUpperSegment, 0, 1,
     Order::kShuffled, true, Tools::kPasmo, 7109},
};

std::vector<OrgCase> OrgCasesFor(Tools tools) {
  std::vector<OrgCase> cases;
  for (const OrgCase& c : kOrgCases)
    if (c.tools == Tools::kBoth || c.tools == tools) cases.push_back(c);
  return cases;
}

std::string OrgCaseId(const ::testing::TestParamInfo<OrgCase>& info) {
  return info.param.id;
}

#ifdef VANTREL_PASMO
INSTANTIATE_TEST_SUITE_P(Layouts, PasmoOrgRoundTrip,
                         ::testing::ValuesIn(OrgCasesFor(Tools::kPasmo)), OrgCaseId);
#endif
INSTANTIATE_TEST_SUITE_P(Layouts, GnuAsOrgRoundTrip,
                         ::testing::ValuesIn(OrgCasesFor(Tools::kGnuAs)), OrgCaseId);

}  // namespace
}  // namespace vantrel
