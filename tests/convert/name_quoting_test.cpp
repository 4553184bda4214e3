// SPDX-License-Identifier: MIT
// Names in messages: quoted only when they hold control characters, line
// separators or bytes that are not UTF-8, and then exactly as GNU ls
// --quoting-style=shell-escape quotes them, in a form the shell reads back.
#include "convert/name_quoting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include "tests/support/child_process.h"
#endif
#include "tests/support/temp_dir.h"

namespace vantrel {
namespace {

struct TQuotingCase {
  std::string name;
  std::string shown;
};

// What GNU ls 9.1 printed for each name in a UTF-8 locale (C.UTF-8), where
// it quotes at all.
const std::vector<TQuotingCase>& QuotingCases() {
  static const std::vector<TQuotingCase> cases = {
      // Standing as they are: ls would quote some of these for the shell, but
      // none can drive a terminal or forge a line.
      {"prog.hex", "prog.hex"},
      {"a b 'c' \"d\" $e \\f *.hex", "a b 'c' \"d\" $e \\f *.hex"},
      {"\xc3\xa4.hex", "\xc3\xa4.hex"},  // ä
      {"u\xe2\x80\xae"
       "bidi",
       "u\xe2\x80\xae"
       "bidi"},                                  // U+202E, printed by ls too
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},  // U+1F600
      {"", ""},
      // Control characters, with their letters where C has one.
      {"ev\033[2J.hex", "'ev'$'\\033''[2J.hex'"},
      {"a\nb.hex", "'a'$'\\n''b.hex'"},
      {"\nlead", "''$'\\n''lead'"},
      {"trail\n", "'trail'$'\\n'"},
      {"tab\there", "'tab'$'\\t''here'"},
      {"\a\b\f\r\v", "''$'\\a\\b\\f\\r\\v'"},
      {"\001\002", "''$'\\001\\002'"},
      {"\033\033", "''$'\\033\\033'"},
      {"x\177y", "'x'$'\\177''y'"},  // DEL
      {"\xc2\x80"
       "c1",
       "''$'\\302\\200''c1'"},                           // U+0080, a C1 control
      {"u\xe2\x80\xa8ls", "'u'$'\\342\\200\\250''ls'"},  // U+2028, a line separator
      {"caf\xc3\xa9\n", "'caf\xc3\xa9'$'\\n'"},          // é stays inside the quotes
      // Bytes that are not UTF-8: each byte of a bad sequence is escaped.
      {"\xff.hex", "''$'\\377''.hex'"},
      {"\xc0\x80over", "''$'\\300\\200''over'"},         // overlong
      {"\xed\xa0\x80sur", "''$'\\355\\240\\200''sur'"},  // a surrogate
      {"\xf4\x90\x80\x80"
       "big",
       "''$'\\364\\220\\200\\200''big'"},   // past U+10FFFF
      {"\xe2\x82", "''$'\\342\\202'"},      // cut short at the end
      {"\xe2\x82x", "''$'\\342\\202''x'"},  // cut short before a letter
      // Quotes and shell characters inside a quoted name.
      {"it's\n.hex", "'it'\\''s'$'\\n''.hex'"},
      {"q\033'", "'q'$'\\033'\\'''"},
      {"\\\033", "'\\'$'\\033'"},
      {"$\033", "'$'$'\\033'"},
  };
  return cases;
}

TEST(NameQuoting, QuotesAsGnuToolsDoWhereANameNeedsIt) {
  for (const TQuotingCase& c : QuotingCases()) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(QuotedName(c.name), c.shown);
    EXPECT_EQ(NameNeedsQuoting(c.name), c.shown != c.name);
  }
}

struct TUtf8Case {
  std::string text;
  std::size_t at;
  std::size_t length;  // 0: no valid sequence starts there
  char32_t code;
};

// Each sequence's edges: the first and last value of each length, the
// surrogates' and U+10FFFF's borders, and where a sequence breaks off.
TEST(NameQuoting, ReadsUtf8SequencesAndTheirEdges) {
  const std::vector<TUtf8Case> cases = {
      {"a", 0, 1, U'a'},
      {std::string("\0", 1), 0, 1, 0},
      {"\x7f", 0, 1, 0x7F},
      {"\xc2\x80", 0, 2, 0x80},
      {"\xdf\xbf", 0, 2, 0x7FF},
      {"\xe0\xa0\x80", 0, 3, 0x800},
      {"\xed\x9f\xbf", 0, 3, 0xD7FF},
      {"\xee\x80\x80", 0, 3, 0xE000},
      {"\xef\xbf\xbd", 0, 3, 0xFFFD},
      {"\xf0\x90\x80\x80", 0, 4, 0x10000},
      {"\xf4\x8f\xbf\xbf", 0, 4, 0x10FFFF},
      {"caf\xc3\xa9", 3, 2, 0xE9},  // counted from `at`
      {"caf\xc3\xa9", 4, 0, 0},     // a continuation byte alone
      {"\xc0\x80", 0, 0, 0},        // overlong forms
      {"\xc1\xbf", 0, 0, 0},
      {"\xe0\x9f\xbf", 0, 0, 0},
      {"\xf0\x8f\xbf\xbf", 0, 0, 0},
      {"\xed\xa0\x80", 0, 0, 0},      // a surrogate
      {"\xf4\x90\x80\x80", 0, 0, 0},  // past U+10FFFF
      {"\xf5\x80\x80\x80", 0, 0, 0},  // a lead byte no sequence has
      {"\xff", 0, 0, 0},
      {"\xe2\x82", 0, 0, 0},  // cut short by the end
      {"\xf0\x9f\x98", 0, 0, 0},
      {"\xe2\x82x", 0, 0, 0},  // cut short by a letter
      {"\xe2\x82\xe2\x82\xac", 2, 3, 0x20AC},
  };
  for (const TUtf8Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text) + " at " + std::to_string(c.at));
    const TUtf8Character character = Utf8CharacterAt(c.text, c.at);
    EXPECT_EQ(character.length, c.length);
    if (c.length != 0) {
      EXPECT_EQ(static_cast<std::uint32_t>(character.code), c.code);
    }
  }
}

struct TArgumentCase {
  std::string argument;
  std::string shown;
};

// A word of a command line in a message: in single quotes as it is, or quoted
// as a name where it would break the line or drive the terminal.
TEST(NameQuoting, QuotesACommandLineWordOnOneLine) {
  const std::vector<TArgumentCase> cases = {
      {"--frob", "'--frob'"},
      {"", "''"},
      {"it's", "'it's'"},  // for reading: a quote inside is left as it is
      {"-\xc3\xa9", "'-\xc3\xa9'"},
      {"--ev\033[2J\nX", "'--ev'$'\\033''[2J'$'\\n''X'"},
      {"--caf\xe9", "'--caf'$'\\351'"},
  };
  for (const TArgumentCase& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(QuotedArgument(c.argument), c.shown);
  }
}

#ifndef _WIN32
// What the program `argv` writes on standard output, run with `environment`;
// empty when it cannot be run.
std::string OutputOf(
    std::vector<std::string> argv,
    std::vector<std::pair<std::string, std::optional<std::string>>> environment = {}) {
  return testing::RunToEnd({.argv = std::move(argv),
                            .environment = std::move(environment),
                            .err = testing::TStream::Inherited()})
      .out;
}
#endif

// The table's expectations, checked against the ls of this machine.
TEST(NameQuoting, AgreesWithGnuLs) {
#ifdef _WIN32
  GTEST_SKIP() << "runs GNU ls, a Linux program; the Linux build runs it";
#else
  testing::TempDir dir;
  std::set<std::string> quoted;
  for (const TQuotingCase& c : QuotingCases()) {
    if (c.name.empty()) continue;
    testing::WriteFile(dir / c.name, "");
    if (c.shown != c.name) quoted.insert(c.shown);
  }
  const std::string listing = OutputOf(
      {"ls", "--quoting-style=shell-escape", "-1", "--", dir.path()}, {{"LC_ALL", "C.UTF-8"}});
  std::set<std::string> lines;
  for (std::size_t at = 0, end; (end = listing.find('\n', at)) != std::string::npos; at = end + 1)
    lines.insert(listing.substr(at, end - at));
  if (!lines.contains("prog.hex") || !lines.contains("\xc3\xa4.hex")) {
    GTEST_SKIP() << "no GNU ls with a UTF-8 locale here:\n" << listing;
  }
  for (const std::string& shown : quoted)
    EXPECT_TRUE(lines.contains(shown)) << shown << " is not what ls shows";
#endif
}

#ifndef _WIN32
// A name that needs no quoting, quoted by hand for the shell.
std::string InSingleQuotes(const std::string& name) {
  std::string word = "'";
  for (const char c : name)
    word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}
#endif

// Whatever the bytes, the shell reads a quoted name back as those bytes.
TEST(NameQuoting, TheShellReadsItBackAsTheName) {
#ifdef _WIN32
  GTEST_SKIP() << "runs the POSIX shell, a Linux program; the Linux build runs it";
#else
  std::mt19937 random(17);
  std::vector<std::string> names;
  for (const TQuotingCase& c : QuotingCases()) {
    if (!c.name.empty()) names.push_back(c.name);
  }
  for (int i = 0; i < 300; ++i) {
    std::string name;
    const int size = 1 + static_cast<int>(random() % 12);
    for (int b = 0; b < size; ++b) {
      // Mostly bytes that matter here: controls, quotes, high bytes.
      const unsigned pick = random() % 4;
      const unsigned byte = pick == 0   ? 1 + random() % 31
                            : pick == 1 ? 0x80 + random() % 128
                            : pick == 2 ? static_cast<unsigned char>("'\\$\"` \x7f"[random() % 7])
                                        : 'a' + random() % 26;
      name += static_cast<char>(byte);
    }
    names.push_back(name);
  }
  std::string script = "printf '%s\\0'";
  for (const std::string& name : names) {
    ASSERT_TRUE(NameNeedsQuoting(name) || QuotedName(name) == name);
    script += ' ';
    script += NameNeedsQuoting(name) ? QuotedName(name) : InSingleQuotes(name);
  }
  testing::TempDir dir;
  testing::WriteFile(dir / "script.sh", script);
  const std::string read = OutputOf({"bash", dir / "script.sh"});
  ASSERT_FALSE(read.empty()) << "bash did not run";
  std::vector<std::string> back;
  for (std::size_t at = 0, end; (end = read.find('\0', at)) != std::string::npos; at = end + 1)
    back.push_back(read.substr(at, end - at));
  EXPECT_EQ(back, names);
#endif
}

}  // namespace
}  // namespace vantrel
