// SPDX-License-Identifier: MIT
#include "convert/io/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vantrel {
namespace {

using namespace std::string_literals;
using testing::TempDir;

// Every line the reader yields for a file holding `bytes`.
std::vector<std::string> ReadLines(const std::string& bytes) {
  // Goes the whole way through a real file, so block reads, line ends and the end rule are tried
  // together. The directory object outlives the reader's Close, and the caller gets its own
  // strings, free of the reader.
  TempDir dir;
  const std::string path = dir / "in.hex";
  testing::WriteFile(path, bytes);
  InputTextFile input;
  input.Open(path);
  std::vector<std::string> lines;
  // AtEnd has to be asked before each ReadLine: at the end ReadLine gives an empty text as well,
  // which would pass for an empty line. An empty file therefore yields no lines, not one empty
  // line.
  while (!input.AtEnd())
    lines.emplace_back(input.ReadLine());
  input.Close();
  return lines;
}

// One input and the lines expected from it. `name` also becomes the last part of the test's name,
// so it must be unique in its table and hold letters, digits or underscores. `bytes` may contain
// NULs, which is why such inputs are written as ""s literals.
struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw
// bytes, which hold control characters.
void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

class LineRules : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineRules, SplitTheInputIntoRetainedLines) {
  EXPECT_EQ(ReadLines(GetParam().bytes), GetParam().lines);
}

const std::string x521(MaxInputLine, 'x');
// One byte short of a block: the byte after it has offset 127 and ends the first block, the next
// has offset 128 and starts the second.
const std::string x127(127, 'x');

// CR, LF and CR LF each end one line, and a line end at the very end of the file opens no further
// line: "\r\n\r\na\r\n\r\n" is four lines, not five. Byte 26 ends the input, and the text before
// it on its line still counts if there is some. In the last case CR and LF are bytes 126 and 127
// and the second LF is byte 128: the first LF already belongs to the CR, so the second must end an
// empty line of its own, although it opens a new block.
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
  // 502 bytes, so whole blocks still lie unread behind the byte 26.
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
  // What follows the byte 26 on its own line counts as a line, unless it is nothing or just more
  // bytes 26. On later lines a byte 26 is ordinary text.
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
  // Reads up to the logical end first, since the questions below concern the byte that stopped the
  // reading.
  for (; !input.AtEnd(); ++lines)
    input.ReadLine();
  EXPECT_EQ(lines, c.linesRead);
  // Must be asked before the count, which moves the input on to its physical end and turns this
  // answer to false.
  EXPECT_EQ(input.AtByte26(), c.atByte26);
  EXPECT_EQ(input.CountLinesAfterByte26(), c.unread);
  // Counting leaves the input at its physical end.
  EXPECT_TRUE(input.AtEnd());
  EXPECT_FALSE(input.AtByte26());
  EXPECT_EQ(input.CountLinesAfterByte26(), 0u);
  input.Close();
}

// Each line has its own CR LF, so n lines follow a finished line exactly, with no partial line at
// the end.
std::string Lines(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i)
    text += "line\r\n";
  return text;
}

// In the last case the byte 26 is byte 127, the 255 letters fill bytes 128 to 382, CR is byte 383
// and LF byte 384, the first of the fourth block. The pair must still end one line: the letters
// and the "w" make two, where counting CR and LF apart would make three.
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

// What the reader tells of each line beside its characters.
struct TLineFacts {
  // Where the line starts, counted in bytes and including the line ends before it.
  std::uint64_t offset;
  // The full length without the line end, the dropped part included, so it can exceed
  // MaxInputLine.
  std::size_t length;
  // An index into the line, counted from 0. As the kept part is left out, a noted index is at
  // least MaxInputLine.
  std::size_t nonDigitAt;  // InputTextFile::kNoNonDigit for none
  unsigned char nonDigit;
  friend bool operator==(const TLineFacts&, const TLineFacts&) = default;
};

void PrintTo(const TLineFacts& f, std::ostream* os) {
  *os << "{offset " << f.offset << ", length " << f.length << ", non-digit ";
  if (f.nonDigitAt == InputTextFile::kNoNonDigit) {
    *os << "none}";
  } else {
    *os << static_cast<int>(f.nonDigit) << " at " << f.nonDigitAt << "}";
  }
}

constexpr std::size_t kNone = InputTextFile::kNoNonDigit;

std::vector<TLineFacts> ReadFacts(const std::string& bytes, bool noteNonDigits = true) {
  TempDir dir;
  testing::WriteFile(dir / "in.hex", bytes);
  InputTextFile input;
  input.Open(dir / "in.hex");
  if (noteNonDigits) input.NoteNonDigits();
  std::vector<TLineFacts> facts;
  while (!input.AtEnd()) {
    input.ReadLine();
    // The four answers describe the line read last, so they are collected before the next ReadLine
    // replaces them.
    facts.push_back({input.LastLineOffset(), input.LastLineLength(), input.LastLineNonDigitAt(),
                     input.LastLineNonDigit()});
  }
  return facts;
}

struct FactsCase {
  const char* name;
  std::string bytes;
  std::vector<TLineFacts> facts;
};

void PrintTo(const FactsCase& c, std::ostream* os) {
  *os << c.name;
}

class LineFacts : public ::testing::TestWithParam<FactsCase> {};

TEST_P(LineFacts, GiveEachLinesOffsetAndItsFirstNonDigitPastTheKeptPart) {
  EXPECT_EQ(ReadFacts(GetParam().bytes), GetParam().facts);
}

// Fills the kept part exactly, so the next character has index 521. The offsets and lengths in the
// table below are written out for that value and must follow if MaxInputLine changes.
const std::string d521(MaxInputLine, '0');

// In the first case "ab" takes bytes 0 and 1 and its CR LF bytes 2 and 3, so "c" starts at 4;
// one-byte line ends put "d" at 6 and the empty line at 8, and its CR LF puts "e" at 10. Dropped
// characters count too: 521 digits, "Q" and LF put the next line at 523.
INSTANTIATE_TEST_SUITE_P(
    InputTextFile, LineFacts,
    ::testing::Values(
        FactsCase{"OffsetsAfterEveryLineEnd",
                  "ab\r\nc\rd\n\r\ne",
                  {{0, 2, kNone, 0},
                   {4, 1, kNone, 0},
                   {6, 1, kNone, 0},
                   {8, 0, kNone, 0},
                   {10, 1, kNone, 0}}},
        FactsCase{"OffsetsAcrossBlocks",
                  x127 + "\r\n" + x127 + "\r\nz",
                  {{0, 127, kNone, 0}, {129, 127, kNone, 0}, {258, 1, kNone, 0}}},
        // The kept part is the checker's to look at; the reader notes only past it.
        FactsCase{"NonDigitInTheKeptPartIsNotNoted", "G" + d521 + "\r\n", {{0, 522, kNone, 0}}},
        FactsCase{"FirstPastTheKeptPart", d521 + " ; sector 0\r\n", {{0, 532, 521, ' '}}},
        FactsCase{"OnlyTheFirst", d521 + "00xy\r\n", {{0, 525, 523, 'x'}}},
        FactsCase{
            "ManyBlocksOn", d521 + std::string(1000, 'a') + "\xE9\r\n", {{0, 1522, 1521, 0xE9}}},
        FactsCase{"AllDigits", d521 + "abcdefABCDEF0123456789", {{0, 543, kNone, 0}}},
        FactsCase{"NotCarriedToTheNextLine",
                  d521 + "Q\n" + d521 + "0\n",
                  {{0, 522, 521, 'Q'}, {523, 522, kNone, 0}}},
        FactsCase{"AByte26EndsTheLine", d521 + "0\x1AG\r\n", {{0, 522, kNone, 0}}}),
    [](const ::testing::TestParamInfo<FactsCase>& test) { return std::string(test.param.name); });

TEST(InputTextFile, NotesNonDigitsOnlyWhenAsked) {
  // The "G" at index 521 would be noted if asked for; the length of 522 is told either way.
  EXPECT_EQ(ReadFacts(d521 + "G\r\n", false), (std::vector<TLineFacts>{{0, 522, kNone, 0}}));
}

// Each line read again at its offset is the line, and reading again moves
// nothing: the lines after it come as before. An attached descriptor counts
// from where it stood.
TEST(InputTextFile, ReadsAtALinesOffsetWithoutMovingOn) {
#ifdef _WIN32
  // Without O_BINARY, Windows would open the file in text mode and turn CR LF into LF, so offsets
  // and bytes would no longer match the file.
  constexpr int kFlags = O_RDONLY | O_BINARY;
#else
  constexpr int kFlags = O_RDONLY | O_CLOEXEC;
#endif
  TempDir dir;
  const std::string skipped = "skipped by the caller\n";
  // The line of 300 is longer than two blocks, so reading it again crosses block edges; the empty
  // one leaves just its CR LF to read again.
  const std::vector<std::string> lines = {"first", std::string(300, 'b'), "", "last"};
  std::string text = skipped;
  for (const std::string& line : lines)
    text += line + "\r\n";
  testing::WriteFile(dir / "in.hex", text);
  for (const bool attached : {false, true}) {
    SCOPED_TRACE(attached ? "attached" : "opened");
    InputTextFile input;
    int fd = -1;
    if (attached) {
      fd = ::open((dir / "in.hex").c_str(), kFlags);
      ASSERT_GE(fd, 0);
      // Moves past the 22 skipped bytes before the reader gets the descriptor. "first" then has
      // offset 0 here, but 22 in the opened run.
      ASSERT_EQ(::lseek(fd, static_cast<off_t>(skipped.size()), SEEK_SET),
                static_cast<off_t>(skipped.size()));
      input.Attach(fd);
    } else {
      input.Open(dir / "in.hex");
      input.ReadLine();  // the skipped line
    }
    for (const std::string& line : lines) {
      ASSERT_FALSE(input.AtEnd());
      EXPECT_EQ(input.ReadLine(), line);
      // Room for the line and its CR LF; the question marks would show any place that ReadAt left
      // unwritten.
      std::string again(line.size() + 2, '?');
      EXPECT_EQ(input.ReadAt(input.LastLineOffset(), again.data(), again.size()), again.size());
      EXPECT_EQ(again, line + "\r\n");
    }
    EXPECT_TRUE(input.AtEnd());
    // Past the end, what there is.
    char tail[16];
    const std::uint64_t lastOffset = input.LastLineOffset();
    // 16 bytes are asked for, but "last" and its CR LF are the 6 that remain; an offset past the
    // end gives 0.
    EXPECT_EQ(input.ReadAt(lastOffset, tail, sizeof tail), 6u);
    EXPECT_EQ(input.ReadAt(lastOffset + 100, tail, sizeof tail), 0u);
    input.Close();
    // The test opened this descriptor and closes it itself once the reader is done; -1 marks the
    // run that has none.
    if (fd >= 0) ::close(fd);
  }
}

#ifndef _WIN32
// Unchanged compares with what the file was when it was opened.
TEST(InputTextFile, TellsWhetherTheFileChangedSinceItWasOpened) {
  TempDir dir;
  const std::string path = dir / "in.hex";
  const struct {
    const char* name;
    // A plain function pointer, so the lambdas can capture nothing and get the path as an
    // argument.
    void (*change)(const std::string& path);
    bool unchanged;
  } cases[] = {
      {"read only", [](const std::string&) {}, true},
      {"a byte appended", [](const std::string& p) { testing::WriteFile(p, ":00000001FF\r\n:"); },
       false},
      // The same size, and a modification time that another run of the
      // same tick could not leave as it was.
      {"rewritten, its time moved",
       [](const std::string& p) {
         // Again 13 bytes, so comparing sizes could not tell this file from the first one.
         testing::WriteFile(p, ":00000001FE\r\n");
         struct stat st {};
         ::stat(p.c_str(), &st);
         // Keeps the access time and moves the modification time on by one second.
         const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec}};
         ::utimensat(AT_FDCWD, p.c_str(), times, 0);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round writes the file anew, because the round before may have changed it. Open must
    // come after this and before the change, as it sets the state that Unchanged compares with.
    testing::WriteFile(path, ":00000001FF\r\n");
    InputTextFile input;
    input.Open(path);
    EXPECT_TRUE(input.Unchanged());
    EXPECT_EQ(input.ReadLine(), ":00000001FF");
    c.change(path);
    EXPECT_EQ(input.Unchanged(), c.unchanged);
    input.Close();
  }
}
#endif

TEST(OutputTextFile, EndsEveryLineInCrLfAndWritesNothingElse) {
  TempDir dir;
  const std::string path = dir / "out.txt";
  testing::WriteFile(path, std::string(1000, 'o'));  // an existing file is emptied
  OutputTextFile output;
  output.Create(path, {});
  std::string expected;
  // The lines take 6 to 55 bytes with their CR LF, 1525 in all, so block edges fall at varying
  // places in them.
  for (int i = 0; i < 50; ++i) {  // many blocks, lines across their edges
    const std::string line = " DB " + std::string(static_cast<std::size_t>(i), 'q');
    output.WriteLine(line);
    expected += line + "\r\n";
  }
  output.WriteLine("");
  expected += "\r\n";
  // Closed before the file is read back, so that nothing is still held by the writer when the
  // whole content is compared.
  output.Close();
  EXPECT_EQ(testing::ReadFile(path), expected);
}

}  // namespace
}  // namespace vantrel
