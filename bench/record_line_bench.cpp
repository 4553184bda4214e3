// SPDX-License-Identifier: MIT
// TranslateRecordLine per line, in every byte format, for the line shapes a
// conversion meets: a 16-byte data record, 32- and 64-byte records that
// continue on two and four lines, the end-of-file record and a comment line;
// and TranslateRecordLineInPlace for those of one line or none.
//
// Every benchmark first checks that its line yields what its name says (so
// many lines of so many characters in all, or none), so that a changed rule
// cannot leave it timing some other path; the program exits with 1 when a
// check fails.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "convert/output/record_line.h"

namespace {

using vantrel::TDataFormat;

struct TLineShape {
  const char* name;
  std::string_view line;
  std::size_t lines;  // 0: the line yields none
  std::size_t bytes;  // the data bytes on them
};

// With the directive "DB"; every line holds the prefix and its bytes' texts
// with a comma between two.
constexpr TLineShape kShapes[] = {
    {"data16", ":100000003E01D380C30001AA550FF0123456789AEE", 1, 16},
    {"data32", ":20020000404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5FEE", 2,
     32},
    {"data64",
     ":40040000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"
     "202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F00",
     4, 64},
    {"end_of_file", ":00000001FF", 0, 0},
    {"comment", "; data follows", 0, 0},
};

bool wrongResult = false;

void TranslateOneLine(benchmark::State& state, TLineShape shape, TDataFormat format) {
  const std::string prefix = vantrel::DirectivePrefix("DB");
  vantrel::TStatementLines room(prefix);

  const auto first = vantrel::TranslateRecordLine(shape.line, prefix, format, room);
  std::size_t characters = 0;
  for (const std::string_view text : first)
    characters += text.size();
  const std::size_t expected = shape.lines * prefix.size() +
                               shape.bytes * vantrel::ByteFormat(format).TextWidth() +
                               (shape.bytes - shape.lines);
  if (first.size() != shape.lines || characters != expected) {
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

// TranslateRecordLineInPlace, for a shape of one line or none, written into
// a room of its own: first checked against what TranslateRecordLine yields.
void TranslateOneLineInPlace(benchmark::State& state, TLineShape shape, TDataFormat format) {
  const std::string prefix = vantrel::DirectivePrefix("DB");
  vantrel::TStatementLines room(prefix);
  char out[vantrel::kInPlaceRoom];

  const auto lines = vantrel::TranslateRecordLine(shape.line, prefix, format, room);
  const std::size_t size = vantrel::TranslateRecordLineInPlace(shape.line, prefix, format, out);
  const std::string_view expected = lines.empty() ? std::string_view() : lines[0];
  if (size == vantrel::kNotInPlace || std::string_view(out, size) != expected) {
    wrongResult = true;
    state.SkipWithError("the line is not made in place as TranslateRecordLine makes it");
    return;
  }

  std::string_view line = shape.line;
  std::string_view directivePrefix = prefix;
  char* at = out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(line);
    benchmark::DoNotOptimize(directivePrefix);
    benchmark::DoNotOptimize(at);
    auto result = vantrel::TranslateRecordLineInPlace(line, directivePrefix, format, at);
    benchmark::DoNotOptimize(result);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(shape.line.size()));
}

void RegisterAll() {
  for (const vantrel::TByteFormat& format : vantrel::kByteFormats) {
    for (const TLineShape& shape : kShapes) {
      const std::string name = "TranslateRecordLine/" + std::string(format.name) + "/" + shape.name;
      benchmark::RegisterBenchmark(name.c_str(), TranslateOneLine, shape, format.format);
    }
    for (const TLineShape& shape : kShapes) {
      if (shape.lines > 1) continue;
      const std::string name =
          "TranslateRecordLineInPlace/" + std::string(format.name) + "/" + shape.name;
      benchmark::RegisterBenchmark(name.c_str(), TranslateOneLineInPlace, shape, format.format);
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
