// SPDX-License-Identifier: MIT
#include "convert/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vantrel {
namespace {

using namespace std::string_literals;
using testing::TempDir;

// Every line the reader yields for a file holding `bytes`.
std::vector<std::string> ReadLines(const std::string& bytes) {
  TempDir dir;
  const std::string path = dir / "in.hex";
  testing::WriteFile(path, bytes);
  InputTextFile input;
  input.Open(path);
  std::vector<std::string> lines;
  while (!input.AtEnd())
    lines.emplace_back(input.ReadLine());
  input.Close();
  return lines;
}

struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

class LineRules : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineRules, SplitTheInputIntoRetainedLines) {
  EXPECT_EQ(ReadLines(GetParam().bytes), GetParam().lines);
}

const std::string x521(MaxInputLine, 'x');
const std::string x127(127, 'x');

INSTANTIATE_TEST_SUITE_P(
    InputTextFile, LineRules,
    ::testing::Values(
        LineCase{"Empty", "", {}}, LineCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
        LineCase{"CrAlone", "a\rb\r", {"a", "b"}},
        LineCase{"LfAlone", "a\nb\nc\n", {"a", "b", "c"}},
        LineCase{"Mixed", "a\r\nb\rc\nd\r\n", {"a", "b", "c", "d"}},
        LineCase{"LastLineWithoutLineEnd", "a\r\nb", {"a", "b"}},
        LineCase{"CrAtTheVeryEnd", "a\r", {"a"}}, LineCase{"LfAtTheVeryEnd", "a\n", {"a"}},
        // A line end followed by a CR or LF that it does not take: an empty line.
        LineCase{"CrLfLfEndsAnEmptyLine", "a\r\n\nb\r\n", {"a", "", "b"}},
        LineCase{"LfCrEndsAnEmptyLine", "a\n\rb", {"a", "", "b"}},
        LineCase{"CrCrEndsAnEmptyLine", "a\r\rb", {"a", "", "b"}},
        LineCase{"LfLfEndsAnEmptyLine", "a\n\nb", {"a", "", "b"}},
        LineCase{"BlankLines", "\r\n\r\na\r\n\r\n", {"", "", "a", ""}},
        LineCase{"CtrlZAtTheStart",
                 "\x1A"
                 "a\r\n",
                 {}},
        LineCase{"CtrlZInsideALine",
                 "a\r\nb\x1A"
                 "c\r\nd\r\n",
                 {"a", "b"}},
        LineCase{"CtrlZAfterALineEnd", "a\r\n\x1A\r\nb", {"a"}},
        LineCase{"NulIsRetained", "a\0b\r\n\0\r\n"s, {"a\0b"s, "\0"s}},
        LineCase{"EveryOtherByteIsRetained", "\x01\xFF\x7F\x1B\r\n", {"\x01\xFF\x7F\x1B"}},
        LineCase{"LongestRecordIsKeptWhole", x521 + "\r\nb", {x521, "b"}},
        LineCase{"TheRestOfALongLineIsDropped", x521 + "yz\r\nb", {x521, "b"}},
        LineCase{"TheRestOfALongLfLineIsDropped", x521 + "y\nb\n", {x521, "b"}},
        LineCase{"ALongLineAcrossBlocks", x521 + std::string(300, 'y') + "\r\nb\r\n", {x521, "b"}},
        // Block edges: the reader works in blocks of 128 bytes.
        LineCase{"CrLfSplitAcrossBlocks", x127 + "\r\nb", {x127, "b"}},
        LineCase{"LfStartsASecondBlock", x127 + "\nb", {x127, "b"}},
        LineCase{"CrEndsTheLastBlock", x127 + "\r", {x127}},
        LineCase{"CtrlZStartsASecondBlock",
                 x127 + "\r\x1A"
                        "b",
                 {x127}},
        LineCase{"CrLfLfAcrossBlocks",
                 std::string(126, 'x') + "\r\n\nb",
                 {std::string(126, 'x'), "", "b"}}),
    [](const ::testing::TestParamInfo<LineCase>& test) { return std::string(test.param.name); });

TEST(InputTextFile, ReadsNothingAfterACtrlZ) {
  // Once the input has ended, asking again reads no more and stays at the end.
  TempDir dir;
  testing::WriteFile(dir / "in.hex", "a\x1A" + std::string(500, 'b'));
  InputTextFile input;
  input.Open(dir / "in.hex");
  ASSERT_FALSE(input.AtEnd());
  EXPECT_EQ(input.ReadLine(), "a");
  EXPECT_TRUE(input.AtEnd());
  EXPECT_EQ(input.ReadLine(), "");
  EXPECT_TRUE(input.AtEnd());
}

// After the lines ReadLine yields: whether a byte 26 ended the input, and how
// many lines stand after it.
struct UnreadCase {
  const char* name;
  std::string bytes;
  std::size_t linesRead;
  bool atByte26;
  std::size_t unread;
};

void PrintTo(const UnreadCase& c, std::ostream* os) {
  *os << c.name;
}

class LinesAfterByte26 : public ::testing::TestWithParam<UnreadCase> {};

TEST_P(LinesAfterByte26, AreCountedByTheLineEnds) {
  const UnreadCase& c = GetParam();
  TempDir dir;
  testing::WriteFile(dir / "in.hex", c.bytes);
  InputTextFile input;
  input.Open(dir / "in.hex");
  std::size_t lines = 0;
  for (; !input.AtEnd(); ++lines)
    input.ReadLine();
  EXPECT_EQ(lines, c.linesRead);
  EXPECT_EQ(input.AtByte26(), c.atByte26);
  EXPECT_EQ(input.CountLinesAfterByte26(), c.unread);
  // Counting leaves the input at its physical end.
  EXPECT_TRUE(input.AtEnd());
  EXPECT_FALSE(input.AtByte26());
  EXPECT_EQ(input.CountLinesAfterByte26(), 0u);
  input.Close();
}

std::string Lines(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i)
    text += "line\r\n";
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    InputTextFile, LinesAfterByte26,
    ::testing::Values(UnreadCase{"PhysicalEnd", "a\r\nb\r\n", 2, false, 0},
                      UnreadCase{"PhysicalEndWithoutLineEnd", "a\r\nb", 2, false, 0},
                      UnreadCase{"EmptyFile", "", 0, false, 0},
                      UnreadCase{"NothingAfterIt", "a\r\n\x1A", 1, true, 0},
                      UnreadCase{"OnlyItsLineEnd", "a\r\n\x1A\r\n", 1, true, 0},
                      UnreadCase{"MoreByte26sOnItsLine", "a\r\n\x1A\x1A\x1A\x1A", 1, true, 0},
                      UnreadCase{"TheRestOfItsLine",
                                 "a\r\n\x1A"
                                 "b",
                                 1, true, 1},
                      UnreadCase{"TheRestOfALineItCuts",
                                 "a\x1A"
                                 "b\r\nc\r\nd",
                                 1, true, 3},
                      UnreadCase{"EmptyLinesAfterItsLine", "\x1A\r\n\r\n\n", 0, true, 2},
                      UnreadCase{"CrLfEndsOneLine", "\x1A\r\nx\r\ny\r\n", 0, true, 2},
                      UnreadCase{"EveryLineEnd", "\x1A\rx\ry\nz\r\nw", 0, true, 4},
                      UnreadCase{"LfCrEndsTwoLines", "\x1A\r\nx\n\r", 0, true, 2},
                      UnreadCase{"AByte26OnALaterLineIsAText", "\x1A\r\n\x1A\r\n", 0, true, 1},
                      UnreadCase{"ManyLines", "\x1A\r\n" + Lines(1000), 0, true, 1000},
                      // Block edges: the byte 26 ends the first block, and a CR LF is split
                      // between the third and the fourth.
                      UnreadCase{"AcrossBlocks",
                                 std::string(127, 'x') + "\x1A" + std::string(255, 'q') + "\r\nw",
                                 1, true, 2}),
    [](const ::testing::TestParamInfo<UnreadCase>& test) { return std::string(test.param.name); });

TEST(OutputTextFile, EndsEveryLineInCrLfAndWritesNothingElse) {
  TempDir dir;
  const std::string path = dir / "out.txt";
  testing::WriteFile(path, std::string(1000, 'o'));  // an existing file is emptied
  OutputTextFile output;
  output.Create(path, TFileIdentity{});
  std::string expected;
  for (int i = 0; i < 50; ++i) {  // many blocks, lines across their edges
    const std::string line = " DB " + std::string(static_cast<std::size_t>(i), 'q');
    output.WriteLine(line);
    expected += line + "\r\n";
  }
  output.WriteLine("");
  expected += "\r\n";
  output.Close();
  EXPECT_EQ(testing::ReadFile(path), expected);
}

}  // namespace
}  // namespace vantrel
