// SPDX-License-Identifier: MIT
#include "cli/arguments.h"

#include <getopt.h>

#include <algorithm>
#include <cstddef>
#include <span>

#include "cli/options.h"
#include "cli/output_options.h"
#include "convert/name_quoting.h"
#include "convert/output/assembler_presets.h"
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
    // Of three rows, i = 1 is preceded by a comma and i = 2, where i + 1 equals the size, by "or".
    // A single row gets no separator.
    if (i > 0) names += i + 1 == table.size() ? " or " : ", ";
    names += table[i].name;
  }
  return names;
}

// Notes the first option given that shapes statements, and the first that
// shapes an image's output, for the usage errors of options that conflict.
void NoteShapingOption(int option, TArguments& args) {
  // The long name is looked up in the option table, so a short spelling such as -d is also
  // reported by its long name. The lambda runs only while the slot is still empty. A code missing
  // from the table would leave the slot empty, and the conflict checks in Parse would then miss
  // that option.
  const auto name = [option]() -> std::string {
    for (const TOption& o : Options()) {
      if (o.code == option) return "--" + std::string(o.longName);
    }
    return {};
  };
  switch (option) {
    case 'd':
    case 'f':
    case 'a':
    case kOrgDirectiveOption:
      if (args.statementOption.empty()) args.statementOption = name();
      break;
    case kFillOption:
    case kMaxFillOption:
    case kBytesPerLineOption:
      if (args.imageOption.empty()) args.imageOption = name();
      break;
    default:
      break;
  }
}

}  // namespace

// Works in two stages: the loop reads the options and checks each value on its own, then the code
// after it checks how the options and inputs fit together. The first error found sets `problem`
// and returns, leaving in `args` what was read up to then, so `args` is complete only with
// TParsed::Run. getopt_long keeps its place in the global optind, which is not reset here, so a
// second call would go on from where the first one ended.
TParsed Parse(int argc, char** argv, TArguments& args, std::string& problem) {
  // getopt_long's own messages would name the program by argv[0]; ours name
  // it as every other message does. The leading ':' tells a missing value
  // from an unknown option.
  opterr = 0;
  // These three are only noted here and answered after the loop, so an invalid option further
  // along is still reported as a usage error, even after --help.
  bool help = false;
  bool version = false;
  bool assemblerHelp = false;
  for (int option;
       (option = getopt_long(argc, argv, ShortOptions(), LongOptions(), nullptr)) != -1;) {
    // Noted before the value is checked, which does no harm: an invalid value ends the parse
    // anyway. A new option that shapes statements or an image needs a case in NoteShapingOption
    // too, or its conflicts go unreported.
    NoteShapingOption(option, args);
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
        // The address modes are the first rows of the output kinds; the
        // image outputs have options of their own.
        const std::span<const TOutputKind> modes(kOutputKinds.data(), kAddressModeCount);
        // Both the search and the list of names in the message use the shortened span, so -a
        // neither accepts nor offers an image output.
        const auto mode = std::find_if(modes.begin(), modes.end(),
                                       [](const auto& m) { return m.name == optarg; });
        if (mode == modes.end()) {
          problem = "invalid address mode " + Shown(optarg) + " (use " + NamesOf(modes) + ")";
          return TParsed::UsageError;
        }
        args.conversion.addresses = mode->mode;
        break;
      }
      case kOrgDirectiveOption:
        args.conversion.orgDirective = optarg;
        break;
      case kAssemblerOption:
        // Compared before the presets are searched, so "help" is never looked up as a preset. It
        // leaves a preset chosen earlier in place, but the list is then what Parse answers with.
        if (std::string_view(optarg) == "help") {
          assemblerHelp = true;
        } else if (const TAssemblerPreset* preset = AssemblerPreset(optarg)) {
          args.conversion.assembler = preset;
        } else {
          problem = "unknown assembler " + Shown(optarg) + " (use " + NamesOf(kAssemblerPresets) +
                    "; --assembler=help lists them)";
          return TParsed::UsageError;
        }
        break;
      case kCArrayOption:
        if (!IsCIdentifier(optarg)) {
          problem = "invalid C array name " + Shown(optarg) + " (a C identifier)";
          return TParsed::UsageError;
        }
        // After the loop, a name that is not empty is what tells that a C array was asked for.
        args.conversion.arrayName = optarg;
        break;
      case kFillOption:
        // The condition asks whether a value was parsed, not whether it is nonzero, so a fill byte
        // of 0 is accepted.
        if (const auto fill = ParseByte(optarg)) {
          args.conversion.fill = *fill;
        } else {
          problem = "invalid fill byte " + Shown(optarg) + " (0 to 255, or 0x00 to 0xFF)";
          return TParsed::UsageError;
        }
        break;
      case kMaxFillOption:
        if (const auto size = ParseSize(optarg)) {
          args.conversion.maxFill = *size;
        } else {
          problem = "invalid size " + Shown(optarg) + " (bytes, or with K, M or G)";
          return TParsed::UsageError;
        }
        break;
      case kBytesPerLineOption:
        if (const auto count = ParseBytesPerLine(optarg)) {
          args.conversion.bytesPerLine = *count;
        } else {
          problem = "invalid bytes per line " + Shown(optarg) + " (1 to 255)";
          return TParsed::UsageError;
        }
        break;
      case kMaxDiagnosticsOption:
        // ParseSize also serves --max-fill, where K, M and G are allowed. A count takes no such
        // suffix, so 10K is refused here even though it parses as a size.
        if (const auto count = ParseSize(optarg);
            count && std::string_view(optarg).find_first_of("KMG") == std::string_view::npos) {
          args.maxDiagnostics = static_cast<std::size_t>(*count);
        } else {
          problem = "invalid number of diagnostics " + Shown(optarg) + " (0 for all)";
          return TParsed::UsageError;
        }
        break;
      case kLineEndOption:
        if (const auto end = ParseLineEnd(optarg)) {
          args.conversion.lineEnd = *end;
        } else {
          problem = "invalid line end " + Shown(optarg) + " (use crlf or lf)";
          return TParsed::UsageError;
        }
        break;
      case kStrictOption:
        args.conversion.strict = true;
        break;
      case 'w':
        args.conversion.warnings = false;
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
        // With --check=1 the "=" shows that a value was given, and the message names --check
        // alone. With --output as the last argument there is no "=", so the message says that a
        // value is needed.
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
          // Without an "=", find returns npos and substr keeps the whole argument, so a misspelled
          // option is named alike with or without a value.
          const std::string name(arg.substr(0, arg.find('=')));
          problem = optopt != 0 ? "option " + Shown(name) + " takes no value"
                                : "unknown option " + Shown(name);
        } else {
          std::string letter = "-";  // appended: g++ 12 -O3 takes "-" + text for an overlap
          letter += static_cast<char>(optopt);
          problem = "unknown option " + Shown(letter);
        }
        return TParsed::UsageError;
      }
    }
  }
  // Answered before the checks below, so help, the assembler list and the version need no INPUT
  // and ignore conflicting options. When several are given, help wins over the list, and the list
  // over the version.
  if (help) return TParsed::Help;
  if (assemblerHelp) return TParsed::AssemblerHelp;
  if (version) return TParsed::Version;
  // Refused first, so that the code below can take either output as the only one and tell which it
  // is by `assembler` alone.
  if (args.conversion.assembler && !args.conversion.arrayName.empty()) {
    problem = "--assembler and --c-array are two outputs; give one";
    return TParsed::UsageError;
  }
  if (args.conversion.assembler || !args.conversion.arrayName.empty()) {
    // Overwrites any mode that -a has set. No choice is lost silently, because -a is among the
    // statement options, which the next check refuses.
    args.conversion.addresses = args.conversion.assembler ? amAssembler : amCArray;
    if (!args.statementOption.empty()) {
      problem = std::string(args.conversion.assembler ? "--assembler" : "--c-array") +
                " writes its own statements, so " + args.statementOption +
                " cannot be used with it";
      return TParsed::UsageError;
    }
  } else if (!args.imageOption.empty()) {
    problem = args.imageOption + " shapes the output of --assembler or --c-array only";
    return TParsed::UsageError;
  }
  // optind now stands at the first argument that is not an option, and everything from there to
  // the end is taken as an input.
  args.inputs.assign(argv + optind, argv + argc);
  if (args.inputs.empty()) {
    problem = "missing INPUT";
    return TParsed::UsageError;
  }
  // Tests whether --output was given at all, whatever its text. With two inputs, both results
  // would have to go to one name.
  if (args.output && args.inputs.size() > 1) {
    problem = "--output names the output of one INPUT, and " + std::to_string(args.inputs.size()) +
              " were given";
    return TParsed::UsageError;
  }
  if (args.output && args.check) {
    problem = "--check writes nothing, so --output cannot be used with it";
    return TParsed::UsageError;
  }
  // Each comparison adds 0 or 1. The inputs "- a.hex -" count 2 and are refused, since the first
  // read would leave nothing for the second, while a single "-" may stand among named files.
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
