// The command-line front end, run as a separate process the way build scripts
// run it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/version.h"
#include "tests/support/temp_dir.h"

namespace vantrel {
namespace {

using testing::TempDir;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome RunConverter(const std::vector<std::string>& args, const std::string& cwd) {
  TempDir capture;
  const std::string outPath = capture / "stdout";
  const std::string errPath = capture / "stderr";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(cwd.c_str()) != 0) {
      ::_exit(127);
    }
    std::vector<char*> argv{const_cast<char*>(VANTREL_CONVERT_EXE)};
    for (const std::string& arg : args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  Outcome outcome;
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    outcome.status = WEXITSTATUS(status);
  }
  outcome.out = testing::ReadFile(outPath);
  outcome.err = testing::ReadFile(errPath);
  return outcome;
}

constexpr const char* kRecords =
    ":020000040800F2\r\n"
    ":0300300002337A1E\r\n"
    ":00000001FF\r\n";

class ConverterCommand : public ::testing::Test {
 protected:
  void SetUp() override { testing::WriteFile(dir_ / "prog.hex", kRecords); }

  Outcome Run(const std::vector<std::string>& args) { return RunConverter(args, dir_.path()); }

  // What the window's run writes for the same settings.
  std::string LibraryOutput(std::string_view directive, TDataFormat format) {
    ConvertHexFile(dir_ / "prog.hex", dir_ / "reference.TXT", directive, format);
    return testing::ReadFile(dir_ / "reference.TXT");
  }

  TempDir dir_;
};

TEST_F(ConverterCommand, WritesTheSameBytesAsTheWindowsRun) {
  const struct {
    std::vector<std::string> options;
    std::string directive;
    TDataFormat format;
  } cases[] = {
      {{}, "DB", dfPrefixHex},
      {{"--format", "0FFh"}, "DB", dfSuffixHex},
      {{"--format=0xFF", "--directive", ".byte"}, ".byte", dfPrefixHex},
      {{"--directive="}, "", dfPrefixHex},
      {{"--directive", " d b ", "--format", "0FFh"}, " d b ", dfSuffixHex},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"prog.hex", "out.asm"});
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(testing::ReadFile(dir_ / "out.asm"), LibraryOutput(c.directive, c.format))
        << "directive '" << c.directive << "'";
  }
}

TEST_F(ConverterCommand, OutputDefaultsToTheSuggestedName) {
  const Outcome outcome = Run({"prog.hex"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(testing::ReadFile(dir_ / "prog.TXT"), " DB 0x08,0x00\r\n DB 0x02,0x33,0x7A\r\n");
}

TEST_F(ConverterCommand, PathsAfterDoubleDashMayStartWithADash) {
  testing::WriteFile(dir_ / "-fw.hex", kRecords);
  const Outcome outcome = Run({"--", "-fw.hex", "-fw.out"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(testing::Exists(dir_ / "-fw.out"));
}

TEST_F(ConverterCommand, FailuresPrintTheErrorBoxText) {
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"missing.hex"}, "vantrel-convert: File not found.\n"},
      {{"prog.hex", "nowhere/out.TXT"}, "vantrel-convert: Invalid filename.\n"},
      {{"prog.hex", "/dev/full"}, "vantrel-convert: I/O error 112.\n"},
      {{"prog.hex", "prog.hex"}, "vantrel-convert: Output file is the same as the input file.\n"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Run(c.args);
    EXPECT_EQ(outcome.status, 1) << c.args[0];
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.out, "");
  }
  EXPECT_EQ(testing::ReadFile(dir_ / "prog.hex"), kRecords);
}

TEST_F(ConverterCommand, UsageErrorsExitWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--format", "0xff", "prog.hex"},
      {"--format"},
      {"--directive"},
      {"--verbose", "prog.hex"},
      {"a.hex", "b.txt", "c.txt"},
  };
  for (const auto& args : cases) {
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.status, 2) << (args.empty() ? "no arguments" : args[0]);
    EXPECT_NE(outcome.err.find("Usage: vantrel-convert"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
  }
  EXPECT_FALSE(testing::Exists(dir_ / "b.txt"));
}

TEST_F(ConverterCommand, HelpAndVersionGoToStandardOutput) {
  const Outcome help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: vantrel-convert", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");

  const Outcome version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("vantrel-convert ") + VANTREL_VERSION + "\n");
}

}  // namespace
}  // namespace vantrel
