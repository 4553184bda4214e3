// TranslateRecordLine per line, in both data formats, for the line shapes a
// conversion meets: a 16-byte data record, a 32-byte record that the output
// line cuts at 101 characters, the end-of-file record and a comment line.
//
// Every benchmark first checks that its line yields what its name says (a line
// of the expected length, or none), so that a changed rule cannot leave it
// timing some other path; the program exits with 1 when a check fails.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "convert/record_line.h"

namespace {

using vantrel::TDataFormat;

struct TLineShape {
  const char* name;
  std::string_view line;
  std::optional<std::size_t> yieldedSize;  // nullopt: the line yields none
};

// With the directive "DB".
constexpr TLineShape kShapes[] = {
    {"data16", ":100000003E01D380C30001AA550FF0123456789AEE", 83},
    {"data32_cut", ":20020000404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5FEE",
     101},
    {"end_of_file", ":00000001FF", std::nullopt},
    {"comment", "; data follows", std::nullopt},
};

struct TFormatName {
  const char* name;
  TDataFormat format;
};

constexpr TFormatName kFormats[] = {{"0xFF", vantrel::dfPrefixHex}, {"0FFh", vantrel::dfSuffixHex}};

bool wrongResult = false;

void TranslateOneLine(benchmark::State& state, TLineShape shape, TDataFormat format) {
  const std::string prefix = vantrel::DirectivePrefix("DB");
  vantrel::TOutputLine room;

  const auto first = vantrel::TranslateRecordLine(shape.line, prefix, format, room);
  const std::optional<std::size_t> size =
      first ? std::optional<std::size_t>(first->size()) : std::nullopt;
  if (size != shape.yieldedSize) {
    wrongResult = true;
    state.SkipWithError("the line does not yield what the benchmark's name says");
    return;
  }

  std::string_view line = shape.line;
  std::string_view directivePrefix = prefix;
  for (auto _ : state) {
    // The arguments count as changed and the result and room as read on every
    // pass, so no call can be hoisted out of the loop or dropped.
    benchmark::DoNotOptimize(line);
    benchmark::DoNotOptimize(directivePrefix);
    auto result = vantrel::TranslateRecordLine(line, directivePrefix, format, room);
    benchmark::DoNotOptimize(result);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(shape.line.size()));
}

void RegisterAll() {
  for (const TFormatName& format : kFormats) {
    for (const TLineShape& shape : kShapes) {
      const std::string name = std::string("TranslateRecordLine/") + format.name + "/" + shape.name;
      benchmark::RegisterBenchmark(name.c_str(), TranslateOneLine, shape, format.format);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (wrongResult) {
    std::fputs("record_line_bench: a line did not yield what its benchmark expects\n", stderr);
    return 1;
  }
  return 0;
}
