// SPDX-License-Identifier: MIT
// The command line of vantrel-convert read into a TArguments, by the option
// table of cli/options.h.
//
// Parse(argc, argv, args, problem) reads the options and the INPUTs into
// `args` and says what the command line asks for: Run (convert or check
// args.inputs), Help or Version (-h or -V given, which win over every other
// option), AssemblerHelp (--assembler=help), or UsageError, with `problem` saying what is wrong in
// one phrase: an unknown option, an option without its value or with a value it does not take, a
// --format or --addresses value not in its table, no INPUT, -o with several INPUTs or with --check,
// "-" given twice, --assembler with
// --c-array, a statement option (-d, -f, -a, --org-directive) with either, or
// an image option (--fill, --max-fill, --bytes-per-line) without one. Options and texts from
// the command line are quoted as QuotedArgument shows them. It reads with
// getopt_long, whose state is the process's: call it once.
#ifndef VANTREL_CLI_ARGUMENTS_H_
#define VANTREL_CLI_ARGUMENTS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion.h"

namespace vantrel::cli {

// How every message names the program.
inline constexpr const char* kProgramName = "vantrel-convert";
// The INPUT or output that stands for standard input or standard output.
inline constexpr std::string_view kStandardStream = "-";

struct TArguments {
  TConversionOptions conversion;  // its `warnings` says whether -w hides them
  std::optional<std::string> output;
  bool check = false;
  std::vector<std::string> inputs;
  // The options given that shape statements, and those of an image's output.
  std::string statementOption;
  std::string imageOption;
  std::size_t maxDiagnostics = 20;  // 0: all
};

enum class TParsed { Run, Help, AssemblerHelp, Version, UsageError };

TParsed Parse(int argc, char** argv, TArguments& args, std::string& problem);

}  // namespace vantrel::cli

#endif  // VANTREL_CLI_ARGUMENTS_H_
