// vantrel-convert: the window's conversion for build scripts.
//
//   vantrel-convert [--directive TEXT] [--format 0xFF|0FFh] INPUT [OUTPUT]
//
// Runs ConvertHexFile and nothing else, so its output file holds exactly the
// bytes the window writes. OUTPUT defaults to SuggestOutputName(INPUT).
// Exit status: 0 on success (nothing printed); 1 when the conversion fails,
// with the error box's text on standard error; 2 for a usage error.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion.h"
#include "convert/errors.h"
#include "convert/version.h"

namespace {

constexpr const char* kProgram = "vantrel-convert";

constexpr const char* kUsage =
    "Usage: vantrel-convert [--directive TEXT] [--format 0xFF|0FFh] INPUT [OUTPUT]\n"
    "Converts an Intel HEX file into assembler data statements, one line per\n"
    "record with a non-zero byte count.\n"
    "\n"
    "  --directive TEXT  text that opens every line (default DB; may be empty)\n"
    "  --format FORMAT   0xFF writes bytes as 0x3E, 0FFh as 03Eh (default 0xFF)\n"
    "  --help            show this text and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "OUTPUT defaults to INPUT less its last three characters plus TXT.\n"
    "Input lines may end in CR LF, LF or CR, and hex letters may be small. A\n"
    "record too long for a line of 101 characters continues on further lines.\n";

struct Arguments {
  std::string directive = "DB";
  vantrel::TDataFormat format = vantrel::dfPrefixHex;
  std::string input;
  std::optional<std::string> output;
};

enum class ParseResult { Run, Help, Version, Error };

int UsageError(const std::string& problem) {
  std::fprintf(stderr, "%s: %s\n%s", kProgram, problem.c_str(), kUsage);
  return 2;
}

// Takes the value of an option given as "--name VALUE" or "--name=VALUE".
bool TakeValue(std::string_view arg, std::string_view name, int& i, int argc, char** argv,
               std::string& value, std::string& problem) {
  if (arg == name) {
    if (i + 1 >= argc) {
      problem = std::string(name) + " needs a value";
      return true;
    }
    value = argv[++i];
    return true;
  }
  if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
    value = std::string(arg.substr(name.size() + 1));
    return true;
  }
  return false;
}

ParseResult Parse(int argc, char** argv, Arguments& args, std::string& problem) {
  std::vector<std::string> paths;
  bool optionsEnded = false;
  for (int i = 1; i < argc && problem.empty(); ++i) {
    const std::string_view arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      paths.emplace_back(arg);
      continue;
    }
    std::string value;
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      return ParseResult::Help;
    } else if (arg == "--version") {
      return ParseResult::Version;
    } else if (TakeValue(arg, "--directive", i, argc, argv, value, problem)) {
      args.directive = value;
    } else if (TakeValue(arg, "--format", i, argc, argv, value, problem)) {
      if (!problem.empty()) break;
      if (value == "0xFF") {
        args.format = vantrel::dfPrefixHex;
      } else if (value == "0FFh") {
        args.format = vantrel::dfSuffixHex;
      } else {
        problem = "unknown format '" + value + "' (use 0xFF or 0FFh)";
      }
    } else {
      problem = "unknown option '" + std::string(arg) + "'";
    }
  }
  if (!problem.empty()) return ParseResult::Error;
  if (paths.empty()) {
    problem = "missing INPUT";
    return ParseResult::Error;
  }
  if (paths.size() > 2) {
    problem = "too many arguments";
    return ParseResult::Error;
  }
  args.input = paths[0];
  if (paths.size() == 2) args.output = paths[1];
  return ParseResult::Run;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe or FIFO as the output is reported as an error, not a signal.
  std::signal(SIGPIPE, SIG_IGN);

  Arguments args;
  std::string problem;
  switch (Parse(argc, argv, args, problem)) {
    case ParseResult::Help:
      std::fputs(kUsage, stdout);
      return 0;
    case ParseResult::Version:
      std::printf("%s %s\n", kProgram, VANTREL_VERSION);
      return 0;
    case ParseResult::Error:
      return UsageError(problem);
    case ParseResult::Run:
      break;
  }

  try {
    const std::string output = args.output ? *args.output : vantrel::SuggestOutputName(args.input);
    vantrel::ConvertHexFile(args.input, output, args.directive, args.format);
    return 0;
  } catch (const vantrel::Exception& e) {
    std::fprintf(stderr, "%s: %s.\n", kProgram, e.Message().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
  }
  return 1;
}
