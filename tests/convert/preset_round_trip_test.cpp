// SPDX-License-Identifier: MIT
// Round trip of every assembler preset through its real assembler. Layouts
// of data (gaps, address and start records of both kinds, a record that
// wraps within its segment, records whose addresses go back, odd lengths at
// odd addresses, data given twice) are generated from a fixed seed, in a low
// form (below 64 KiB) and a wide one (above it); each is converted with each
// preset and assembled with the command the preset is made for. The product
// must be the memory image that python3-intelhex reads from the same records
// (compare_image.py); an image above a preset's limit must be refused, with
// no output left and a message that names the limit.
//
// The tools' paths come from the build (preset_tools.h, a table of program
// name and path), as do VANTREL_PYTHON3 and VANTREL_COMPARE_IMAGE, the
// comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion.h"
#include "convert/output/assembler_presets.h"
#include "convert/output/image_writer.h"
#include "preset_tools.h"
#include "tests/support/child_process.h"
#include "tests/support/hex_records.h"
#include "tests/support/temp_dir.h"

namespace vantrel {
namespace {

using testing::TempDir;

std::string Tool(std::string_view name) {
  for (const auto& [tool, path] : kPresetTools) {
    if (tool == name) return std::string(path);
  }
  ADD_FAILURE() << name << " is not among the build's tools";
  return std::string(name);
}

// A toolchain: the preset, and the command that assembles its output (OUT,
// PRODUCT and OBJ stand for the files), what it makes, and in which file.
struct Toolchain {
  const char* name;
  const char* preset;
  std::vector<std::vector<std::string>> commands;
  bool hexProduct;
  bool words;  // the product may hold a pad to whole words
  const char* source = "out.asm";
  const char* product = "out.bin";
};

const std::vector<Toolchain>& Toolchains() {
  static const std::vector<Toolchain> chains = {
      {"nasm", "nasm", {{"nasm", "-f", "bin", "-o", "PRODUCT", "OUT"}}, false, false},
      {"gas_x86",
       "gas",
       {{"as", "-o", "OBJ", "OUT"}, {"objcopy", "-O", "binary", "OBJ", "PRODUCT"}},
       false,
       false,
       "out.s"},
      {"gas_arm",
       "gas",
       {{"arm-none-eabi-as", "-o", "OBJ", "OUT"},
        {"arm-none-eabi-objcopy", "-O", "binary", "OBJ", "PRODUCT"}},
       false,
       false,
       "out.s"},
      {"gas_avr",
       "gas",
       {{"avr-as", "-o", "OBJ", "OUT"}, {"avr-objcopy", "-O", "binary", "OBJ", "PRODUCT"}},
       false,
       false,
       "out.s"},
      {"pasmo", "pasmo", {{"pasmo", "--bin", "OUT", "PRODUCT"}}, false, false},
      {"z80asm", "z80asm", {{"z80asm", "-o", "PRODUCT", "OUT"}}, false, false},
      {"sdas8051",
       "sdas",
       {{"sdas8051", "-o", "OBJ", "OUT"}, {"sdld", "-i", "PRODUCT", "OBJ"}},
       true,
       false,
       "out.asm",
       "out.ihx"},
      {"sdasz80",
       "sdas",
       {{"sdasz80", "-o", "OBJ", "OUT"}, {"sdldz80", "-i", "PRODUCT", "OBJ"}},
       true,
       false,
       "out.asm",
       "out.ihx"},
      {"as31", "as31", {{"as31", "-Fhex", "OUT"}}, true, false, "out.asm", "out.hex"},
      {"avra", "avra", {{"avra", "OUT"}}, true, true, "out.asm", "out.hex"},
      {"gpasm",
       "gpasm",
       {{"gpasm", "-p", "p18f4550", "-o", "PRODUCT", "OUT"}},
       true,
       true,
       "out.asm",
       "out.hex"},
      {"ca65",
       "ca65",
       {{"ca65", "-o", "OBJ", "OUT"}, {"ld65", "-t", "none", "-o", "PRODUCT", "OBJ"}},
       false,
       false,
       "out.s"},
      {"64tass", "64tass", {{"64tass", "--nostart", "-o", "PRODUCT", "OUT"}}, false, false},
      {"acme", "acme", {{"acme", "-f", "plain", "-o", "PRODUCT", "OUT"}}, false, false},
      {"dasm", "dasm", {{"dasm", "OUT", "-f3", "-oPRODUCT"}}, false, false},
      {"xa", "xa", {{"xa", "-o", "PRODUCT", "OUT"}}, false, false},
  };
  return chains;
}

// The layouts. Each is blocks of data at absolute addresses, written as
// records of varied lengths in the order the layout says, with 04 (linear)
// or 02 (segment) records wherever the upper address changes.
enum class Form { kLow, kWide };

struct Layout {
  const char* name;
  bool segments;   // 02 and 03 records instead of 04 and 05
  bool backwards;  // blocks, and the records of each, from the top down
  bool wraps;      // one record runs past its segment's end and wraps to its start
  bool oddEdges;   // the image starts and ends at odd addresses, odd lengths
  bool repeats;    // one record is given twice
  bool bothKinds;  // both kinds of address record in one file
  std::uint32_t seed;
};

constexpr Layout kLayouts[] = {
    {"GapsLinear", false, false, false, false, false, false, 11},
    {"GapsSegment", true, false, false, false, false, false, 12},
    {"Backwards", false, true, false, false, false, false, 13},
    {"WrapSegment", true, false, true, false, false, false, 14},
    {"OddEdges", false, false, false, true, false, false, 15},
    {"OddEdgesBackwards", true, true, false, true, false, false, 16},
    {"RepeatedRecord", false, false, false, false, true, false, 17},
    {"EveryRecordType", false, false, false, true, false, true, 18},
};

// A generated input and its twin for the oracle: the same records, except
// that a record that wraps within its segment is written as two, split where
// its offsets wrap (python3-intelhex runs a record on past its segment).
struct Generated {
  std::string text;
  std::string oracle;
  std::uint64_t lowest = UINT64_MAX;
  std::uint64_t highest = 0;
  std::set<std::uint64_t> held;  // the addresses that hold a byte
};

class RecordWriter {
 public:
  RecordWriter(bool segments, Generated& out) : segments_(segments), out_(out) {}

  // Data at `address`, within one 64 KiB window.
  void Data(std::uint64_t address, const std::vector<std::uint8_t>& bytes) {
    Upper(static_cast<std::uint16_t>(address >> 16));
    const std::string record =
        testing::HexRecord(0x00, static_cast<std::uint16_t>(address), bytes, {.lineEnd = "\n"});
    out_.text += record;
    out_.oracle += record;
    out_.lowest = std::min(out_.lowest, address);
    out_.highest = std::max(out_.highest, address + bytes.size() - 1);
    for (std::size_t i = 0; i < bytes.size(); ++i)
      out_.held.insert(address + i);
  }

  // A record at the window's offset `offset` that runs past its end.
  void Wrapping(std::uint16_t window, std::uint16_t offset,
                const std::vector<std::uint8_t>& bytes) {
    Upper(window);
    out_.text += testing::HexRecord(0x00, offset, bytes, {.lineEnd = "\n"});
    const std::size_t head = 0x10000 - offset;
    out_.oracle += testing::HexRecord(
        0x00, offset, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + head),
        {.lineEnd = "\n"});
    out_.oracle += testing::HexRecord(
        0x00, 0, std::vector<std::uint8_t>(bytes.begin() + head, bytes.end()), {.lineEnd = "\n"});
    out_.lowest = std::min(out_.lowest, std::uint64_t{window} << 16);
    for (std::size_t i = 0; i < bytes.size(); ++i)
      out_.held.insert((std::uint64_t{window} << 16) | ((offset + i) & 0xFFFF));
    out_.highest = std::max(out_.highest, (std::uint64_t{window} << 16) | 0xFFFF);
  }

  // Data given again, the same bytes: the input only, since the oracle's
  // reader refuses any data given twice.
  void Repeat(std::uint64_t address, const std::vector<std::uint8_t>& bytes) {
    Upper(static_cast<std::uint16_t>(address >> 16));
    out_.text +=
        testing::HexRecord(0x00, static_cast<std::uint16_t>(address), bytes, {.lineEnd = "\n"});
  }

  void Other(std::uint8_t type, const std::vector<std::uint8_t>& bytes) {
    const std::string record = testing::HexRecord(type, 0, bytes, {.lineEnd = "\n"});
    out_.text += record;
    out_.oracle += record;
  }

  // Both kinds of address record in one file: a 02 that gives the same base.
  void SegmentToo(std::uint16_t window) {
    Other(0x02, testing::UpperAddress(static_cast<std::uint16_t>(window << 12)));
    upper_ = window;
  }

 private:
  void Upper(std::uint16_t window) {
    if (upper_ == window) return;
    upper_ = window;
    Other(segments_ ? 0x02 : 0x04,
          testing::UpperAddress(segments_ ? static_cast<std::uint16_t>(window << 12) : window));
  }

  bool segments_;
  Generated& out_;
  int upper_ = -1;
};

Generated Generate(const Layout& layout, Form form) {
  std::mt19937 rng(layout.seed + (form == Form::kWide ? 100 : 0));
  const auto below = [&rng](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
  const auto bytes = [&](std::size_t n) {
    std::vector<std::uint8_t> data(n);
    for (auto& byte : data)
      byte = static_cast<std::uint8_t>(rng());
    return data;
  };
  // Blocks: [start, length), apart by gaps; the wide form spreads them over
  // windows up from 0x00030000, below 1 MiB, where 02 records reach.
  struct Block {
    std::uint64_t start;
    std::size_t length;
  };
  std::vector<Block> blocks;
  std::uint64_t at = form == Form::kWide ? 0x00030000 + below(0x100) : 0x0100 + below(0x100);
  if (!layout.oddEdges) at &= ~std::uint64_t{1};
  if (layout.oddEdges) at |= 1;
  for (int i = 0; i < 6; ++i) {
    std::size_t length = 1 + below(form == Form::kWide ? 3000 : 700);
    if (layout.oddEdges) length |= 1;
    // A block does not cross a window; the wide form starts new windows.
    const std::uint64_t windowEnd = (at | 0xFFFF) + 1;
    if (at + length > windowEnd) length = static_cast<std::size_t>(windowEnd - at);
    blocks.push_back({at, length});
    at += length + 1 + below(form == Form::kWide && i == 2 ? 0x30000 : 0x300);
    if (layout.oddEdges) at |= 1;
  }
  Generated out;
  RecordWriter writer(layout.segments, out);
  if (layout.wraps) {
    // Low: the segment at 0 wraps from its top into its bottom; wide: the
    // segment of the window 0x0003.
    const std::uint16_t window = form == Form::kWide ? 0x0003 : 0x0000;
    writer.Wrapping(window, static_cast<std::uint16_t>(0x10000 - 1 - below(20)), bytes(40));
  }
  if (layout.backwards) std::reverse(blocks.begin(), blocks.end());
  std::vector<std::uint8_t> repeated;
  std::uint64_t repeatedAt = 0;
  for (const Block& block : blocks) {
    // Records of varied lengths, odd ones among them.
    std::vector<std::pair<std::uint64_t, std::size_t>> records;
    for (std::uint64_t a = block.start; a < block.start + block.length;) {
      const std::size_t n =
          std::min<std::size_t>(1 + below(below(4) == 0 ? 255 : 33),
                                static_cast<std::size_t>(block.start + block.length - a));
      records.push_back({a, n});
      a += n;
    }
    if (layout.backwards) std::reverse(records.begin(), records.end());
    for (const auto& [a, n] : records) {
      const std::vector<std::uint8_t> data = bytes(n);
      writer.Data(a, data);
      if (repeated.empty()) {
        repeated = data;
        repeatedAt = a;
      }
    }
    if (layout.bothKinds && &block == &blocks[2])
      writer.SegmentToo(static_cast<std::uint16_t>(blocks[3].start >> 16));
  }
  if (layout.repeats) writer.Repeat(repeatedAt, repeated);
  // One start record: a second of the other kind would contradict it.
  writer.Other(layout.segments ? 0x03 : 0x05, bytes(4));
  writer.Other(0x01, {});
  return out;
}

// Runs a tool in `dir`, its messages into dir/tool.log (testing::RunTool).
std::string RunTool(const std::vector<std::string>& argv, const std::string& dir) {
  return testing::RunTool(argv, dir + "/tool.log", dir);
}

struct RoundTripCase {
  const Toolchain* chain;
  const Layout* layout;
  Form form;
};

std::string CaseName(const RoundTripCase& c) {
  return std::string(c.chain->name) + "_" + c.layout->name +
         (c.form == Form::kWide ? "_Wide" : "_Low");
}

void PrintTo(const RoundTripCase& c, std::ostream* os) {
  *os << CaseName(c);
}

class PresetRoundTrip : public ::testing::TestWithParam<RoundTripCase> {
 protected:
  TempDir dir_;
};

TEST_P(PresetRoundTrip, ProductIsTheImageOrTheImageIsRefused) {
  const RoundTripCase& c = GetParam();
  const TAssemblerPreset* preset = AssemblerPreset(c.chain->preset);
  ASSERT_NE(preset, nullptr);
  const Generated generated = Generate(*c.layout, c.form);
  const std::string input = dir_ / "input.hex";
  const std::string oracle = dir_ / "oracle.hex";
  const std::string source = dir_ / c.chain->source;
  testing::WriteFile(input, generated.text);
  testing::WriteFile(oracle, generated.oracle);
  TConversionOptions options{.addresses = amAssembler, .assembler = preset};
  options.fill = 0xA5;  // not the default, so that a default in the way shows
  options.discardOnFailure = true;
  options.bytesPerLine = 1 + c.layout->seed % 40;
  std::vector<TDiagnostic> errors;
  options.diagnostics = [&](const TDiagnostic& d) {
    if (d.severity == TSeverity::Error) errors.push_back(d);
  };

  const bool aboveLimit = generated.highest >= preset->addressLimit;
  if (aboveLimit ||
      (preset->spanLimit != 0 && generated.highest - generated.lowest + 1 > preset->spanLimit)) {
    try {
      ConvertHexFile(TRunFile::Named(input), TRunFile::Named(source), options);
      FAIL() << "an image up to " << generated.highest << " was not refused";
    } catch (const EImageRefused& e) {
      const std::uint64_t limit = aboveLimit ? preset->addressLimit : preset->spanLimit;
      EXPECT_NE(e.Message().find("limit of " + SizeText(limit)), std::string::npos) << e.Message();
    }
    RecordProperty("outcome", "refused");
    EXPECT_FALSE(std::filesystem::exists(source));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                            std::filesystem::directory_iterator()),
              2);  // the input and the oracle alone
    return;
  }
  ConvertHexFile(TRunFile::Named(input), TRunFile::Named(source), options);
  ASSERT_TRUE(errors.empty()) << errors.front().message;
  for (std::vector<std::string> command : c.chain->commands) {
    command[0] = Tool(command[0]);
    for (std::string& arg : command) {
      for (const auto& [mark, file] :
           {std::pair{"OUT", c.chain->source}, {"PRODUCT", c.chain->product}, {"OBJ", "out.o"}}) {
        if (const std::size_t at = arg.find(mark); at != std::string::npos && arg != command[0])
          arg.replace(at, std::string_view(mark).size(), file);
      }
    }
    ASSERT_EQ(RunTool(command, dir_.path()), "") << testing::ReadFile(source).substr(0, 2000);
  }
  std::vector<std::string> compare = {VANTREL_PYTHON3,
                                      VANTREL_COMPARE_IMAGE,
                                      oracle,
                                      dir_ / c.chain->product,
                                      c.chain->hexProduct ? "hex" : "binary",
                                      "0xA5"};
  if (c.chain->words) compare.push_back("words");
  EXPECT_EQ(RunTool(compare, dir_.path()), "");
  RecordProperty("outcome", "assembled");
}

std::vector<RoundTripCase> AllCases() {
  std::vector<RoundTripCase> cases;
  for (const Toolchain& chain : Toolchains())
    for (const Layout& layout : kLayouts)
      for (Form form : {Form::kLow, Form::kWide})
        cases.push_back({&chain, &layout, form});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Presets, PresetRoundTrip, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<RoundTripCase>& test) {
                           return CaseName(test.param);
                         });

// The C array: compiled by gcc -std=c99 -Wall -Werror with a program that
// writes the array's bytes and its address; the bytes must be the image with
// its gaps filled, and the warning must count the bytes filled.
constexpr std::string_view kArrayPrinter =
    "#include <stdio.h>\n"
    "extern const unsigned char image[];\n"
    "extern const unsigned long image_address, image_size;\n"
    "int main(int argc, char **argv) {\n"
    "  FILE *f = fopen(argv[1], \"wb\");\n"
    "  if (argc < 2 || !f || fwrite(image, 1, image_size, f) != image_size) return 1;\n"
    "  printf(\"%lu\", image_address);\n"
    "  return fclose(f) != 0;\n"
    "}\n";

class CArrayRoundTrip : public ::testing::TestWithParam<std::pair<const Layout*, Form>> {
 protected:
  TempDir dir_;
};

TEST_P(CArrayRoundTrip, CompiledArrayHoldsTheImage) {
  const auto& [layout, form] = GetParam();
  const Generated generated = Generate(*layout, form);
  testing::WriteFile(dir_ / "input.hex", generated.text);
  testing::WriteFile(dir_ / "oracle.hex", generated.oracle);
  testing::WriteFile(dir_ / "main.c", kArrayPrinter);
  TConversionOptions options{.addresses = amCArray, .arrayName = "image"};
  options.fill = 0x5A;
  options.bytesPerLine = 1 + layout->seed % 20;
  std::vector<TDiagnostic> found;
  options.diagnostics = [&](const TDiagnostic& d) { found.push_back(d); };
  ConvertHexFile(TRunFile::Named(dir_ / "input.hex"), TRunFile::Named(dir_ / "image.c"), options);

  const std::uint64_t gaps = generated.highest - generated.lowest + 1 - generated.held.size();
  const auto filled = std::find_if(found.begin(), found.end(), [](const TDiagnostic& d) {
    return d.message.starts_with("filled ");
  });
  if (gaps == 0) {
    EXPECT_EQ(filled, found.end());
  } else {
    ASSERT_NE(filled, found.end());
    EXPECT_EQ(filled->message,
              "filled " + std::to_string(gaps) + " gap bytes of the C array with 0x5A");
    EXPECT_EQ(filled->severity, TSeverity::Warning);
  }
  ASSERT_EQ(
      RunTool({Tool("gcc"), "-std=c99", "-Wall", "-Werror", "-o", "printer", "main.c", "image.c"},
              dir_.path()),
      "");
  ASSERT_EQ(RunTool({dir_ / "printer", "image.bin"}, dir_.path()), "");
  EXPECT_EQ(testing::ReadFile(dir_ / "tool.log"), std::to_string(generated.lowest));
  EXPECT_EQ(RunTool({VANTREL_PYTHON3, VANTREL_COMPARE_IMAGE, dir_ / "oracle.hex", "image.bin",
                     "binary", "0x5A"},
                    dir_.path()),
            "");
}

std::vector<std::pair<const Layout*, Form>> ArrayCases() {
  std::vector<std::pair<const Layout*, Form>> cases;
  for (const Layout& layout : kLayouts)
    for (Form form : {Form::kLow, Form::kWide})
      cases.push_back({&layout, form});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Layouts, CArrayRoundTrip, ::testing::ValuesIn(ArrayCases()),
                         [](const ::testing::TestParamInfo<std::pair<const Layout*, Form>>& test) {
                           return std::string(test.param.first->name) +
                                  (test.param.second == Form::kWide ? "_Wide" : "_Low");
                         });

// Every preset of the table has a toolchain here.
TEST(PresetRoundTrip, EveryPresetIsAssembled) {
  for (const TAssemblerPreset& preset : kAssemblerPresets) {
    EXPECT_TRUE(std::any_of(Toolchains().begin(), Toolchains().end(), [&](const Toolchain& c) {
      return preset.name == c.preset;
    })) << preset.name;
  }
}

}  // namespace
}  // namespace vantrel
