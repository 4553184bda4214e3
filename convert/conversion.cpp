#include "convert/conversion.h"

#include "convert/text_file.h"

namespace vantrel {

void ConvertHexFile(const std::string& inputPath, const std::string& outputPath,
                    std::string_view directiveText, TDataFormat format, SystemCalls& calls) {
  ConvertHexFile(TRunFile::Named(inputPath), TRunFile::Named(outputPath), directiveText, format,
                 calls);
}

void ConvertHexFile(const TRunFile& inputFile, const TRunFile& outputFile,
                    std::string_view directiveText, TDataFormat format, SystemCalls& calls) {
  InputTextFile input(calls);
  OutputTextFile output(calls);
  if (inputFile.descriptor >= 0) {
    input.Attach(inputFile.descriptor);
  } else {
    input.Open(inputFile.path);
  }
  if (outputFile.descriptor >= 0) {
    output.Attach(outputFile.descriptor, input.Identity());
  } else {
    output.Create(outputFile.path, input.Identity());
  }
  const std::string prefix = DirectivePrefix(directiveText);
  TStatementLines room(prefix);
  while (!input.AtEnd()) {
    for (const std::string_view statement :
         TranslateRecordLine(input.ReadLine(), prefix, format, room)) {
      output.WriteLine(statement);
    }
  }
  input.Close();
  output.Close();
}

std::string SuggestOutputName(std::string_view inputPath) {
  constexpr std::size_t kDropped = 3;
  std::string name(
      inputPath.substr(0, inputPath.size() > kDropped ? inputPath.size() - kDropped : 0));
  name += "TXT";
  return name;
}

}  // namespace vantrel
