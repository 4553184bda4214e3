// SPDX-License-Identifier: MIT
#include "cli/runs.h"

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/program_common/command_line.h"
#include "cli/signals.h"
#include "convert/errors.h"
#include "convert/hex/record_check.h"
#include "convert/io/io_error_codes.h"
#include "convert/io/text_file.h"
#include "convert/name_quoting.h"
#include "convert/output/image_writer.h"

namespace vantrel::cli {
namespace {

// How a message names a file: its path, quoted when it holds control
// characters or bytes that are not UTF-8, or the stream that "-" stands for.
std::string InputName(const std::string& input) {
  return input == kStandardStream ? "standard input" : QuotedName(input);
}
std::string OutputName(const std::string& output) {
  return output == kStandardStream ? "standard output" : QuotedName(output);
}

TRunFile InputFile(const std::string& input) {
  return input == kStandardStream ? TRunFile::Held(STDIN_FILENO) : TRunFile::Named(input);
}
TRunFile OutputFile(const std::string& output) {
  return output == kStandardStream ? TRunFile::Held(STDOUT_FILENO) : TRunFile::Named(output);
}

void ReportFailure(const std::string& file, const std::string& message) {
  std::fprintf(stderr, "%s: %s: %s\n", kProgramName, file.c_str(), WithFullStop(message).c_str());
}

// Prints a diagnostic of `file` on standard error, a warning only when
// warnings are shown.
void ReportDiagnostic(const TArguments& args, const std::string& file,
                      const TDiagnostic& diagnostic) {
  if (diagnostic.severity == TSeverity::Warning && !args.conversion.warnings) return;
  std::fprintf(stderr, "%s\n", FormatDiagnostic(file, diagnostic).c_str());
}

// Prints the diagnostics of one input (ReportDiagnostic), the first
// --max-diagnostics of those shown (0: all); Finish then says how many more
// there were.
class TDiagnosticPrinter {
 public:
  TDiagnosticPrinter(const TArguments& args, std::string name)
      : args_(args), name_(std::move(name)) {}

  TDiagnosticSink Sink() {
    return [this](const TDiagnostic& d) {
      if (d.severity == TSeverity::Warning && !args_.conversion.warnings) return;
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

// The most of a check's address ranges written at once.
constexpr std::size_t kRangesPiece = 64 * 1024;

// Checks one INPUT: a diagnostic per problem on standard error, then the
// summary and the address ranges on standard output. True when it is
// well-formed.
bool CheckOne(const TArguments& args, const std::string& input) {
  const std::string name = InputName(input);
  TCheckTotals totals;
  TDiagnosticPrinter printer(args, name);
  // The summary, then the ranges, written in pieces so that no file's
  // ranges are held whole; the first failed write ends the writing.
  int err = 0;
  std::string text;
  const auto write = [&err, &text] {
    if (err == 0) err = WriteToStandardOutput(text);
    text.clear();
  };
  try {
    const TDiagnosticSink print = printer.Sink();
    const auto report = [&](const TDiagnostic& found) {
      TDiagnostic shown = found;
      if (args.conversion.strict) shown.severity = TSeverity::Error;
      print(shown);
    };
    const auto summarise = [&](const TRecordChecker& checker) {
      printer.Finish();
      totals = checker.Totals();
      if (args.conversion.strict) totals.errors += std::exchange(totals.warnings, 0);
      text = CheckSummary(name, totals) + "\n";
      const int digits = AddressRangeDigits(checker.HeldEnd());
      bool first = true;
      checker.ForEachHeldRange([&](const THeldRange& range) {
        text += AddressRangeLine(range, first, digits);
        first = false;
        if (text.size() >= kRangesPiece) write();
      });
      write();
    };
    CheckHexFile(InputFile(input), report, RealSystemCalls(), CommandLineBufferSize, summarise);
  } catch (const EInOutError& e) {
    printer.Finish();
    ReportFailure(name, MessageWithSystemWords(e));
    return false;
  }
  if (err != 0) ReportStandardOutputFailure(err);
  return err == 0 && totals.errors == 0;
}

}  // namespace

void ReportStandardOutputFailure(int err) {
  OnStandardOutputError(err);
  ReportFailure(OutputName(std::string(kStandardStream)),
                MessageWithSystemWords(
                    EInOutError(IoErrorCode(err, TFileOperation::Write), TFileSide::Output, err)));
}

bool ConvertAll(const TArguments& args) {
  std::vector<TRunFile> inputs;
  for (const std::string& input : args.inputs)
    inputs.push_back(InputFile(input));
  TConversionOptions options = args.conversion;
  options.discardOnFailure = true;
  options.inProgress = &OutputInProgress();
  options.blockSize = CommandLineBufferSize;
  std::optional<TConversionSeries> series;
  try {
    series.emplace(std::move(inputs), options);
  } catch (const EUnidentifiedInput& e) {
    ReportFailure(InputName(args.inputs[e.Input()]), e.Message());
    return false;
  }
  bool allConverted = true;
  for (std::size_t i = 0; i < args.inputs.size(); ++i) {
    const std::string& input = args.inputs[i];
    const std::string output = args.output                ? *args.output
                               : input == kStandardStream ? std::string(kStandardStream)
                                                          : SuggestOutputName(input);
    // Every input is checked, in the data mode too: a line whose statements
    // would not assemble is an error there.
    TDiagnosticPrinter printer(args, InputName(input));
    try {
      series->Convert(i, OutputFile(output), printer.Sink());
      printer.Finish();
    } catch (const ERejectedInput& e) {
      printer.Finish();
      // What cannot be taken back (standard output, a device, a FIFO) got
      // every good line; the message says how much of it arrived.
      const std::string state =
          e.Delivered() ? "incomplete after " + std::to_string(*e.Delivered()) + " bytes"
                        : std::string("not written");
      ReportFailure(OutputName(output), state + ": " + e.Message() + " in " + InputName(input));
      allConverted = false;
    } catch (const EImageRefused& e) {
      printer.Finish();
      // Refused before a line was written: nothing reached the output.
      ReportFailure(OutputName(output), "not written: " + e.Message());
      allConverted = false;
    } catch (const EInOutError& e) {
      printer.Finish();
      const bool onOutput = e.Side() == TFileSide::Output;
      if (onOutput && output == kStandardStream) OnStandardOutputError(e.SystemError());
      ReportFailure(onOutput ? OutputName(output) : InputName(input), MessageWithSystemWords(e));
      allConverted = false;
    }
  }
  return allConverted;
}

bool CheckAll(const TArguments& args) {
  bool allWellFormed = true;
  for (const std::string& input : args.inputs)
    allWellFormed = CheckOne(args, input) && allWellFormed;
  return allWellFormed;
}

}  // namespace vantrel::cli
