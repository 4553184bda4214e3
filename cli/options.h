// SPDX-License-Identifier: MIT
// The options of vantrel-convert, in one table, and everything made from it.
//
// Options() is the table, in the order --help lists them: each option's long
// name, short letter (0 for none), value name (empty for an option that takes
// no value), help text and the code getopt_long returns for it (the short
// letter, or a code of kOrgDirectiveOption's kind above any letter).
// LongOptions() and ShortOptions() are getopt_long's long option array (ended
// by a zero row) and short option string (opening with ':', which tells a
// missing value from an unknown option), and HelpText() is the whole --help
// text, whose option lines are made from the table. None of them fails.
#ifndef VANTREL_CLI_OPTIONS_H_
#define VANTREL_CLI_OPTIONS_H_

#include <getopt.h>

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli {

// The getopt codes of the long options without a short one.
inline constexpr int kOrgDirectiveOption = 256;
inline constexpr int kStrictOption = 257;
inline constexpr int kAssemblerOption = 258;
inline constexpr int kCArrayOption = 259;
inline constexpr int kFillOption = 260;
inline constexpr int kMaxFillOption = 261;
inline constexpr int kBytesPerLineOption = 262;
inline constexpr int kLineEndOption = 263;
inline constexpr int kMaxDiagnosticsOption = 264;

struct TOption {
  std::string_view longName;   // "output": a literal, so getopt may take data() as a C string
  char shortName;              // 'o', or 0
  std::string_view valueName;  // "FILE", or empty
  std::string help;            // its lines joined by '\n', without the indent
  int code;                    // what getopt_long returns for the option
};

const std::vector<TOption>& Options();
const option* LongOptions();
const char* ShortOptions();
std::string HelpText();

}  // namespace vantrel::cli

#endif  // VANTREL_CLI_OPTIONS_H_
