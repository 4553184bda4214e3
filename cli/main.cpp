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
// On Windows the command line comes as UTF-16 (wmain) and is made UTF-8 once;
// the standard streams are binary, so every line ends in CR LF. Ctrl+C,
// Ctrl+Break and closing the console take back the output in progress as
// SIGINT does, then end the program with STATUS_CONTROL_C_EXIT (0xC000013A).
// A closed pipe on standard output (ERROR_NO_DATA, ERROR_BROKEN_PIPE, or
// ERROR_PIPE_NOT_CONNECTED under Wine) ends
// the program quietly with status 1, where Linux dies by SIGPIPE.
#include <getopt.h>
#include <signal.h>
#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "cli/output_options.h"
#include "convert/conversion.h"
#include "convert/errors.h"
#include "convert/hex/record_check.h"
#include "convert/io/io_error_codes.h"
#include "convert/io/output_in_progress.h"
#include "convert/io/standard_descriptors.h"
#include "convert/io/system_calls.h"
#include "convert/io/text_file.h"
#include "convert/io/write_signals.h"
#include "convert/name_quoting.h"
#include "convert/output/assembler_presets.h"
#include "convert/output/byte_format.h"
#include "convert/output/image_writer.h"
#include "convert/version.h"

namespace {

constexpr const char* kProgram = "vantrel-convert";
constexpr std::string_view kStandardStream = "-";

struct TArguments {
  vantrel::TConversionOptions conversion;
  bool warnings = true;
  std::optional<std::string> output;
  bool check = false;
  std::vector<std::string> inputs;
  // The options given that shape statements, and those of an image's output.
  std::string statementOption;
  std::string imageOption;
  std::size_t maxDiagnostics = 20;  // 0: all
};

enum class TParsed { Run, Help, AssemblerHelp, Version, UsageError };

// A text from the command line in a message (convert/name_quoting.h).
std::string Shown(std::string_view text) {
  return vantrel::QuotedArgument(text);
}

// Prints a usage problem and the hint; the exit status is 2.
int UsageError(const std::string& problem) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, problem.c_str(),
               kProgram);
  return 2;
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

// Notes the first option given that shapes statements, and the first that
// shapes an image's output, for the usage errors of options that conflict.
void NoteShapingOption(int option, TArguments& args) {
  const auto name = [option]() -> std::string {
    for (const vantrel::cli::TOption& o : vantrel::cli::Options()) {
      if (o.code == option) return "--" + std::string(o.longName);
    }
    return {};
  };
  switch (option) {
    case 'd':
    case 'f':
    case 'a':
    case vantrel::cli::kOrgDirectiveOption:
      if (args.statementOption.empty()) args.statementOption = name();
      break;
    case vantrel::cli::kFillOption:
    case vantrel::cli::kMaxFillOption:
    case vantrel::cli::kBytesPerLineOption:
      if (args.imageOption.empty()) args.imageOption = name();
      break;
    default:
      break;
  }
}

TParsed Parse(int argc, char** argv, TArguments& args, std::string& problem) {
  // getopt_long's own messages would name the program by argv[0]; ours name
  // it as every other message does. The leading ':' tells a missing value
  // from an unknown option.
  opterr = 0;
  bool help = false;
  bool version = false;
  bool assemblerHelp = false;
  for (int option; (option = getopt_long(argc, argv, vantrel::cli::ShortOptions(),
                                         vantrel::cli::LongOptions(), nullptr)) != -1;) {
    NoteShapingOption(option, args);
    switch (option) {
      case 'o':
        args.output = optarg;
        break;
      case 'd':
        args.conversion.directiveText = optarg;
        break;
      case 'f':
        if (const auto format = vantrel::ByteFormatNamed(optarg)) {
          args.conversion.format = *format;
        } else {
          problem =
              "invalid format " + Shown(optarg) + " (use " + NamesOf(vantrel::kByteFormats) + ")";
          return TParsed::UsageError;
        }
        break;
      case 'a': {
        // The address modes are the first rows of the output kinds; the
        // image outputs have options of their own.
        const std::span<const vantrel::TOutputKind> modes(vantrel::kOutputKinds.data(),
                                                          vantrel::kAddressModeCount);
        const auto mode = std::find_if(modes.begin(), modes.end(),
                                       [](const auto& m) { return m.name == optarg; });
        if (mode == modes.end()) {
          problem = "invalid address mode " + Shown(optarg) + " (use " + NamesOf(modes) + ")";
          return TParsed::UsageError;
        }
        args.conversion.addresses = mode->mode;
        break;
      }
      case vantrel::cli::kOrgDirectiveOption:
        args.conversion.orgDirective = optarg;
        break;
      case vantrel::cli::kAssemblerOption:
        if (std::string_view(optarg) == "help") {
          assemblerHelp = true;
        } else if (const vantrel::TAssemblerPreset* preset = vantrel::AssemblerPreset(optarg)) {
          args.conversion.assembler = preset;
        } else {
          problem = "unknown assembler " + Shown(optarg) + " (use " +
                    NamesOf(vantrel::kAssemblerPresets) + "; --assembler=help lists them)";
          return TParsed::UsageError;
        }
        break;
      case vantrel::cli::kCArrayOption:
        if (!vantrel::cli::IsCIdentifier(optarg)) {
          problem = "invalid C array name " + Shown(optarg) + " (a C identifier)";
          return TParsed::UsageError;
        }
        args.conversion.arrayName = optarg;
        break;
      case vantrel::cli::kFillOption:
        if (const auto fill = vantrel::cli::ParseByte(optarg)) {
          args.conversion.fill = *fill;
        } else {
          problem = "invalid fill byte " + Shown(optarg) + " (0 to 255, or 0x00 to 0xFF)";
          return TParsed::UsageError;
        }
        break;
      case vantrel::cli::kMaxFillOption:
        if (const auto size = vantrel::cli::ParseSize(optarg)) {
          args.conversion.maxFill = *size;
        } else {
          problem = "invalid size " + Shown(optarg) + " (bytes, or with K, M or G)";
          return TParsed::UsageError;
        }
        break;
      case vantrel::cli::kBytesPerLineOption:
        if (const auto count = vantrel::cli::ParseBytesPerLine(optarg)) {
          args.conversion.bytesPerLine = *count;
        } else {
          problem = "invalid bytes per line " + Shown(optarg) + " (1 to 255)";
          return TParsed::UsageError;
        }
        break;
      case vantrel::cli::kMaxDiagnosticsOption:
        if (const auto count = vantrel::cli::ParseSize(optarg);
            count && std::string_view(optarg).find_first_of("KMG") == std::string_view::npos) {
          args.maxDiagnostics = static_cast<std::size_t>(*count);
        } else {
          problem = "invalid number of diagnostics " + Shown(optarg) + " (0 for all)";
          return TParsed::UsageError;
        }
        break;
      case vantrel::cli::kLineEndOption:
        if (const auto end = vantrel::cli::ParseLineEnd(optarg)) {
          args.conversion.lineEnd = *end;
        } else {
          problem = "invalid line end " + Shown(optarg) + " (use crlf or lf)";
          return TParsed::UsageError;
        }
        break;
      case vantrel::cli::kStrictOption:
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
  if (assemblerHelp) return TParsed::AssemblerHelp;
  if (version) return TParsed::Version;
  if (args.conversion.assembler && !args.conversion.arrayName.empty()) {
    problem = "--assembler and --c-array are two outputs; give one";
    return TParsed::UsageError;
  }
  if (args.conversion.assembler || !args.conversion.arrayName.empty()) {
    args.conversion.addresses =
        args.conversion.assembler ? vantrel::amAssembler : vantrel::amCArray;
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

// How a message names a file: its path, quoted when it holds control
// characters or bytes that are not UTF-8, or the stream that "-" stands for.
std::string InputName(const std::string& input) {
  return input == kStandardStream ? "standard input" : vantrel::QuotedName(input);
}
std::string OutputName(const std::string& output) {
  return output == kStandardStream ? "standard output" : vantrel::QuotedName(output);
}

vantrel::TRunFile InputFile(const std::string& input) {
  return input == kStandardStream ? vantrel::TRunFile::Held(STDIN_FILENO)
                                  : vantrel::TRunFile::Named(input);
}
vantrel::TRunFile OutputFile(const std::string& output) {
  return output == kStandardStream ? vantrel::TRunFile::Held(STDOUT_FILENO)
                                   : vantrel::TRunFile::Named(output);
}

void ReportFailure(const std::string& file, const std::string& message) {
  std::fprintf(stderr, "%s: %s: %s\n", kProgram, file.c_str(),
               vantrel::WithFullStop(message).c_str());
}

#ifdef _WIN32
// A closed pipe on standard output ends the program quietly (status 1), as
// SIGPIPE ends it on Linux. Returns when the program goes on.
void OnStandardOutputError(int err) {
  if (err != EPIPE && err != vantrel::kWindowsErrorBase + ERROR_NO_DATA &&
      err != vantrel::kWindowsErrorBase + ERROR_BROKEN_PIPE &&
      err != vantrel::kWindowsErrorBase + ERROR_PIPE_NOT_CONNECTED) {  // Wine's word for it
    return;
  }
  std::fflush(stderr);
  ::ExitProcess(1);
}
#else
// Whether SIGPIPE was ignored when the program started.
bool pipeSignalIgnored = false;

// A closed pipe on standard output ends the program quietly by SIGPIPE, as it
// ends cat; unless whoever started the program ignores SIGPIPE, which asks
// for the error instead ("I/O error 232"). Returns when the program goes on.
void OnStandardOutputError(int err) {
  if (err != EPIPE || pipeSignalIgnored) return;
  std::fflush(stderr);
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
  std::raise(SIGPIPE);
}
#endif

// Writes `text` to standard output; false, with the failure reported, when
// it does not all get there (a full disk, a closed pipe).
bool PrintToStandardOutput(const std::string& text) {
#ifdef _WIN32
  // Straight to the handle, as the statements go, so that a failure carries
  // the code Windows gave, not the C runtime's errno.
  int err = 0;
  for (std::size_t done = 0; done < text.size() && err == 0;) {
    const ssize_t n =
        vantrel::RealSystemCalls().Write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else {
      err = n < 0 ? errno : vantrel::kWindowsErrorBase + ERROR_WRITE_FAULT;
    }
  }
  if (err == 0) return true;
#else
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return true;
  const int err = errno;
#endif
  OnStandardOutputError(err);
  ReportFailure(OutputName(std::string(kStandardStream)),
                vantrel::MessageWithSystemWords(
                    vantrel::EInOutError(vantrel::IoErrorCode(err, vantrel::TFileOperation::Write),
                                         vantrel::TFileSide::Output, err)));
  return false;
}

#ifdef _WIN32
// The output of the conversion in progress, for the console control handler.
vantrel::TOutputInProgress outputInProgress;

// Runs in a thread of its own: takes back the output in progress and ends the
// program as Ctrl+C ends it by default.
BOOL WINAPI EndByConsoleEvent(DWORD) {
  outputInProgress.DiscardInHandler();
  ::ExitProcess(STATUS_CONTROL_C_EXIT);
  return TRUE;
}

void HandleEndingSignals() {
  ::SetConsoleCtrlHandler(EndByConsoleEvent, TRUE);
}
#else
// The signals that end the program at once, taking back a partial output.
sigset_t EndingSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    sigaddset(&signals, signal);
  return signals;
}

// The output of the conversion in progress, for the handler of those signals.
vantrel::TOutputInProgress outputInProgress(EndingSignals());

// Takes back the output in progress, then dies by the signal, so that the
// shell sees it (status 128 + the signal's number).
void EndBySignal(int signal) {
  outputInProgress.DiscardInHandler();
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
  raise(signal);  // held back while the handler runs; delivered when unblocked
  sigset_t self;
  sigemptyset(&self);
  sigaddset(&self, signal);
  sigprocmask(SIG_UNBLOCK, &self, nullptr);
}

void HandleEndingSignals() {
  struct sigaction handler {};
  handler.sa_handler = EndBySignal;
  handler.sa_mask = EndingSignals();  // no second signal cuts the handler short
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal that the program was started with ignored stays ignored
    // (nohup, a background job of a script).
    struct sigaction previous {};
    if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(signal, &handler, nullptr);
  }
}
#endif

// Prints a diagnostic of `file` on standard error, a warning only when
// warnings are shown.
void ReportDiagnostic(const TArguments& args, const std::string& file,
                      const vantrel::TDiagnostic& diagnostic) {
  if (diagnostic.severity == vantrel::TSeverity::Warning && !args.warnings) return;
  std::fprintf(stderr, "%s\n", vantrel::FormatDiagnostic(file, diagnostic).c_str());
}

// Prints the diagnostics of one input (ReportDiagnostic), the first
// --max-diagnostics of those shown (0: all); Finish then says how many more
// there were.
class TDiagnosticPrinter {
 public:
  TDiagnosticPrinter(const TArguments& args, std::string name)
      : args_(args), name_(std::move(name)) {}

  vantrel::TDiagnosticSink Sink() {
    return [this](const vantrel::TDiagnostic& d) {
      if (d.severity == vantrel::TSeverity::Warning && !args_.warnings) return;
      if (args_.maxDiagnostics != 0 && shown_ == args_.maxDiagnostics) {
        ++more_;
        return;
      }
      ++shown_;
      ReportDiagnostic(args_, name_, d);
    };
  }

  void Finish() {
    if (more_ == 0) return;
    std::fprintf(stderr, "%s: %s more %s not shown (--max-diagnostics=0 shows all)\n",
                 name_.c_str(), std::to_string(more_).c_str(),
                 more_ == 1 ? "diagnostic" : "diagnostics");
    more_ = 0;
  }

 private:
  const TArguments& args_;
  std::string name_;
  std::size_t shown_ = 0;
  std::size_t more_ = 0;
};

// Converts every INPUT in turn; true when all were converted.
bool ConvertAll(const TArguments& args) {
  std::vector<vantrel::TRunFile> inputs;
  for (const std::string& input : args.inputs)
    inputs.push_back(InputFile(input));
  vantrel::TConversionOptions options = args.conversion;
  options.discardOnFailure = true;
  options.inProgress = &outputInProgress;
  options.blockSize = vantrel::CommandLineBufferSize;
  std::optional<vantrel::TConversionSeries> series;
  try {
    series.emplace(std::move(inputs), options);
  } catch (const vantrel::EUnidentifiedInput& e) {
    ReportFailure(InputName(args.inputs[e.Input()]), e.Message());
    return false;
  }
  bool allConverted = true;
  for (std::size_t i = 0; i < args.inputs.size(); ++i) {
    const std::string& input = args.inputs[i];
    const std::string output = args.output                ? *args.output
                               : input == kStandardStream ? std::string(kStandardStream)
                                                          : vantrel::SuggestOutputName(input);
    // Every input is checked, in the data mode too: a line whose statements
    // would not assemble is an error there.
    TDiagnosticPrinter printer(args, InputName(input));
    try {
      series->Convert(i, OutputFile(output), printer.Sink());
      printer.Finish();
    } catch (const vantrel::ERejectedInput& e) {
      printer.Finish();
      // What cannot be taken back (standard output, a device, a FIFO) got
      // every good line; the message says how much of it arrived.
      const std::string state =
          e.Delivered() ? "incomplete after " + std::to_string(*e.Delivered()) + " bytes"
                        : std::string("not written");
      ReportFailure(OutputName(output), state + ": " + e.Message() + " in " + InputName(input));
      allConverted = false;
    } catch (const vantrel::EImageRefused& e) {
      printer.Finish();
      // Refused before a line was written: nothing reached the output.
      ReportFailure(OutputName(output), "not written: " + e.Message());
      allConverted = false;
    } catch (const vantrel::EInOutError& e) {
      printer.Finish();
      const bool onOutput = e.Side() == vantrel::TFileSide::Output;
      if (onOutput && output == kStandardStream) OnStandardOutputError(e.SystemError());
      ReportFailure(onOutput ? OutputName(output) : InputName(input),
                    vantrel::MessageWithSystemWords(e));
      allConverted = false;
    }
  }
  return allConverted;
}

// Checks one INPUT: a diagnostic per problem on standard error, then the
// summary on standard output. True when it is well-formed.
bool CheckOne(const TArguments& args, const std::string& input) {
  const std::string name = InputName(input);
  vantrel::TCheckTotals totals;
  std::vector<vantrel::THeldRange> ranges;
  TDiagnosticPrinter printer(args, name);
  try {
    const vantrel::TDiagnosticSink print = printer.Sink();
    const auto report = [&](const vantrel::TDiagnostic& found) {
      vantrel::TDiagnostic shown = found;
      if (args.conversion.strict) shown.severity = vantrel::TSeverity::Error;
      print(shown);
    };
    totals = vantrel::CheckHexFile(InputFile(input), report, vantrel::RealSystemCalls(),
                                   vantrel::CommandLineBufferSize, &ranges);
    printer.Finish();
    if (args.conversion.strict) {
      totals.errors += std::exchange(totals.warnings, 0);
    }
  } catch (const vantrel::EInOutError& e) {
    printer.Finish();
    ReportFailure(name, vantrel::MessageWithSystemWords(e));
    return false;
  }
  const bool summarised = PrintToStandardOutput(vantrel::CheckSummary(name, totals) + "\n" +
                                                vantrel::AddressRangesText(ranges));
  return summarised && totals.errors == 0;
}

bool CheckAll(const TArguments& args) {
  bool allWellFormed = true;
  for (const std::string& input : args.inputs)
    allWellFormed = CheckOne(args, input) && allWellFormed;
  return allWellFormed;
}

int Run(int argc, char** argv) {
  TArguments args;
  std::string problem;
  switch (Parse(argc, argv, args, problem)) {
    case TParsed::Help:
      return PrintToStandardOutput(vantrel::cli::HelpText()) ? 0 : 1;
    case TParsed::AssemblerHelp:
      return PrintToStandardOutput(vantrel::cli::AssemblerHelpText()) ? 0 : 1;
    case TParsed::Version:
      return PrintToStandardOutput(std::string(kProgram) + " " + VANTREL_VERSION + "\n") ? 0 : 1;
    case TParsed::UsageError:
      return UsageError(problem);
    case TParsed::Run:
      break;
  }
  return (args.check ? CheckAll(args) : ConvertAll(args)) ? 0 : 1;
}

}  // namespace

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
  HandleEndingSignals();
  try {
    return Run(argc, argv.data());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
  }
  return 1;
}
#else
int main(int argc, char** argv) {
  // Before anything is opened: no file may become a standard stream.
  if (!vantrel::OpenClosedStandardDescriptors()) return 1;
  // A closed FIFO named by -o and a file size limit are reported as errors of
  // the write ("I/O error 232", "I/O error 223"), not by dying of a signal; a
  // closed pipe on standard output ends the program (OnStandardOutputError).
  pipeSignalIgnored = vantrel::IgnoreWriteSignals();
  HandleEndingSignals();
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
  }
  return 1;
}
#endif
