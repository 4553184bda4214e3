// SPDX-License-Identifier: MIT
// vantrel-convert: the window's conversion for build scripts.
//
//   vantrel-convert [OPTION]... INPUT...
//
// Converts each INPUT to SuggestOutputName(INPUT), or to the -o FILE given for
// a single INPUT, with ConvertHexFile and nothing else, so an output file
// holds exactly the bytes the window writes. "-" is standard input, whose
// output is standard output unless -o says otherwise; "-o -" is standard
// output. The INPUTs are one TConversionSeries, so no output replaces another
// INPUT or an earlier output, standard output included. A failure is reported
// and the next INPUT is still converted. --check validates each INPUT instead
// and writes nothing. Names in messages are quoted as QuotedName tells.
//
// No partial output: an output reaches its name only when its conversion
// succeeds (OutputTextFile::Replace); one that fails, or that SIGINT, SIGTERM
// or SIGHUP cut short, takes back only what it made or emptied (Discard; a
// handler that calls DiscardInHandler, then dies by the signal). Reads and
// writes go in blocks of CommandLineBufferSize. A closed pipe on standard
// output ends the program by SIGPIPE, as it ends cat.
//
// Exit status: 0 when every INPUT was converted (or is well-formed); 1 when
// one failed, with "vantrel-convert: FILE: MESSAGE." on standard error per
// failure; 2 for a usage error.
//
// The parts: cli/options (the option table and the --help text made from
// it), cli/arguments (the command line read by that table), cli/runs (the
// conversions, the checks and their messages) and cli/signals (the signals or
// console events that end the program); the usage error, the printing of
// --help and --version and the set of ending signals are the window's too
// (app/program_common/). This file is the entry: the standard descriptors,
// the platform's command line, the signals, then the run.
//
// On Windows the command line comes as UTF-16 (wmain) and is made UTF-8 once;
// the standard streams are binary, so every line ends in CR LF. Ctrl+C,
// Ctrl+Break and closing the console take back the output in progress as
// SIGINT does, then end the program with STATUS_CONTROL_C_EXIT (0xC000013A).
// A closed pipe on standard output (ERROR_NO_DATA, ERROR_BROKEN_PIPE, or
// ERROR_PIPE_NOT_CONNECTED under Wine) ends
// the program quietly with status 1, where Linux dies by SIGPIPE.
#include <cstddef>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include "app/program_common/command_line.h"
#include "cli/arguments.h"
#include "cli/options.h"
#include "cli/output_options.h"
#include "cli/runs.h"
#include "cli/signals.h"
#include "convert/io/standard_descriptors.h"

namespace vantrel::cli {
namespace {

int Run(int argc, char** argv) {
  TArguments args;
  std::string problem;
  switch (Parse(argc, argv, args, problem)) {
    case TParsed::Help:
      return PrintHelp(HelpText(), ReportStandardOutputFailure);
    case TParsed::AssemblerHelp:
      return PrintHelp(AssemblerHelpText(), ReportStandardOutputFailure);
    case TParsed::Version:
      return PrintHelp(VersionText(kProgramName), ReportStandardOutputFailure);
    case TParsed::UsageError:
      return UsageError(kProgramName, problem);
    case TParsed::Run:
      break;
  }
  return (args.check ? CheckAll(args) : ConvertAll(args)) ? 0 : 1;
}

// The program once its command line is UTF-8: no exception leaves it.
int Main(int argc, char** argv) {
  HandleSignals();
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", kProgramName, e.what());
  }
  return 1;
}

}  // namespace
}  // namespace vantrel::cli

#ifdef _WIN32
// The UTF-8 form of a UTF-16 argument.
static std::string Utf8(const wchar_t* text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(n > 0 ? static_cast<std::size_t>(n) : 1, '\0');
  if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), n, nullptr, nullptr);
  bytes.pop_back();
  return bytes;
}

int wmain(int argc, wchar_t** wargv) {
  // Before anything is opened: no file may become a standard stream.
  if (!vantrel::OpenClosedStandardDescriptors()) return 1;
  ::_setmode(0, _O_BINARY);
  ::_setmode(1, _O_BINARY);
  ::_setmode(2, _O_BINARY);
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i)
    args.push_back(Utf8(wargv[i]));
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  return vantrel::cli::Main(argc, argv.data());
}
#else
int main(int argc, char** argv) {
  // Before anything is opened: no file may become a standard stream.
  if (!vantrel::OpenClosedStandardDescriptors()) return 1;
  return vantrel::cli::Main(argc, argv);
}
#endif
