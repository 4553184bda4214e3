// Round trip through real assemblers. Intel HEX files of the shapes that
// toolchains write are generated from a fixed seed, converted, and the output
// is assembled by nasm (both data formats) and by GNU as; the binary must be
// the data bytes of every record with a non-zero count, in file order. A byte
// lost, doubled, reordered or mistyped, or a statement line that an assembler
// refuses, shows here.
//
// The tools' paths come from the build: VANTREL_NASM, VANTREL_GNU_AS and
// VANTREL_OBJCOPY.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/conversion.h"
#include "convert/record_line.h"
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

// Runs a tool with the given arguments, no shell in between; its standard
// output and error go to `log`. Returns an empty string on exit status 0,
// otherwise what went wrong with the tool's messages.
std::string RunTool(const std::vector<std::string>& argv, const std::string& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return argv[0] + " could not be started: " + std::strerror(spawned);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return argv[0] + ": waitpid failed: " + std::strerror(errno);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  std::string what =
      argv[0] + (WIFEXITED(status) ? " exited with " + std::to_string(WEXITSTATUS(status))
                                   : " was ended by a signal");
  return what + ":\n" + testing::ReadFile(log);
}

// Where two byte strings first differ, for a message that stays short.
std::string FirstDifference(const std::string& actual, const std::string& expected) {
  std::size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i])
    ++i;
  return "binary of " + std::to_string(actual.size()) + " bytes, expected " +
         std::to_string(expected.size()) + "; first difference at offset " + std::to_string(i);
}

// Every statement line opens with the prefix, ends in CR LF and, with a
// directive this short, keeps within MaxOutputLine.
void ExpectStatementLines(const std::string& output, std::string_view prefix) {
  ASSERT_FALSE(output.empty());
  ASSERT_TRUE(output.ends_with("\r\n"));
  std::size_t start = 0;
  while (start < output.size()) {
    const std::size_t end = output.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::string_view line(output.data() + start, end - start);
    ASSERT_TRUE(line.starts_with(prefix)) << "line at offset " << start << ": " << line;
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
  const struct {
    const char* name;
    TDataFormat format;
  } formats[] = {{"0xFF", dfPrefixHex}, {"0FFh", dfSuffixHex}};
  for (const auto& f : formats) {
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

}  // namespace
}  // namespace vantrel
