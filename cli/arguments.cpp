// SPDX-License-Identifier: MIT
#include "cli/arguments.h"

#include <getopt.h>

#include <algorithm>
#include <cstddef>

#include "cli/options.h"
#include "convert/name_quoting.h"
#include "convert/output/byte_format.h"
#include "convert/output/output_kinds.h"

namespace vantrel::cli {
namespace {

// A text from the command line in a message (convert/name_quoting.h).
std::string Shown(std::string_view text) {
  return QuotedArgument(text);
}

// The names of a table's rows, the last two joined by "or": "data, skip or org".
template <typename Table>
std::string NamesOf(const Table& table) {
  std::string names;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (i > 0) names += i + 1 == table.size() ? " or " : ", ";
    names += table[i].name;
  }
  return names;
}

}  // namespace

TParsed Parse(int argc, char** argv, TArguments& args, std::string& problem) {
  // getopt_long's own messages would name the program by argv[0]; ours name
  // it as every other message does. The leading ':' tells a missing value
  // from an unknown option.
  opterr = 0;
  bool help = false;
  bool version = false;
  for (int option;
       (option = getopt_long(argc, argv, ShortOptions(), LongOptions(), nullptr)) != -1;) {
    switch (option) {
      case 'o':
        args.output = optarg;
        break;
      case 'd':
        args.conversion.directiveText = optarg;
        break;
      case 'f':
        if (const auto format = ByteFormatNamed(optarg)) {
          args.conversion.format = *format;
        } else {
          problem = "invalid format " + Shown(optarg) + " (use " + NamesOf(kByteFormats) + ")";
          return TParsed::UsageError;
        }
        break;
      case 'a': {
        const auto* mode = std::find_if(kOutputKinds.begin(), kOutputKinds.end(),
                                        [](const TOutputKind& m) { return m.name == optarg; });
        if (mode == kOutputKinds.end()) {
          problem =
              "invalid address mode " + Shown(optarg) + " (use " + NamesOf(kOutputKinds) + ")";
          return TParsed::UsageError;
        }
        args.conversion.addresses = mode->mode;
        break;
      }
      case kOrgDirectiveOption:
        args.conversion.orgDirective = optarg;
        break;
      case kStrictOption:
        args.conversion.strict = true;
        break;
      case 'w':
        args.warnings = false;
        break;
      case 'c':
        args.check = true;
        break;
      case 'h':
        help = true;
        break;
      case 'V':
        version = true;
        break;
      case ':': {
        // A long option with "=" has its value: BSD's getopt_long (mingw-w64's)
        // answers ':' when that option takes none, where glibc answers '?'.
        const std::string_view arg = argv[optind - 1];
        if (arg.starts_with("--") && arg.find('=') != std::string_view::npos) {
          problem = "option " + Shown(arg.substr(0, arg.find('='))) + " takes no value";
        } else {
          problem = "option " + Shown(arg) + " needs a value";
        }
        return TParsed::UsageError;
      }
      default: {
        // A long option names itself in its argument; a short one is optopt,
        // which glibc also sets for a long option given a value it does not take.
        const std::string_view arg = argv[optind - 1];
        if (arg.starts_with("--")) {
          const std::string name(arg.substr(0, arg.find('=')));
          problem = optopt != 0 ? "option " + Shown(name) + " takes no value"
                                : "unknown option " + Shown(name);
        } else {
          problem = "unknown option " + Shown("-" + std::string(1, static_cast<char>(optopt)));
        }
        return TParsed::UsageError;
      }
    }
  }
  if (help) return TParsed::Help;
  if (version) return TParsed::Version;
  args.inputs.assign(argv + optind, argv + argc);
  if (args.inputs.empty()) {
    problem = "missing INPUT";
    return TParsed::UsageError;
  }
  if (args.output && args.inputs.size() > 1) {
    problem = "--output names the output of one INPUT, and " + std::to_string(args.inputs.size()) +
              " were given";
    return TParsed::UsageError;
  }
  if (args.output && args.check) {
    problem = "--check writes nothing, so --output cannot be used with it";
    return TParsed::UsageError;
  }
  std::size_t standardInputs = 0;
  for (const std::string& input : args.inputs)
    standardInputs += input == kStandardStream;
  if (standardInputs > 1) {
    problem = "standard input (-) can be read only once";
    return TParsed::UsageError;
  }
  return TParsed::Run;
}

}  // namespace vantrel::cli
