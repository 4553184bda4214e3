#include "convert/conversion.h"

#include <cerrno>
#include <new>

#include "convert/errors.h"
#include "convert/record_line.h"
#include "convert/text_file.h"

namespace vantrel {
namespace {

void OpenInput(InputTextFile& input, const TRunFile& file) {
  if (file.descriptor >= 0) {
    input.Attach(file.descriptor);
  } else {
    input.Open(file.path);
  }
}

}  // namespace

void ConvertHexFile(const TRunFile& inputFile, const TRunFile& outputFile,
                    const TConversionOptions& options) {
  InputTextFile input(*options.calls);
  OutputTextFile output(*options.calls);
  OpenInput(input, inputFile);
  if (outputFile.descriptor >= 0) {
    output.Attach(outputFile.descriptor, input.Identity());
  } else {
    output.Create(outputFile.path, input.Identity());
  }
  const std::string prefix = DirectivePrefix(options.directiveText);
  TStatementLines room(prefix);
  while (!input.AtEnd()) {
    for (const std::string_view statement :
         TranslateRecordLine(input.ReadLine(), prefix, options.format, room)) {
      output.WriteLine(statement);
    }
  }
  input.Close();
  output.Close();
}

TCheckTotals CheckHexFile(const TRunFile& inputFile, const TDiagnosticSink& sink,
                          SystemCalls& calls) {
  InputTextFile input(calls);
  OpenInput(input, inputFile);
  try {
    TRecordChecker checker(sink);
    std::size_t lineNumber = 0;
    while (!input.AtEnd()) {
      const std::string_view line = input.ReadLine();
      checker.CheckLine(line, ++lineNumber, input.LastLineLength());
    }
    const std::size_t unread =
        !checker.HasEndOfFile() && input.AtByte26() ? input.CountLinesAfterByte26() : 0;
    input.Close();
    checker.Finish(lineNumber, unread);
    return checker.Totals();
  } catch (const std::bad_alloc&) {
    // The checker's memory grows with the input's address ranges; a file
    // that needs more than there is fails like a file that cannot be read.
    throw EInOutError(ecNotEnoughMemory, TFileSide::Input, ENOMEM);
  }
}

std::string SuggestOutputName(std::string_view inputPath) {
  constexpr std::size_t kDropped = 3;
  std::string name(
      inputPath.substr(0, inputPath.size() > kDropped ? inputPath.size() - kDropped : 0));
  name += "TXT";
  return name;
}

}  // namespace vantrel
