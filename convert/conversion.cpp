#include "convert/conversion.h"

#include "convert/text_file.h"

namespace vantrel {

void ConvertHexFile(const std::string& inputPath, const std::string& outputPath,
                    std::string_view directiveText, TDataFormat format, SystemCalls& calls) {
  InputTextFile input(calls);
  OutputTextFile output(calls);
  input.Open(inputPath);
  output.Create(outputPath, input.Identity());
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
