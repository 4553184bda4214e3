// SPDX-License-Identifier: MIT
#include "cli/options.h"

#include <cstddef>

#include "convert/conversion.h"
#include "convert/output/byte_format.h"

namespace vantrel::cli {
namespace {

// The help text before and after the option lines.
constexpr std::string_view kHelpBeforeOptions =
    "Usage: vantrel-convert [OPTION]... INPUT...\n"
    "Converts each Intel HEX file INPUT into assembler data statements, one line\n"
    "per record with a non-zero byte count, written to INPUT less its last three\n"
    "characters plus TXT (prog.hex gives prog.TXT). With INPUT -, reads standard\n"
    "input and writes standard output.\n"
    "\n";
constexpr std::string_view kHelpAfterOptions =
    "\n"
    "Input lines may end in CR LF, LF or CR, and hex letters may be small. A\n"
    "record too long for a line of 101 characters continues on further lines.\n"
    "\n"
    "Each conversion reports what --check finds on standard error. With\n"
    "--addresses=data only a line whose statements would not assemble is an\n"
    "error, and the rest are warnings; with skip, org, --assembler and\n"
    "--c-array a malformed record is an error. An INPUT with an\n"
    "error is not converted: its output never replaces the file of its name,\n"
    "nor does that of a conversion that fails or that SIGINT, SIGTERM or\n"
    "SIGHUP interrupt (a file reached through a symbolic link or with other\n"
    "names is written in place, and emptied); standard output, a device or a\n"
    "FIFO gets every good line, and the message says how much arrived.\n"
    "\n"
    "Exit status: 0 on success, 1 when an INPUT failed, 2 for a usage error.\n";

// The column where an option's help starts; a longer option keeps two spaces.
constexpr std::size_t kHelpColumn = 25;

// The byte formats, each with an example:
// "0xFF writes bytes as 0x3E, 0FFh as 03Eh (default 0xFF)".
std::string FormatsHelp() {
  // The phrase is built from kByteFormats: each row gives its name, and ByteText renders the same
  // sample digits 3E in that row's format, so a row added to the table shows up in the help by
  // itself.
  std::string formats;
  for (std::size_t i = 0; i < kByteFormats.size(); ++i) {
    const TByteFormat& format = kByteFormats[i];
    if (i > 0) formats += ", ";
    // Only the first format carries the verb; the later ones continue the phrase with a bare " as
    // ".
    formats += std::string(format.name) + (i == 0 ? " writes bytes as " : " as ") +
               ByteText(format.format, "3E");
  }
  formats += " (default ";
  // The default is read from a default-constructed TConversionOptions, so the help follows if that
  // default changes.
  formats += ByteFormat(TConversionOptions{}.format).name;
  formats += ")";
  return formats;
}

}  // namespace

// The rows are built on the first call and stay unchanged afterwards. A row with a short letter
// repeats it as its code, so getopt_long returns 'o' for both -o and --output; a row without one
// uses a constant from 256 up, which no letter can equal.
const std::vector<TOption>& Options() {
  static const std::vector<TOption> options = {
      {"output", 'o', "FILE", "write FILE instead (one INPUT only; - for standard\noutput)", 'o'},
      {"directive", 'd', "TEXT", "text that opens every line (default DB; may be empty)", 'd'},
      {"format", 'f', "FORMAT", FormatsHelp(), 'f'},
      {"addresses", 'a', "MODE",
       "what the address records (02, 04) and start records\n"
       "(03, 05) make: data (default) writes their bytes\n"
       "as data, as the window does; skip writes data\n"
       "records (00) only; org also writes an ORG line\n"
       "wherever the data do not follow on",
       'a'},
      {"org-directive", 0, "TEXT", "the directive of ORG lines (default ORG; .org\nfor GNU as)",
       kOrgDirectiveOption},
      {"assembler", 0, "NAME",
       "write the image for assembler NAME, sorted by\n"
       "address, gaps filled or placed as NAME needs\n"
       "(help lists the presets and their commands)",
       kAssemblerOption},
      {"c-array", 0, "NAME",
       "write the image as C99: const unsigned char NAME[],\n"
       "NAME_address and NAME_size, gaps filled",
       kCArrayOption},
      {"fill", 0, "BYTE", "the byte of gaps and pads (default 0xFF)", kFillOption},
      {"max-fill", 0, "SIZE",
       "refuse an image whose gaps need more fill bytes\n"
       "(default 16M; K, M and G suffixes)",
       kMaxFillOption},
      {"bytes-per-line", 0, "N", "data bytes per line of an image, 1 to 255\n(default 16)",
       kBytesPerLineOption},
      {"line-end", 0, "END", "crlf (default) or lf", kLineEndOption},
      {"strict", 0, "", "make every warning an error", kStrictOption},
      {"no-warnings", 'w', "", "do not show warnings", 'w'},
      {"max-diagnostics", 0, "N",
       "show the first N diagnostics of each INPUT and\n"
       "then how many more (default 20; 0 for all)",
       kMaxDiagnosticsOption},
      {"check", 'c', "",
       "check that each INPUT is well-formed and list its\naddress ranges; write nothing", 'c'},
      {"help", 'h', "", "show this text and exit", 'h'},
      {"version", 'V', "", "show the version and exit", 'V'},
  };
  return options;
}

const option* LongOptions() {
  static const std::vector<option> table = [] {
    std::vector<option> rows;
    for (const TOption& o : Options()) {
      // An empty valueName is what makes an option take no argument. The null flag pointer makes
      // getopt_long return o.code instead of storing it. The name is read up to its terminating
      // zero, so longName must not become a view of part of a string.
      rows.push_back({o.longName.data(), o.valueName.empty() ? no_argument : required_argument,
                      nullptr, o.code});
    }
    rows.push_back({nullptr, 0, nullptr, 0});
    return rows;
  }();
  // The pointer stays valid because the vector is static and is not touched once built.
  return table.data();
}

// Gives ":o:d:f:a:wchV" for the present rows; a colon after a letter means that it takes a value.
const char* ShortOptions() {
  static const std::string letters = [] {
    std::string text = ":";
    for (const TOption& o : Options()) {
      // An option with only a long name has no letter to list, and a zero char here would end the
      // string early for getopt_long.
      if (o.shortName == 0) continue;
      text += o.shortName;
      if (!o.valueName.empty()) text += ':';
    }
    return text;
  }();
  return letters.c_str();
}

std::string HelpText() {
  std::string text(kHelpBeforeOptions);
  for (const TOption& o : Options()) {
    // Appended piece by piece: g++ 12 warns of a false overlap in "=" + value.
    std::string names = "  ";
    if (o.shortName != 0) {
      names += '-';
      names += o.shortName;
      names += ", ";
    } else {
      // Four spaces stand in for "-o, ", so that the long names line up with or without a short
      // letter.
      names += "    ";
    }
    names += "--";
    names += o.longName;
    if (!o.valueName.empty()) {
      names += '=';
      names += o.valueName;
    }
    // "  -o, --output=FILE" is 19 characters and gets 6 spaces to reach column 25; "
    // --org-directive=TEXT" is 26 and gets the minimum of 2. The subtraction is used only for
    // names of at most 23 characters, so the unsigned result cannot wrap.
    names.append(names.size() + 2 > kHelpColumn ? 2 : kHelpColumn - names.size(), ' ');
    text += names;
    for (const char c : o.help) {
      text += c;
      // Later lines of a help text start at the column even when a long name pushed the first one
      // past it.
      if (c == '\n') text.append(kHelpColumn, ' ');
    }
    text += '\n';
  }
  return text + std::string(kHelpAfterOptions);
}

}  // namespace vantrel::cli
