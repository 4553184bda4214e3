// SPDX-License-Identifier: MIT
// window_conversion [--checked] IN OUT: the window's conversion for
// bench/throughput.py. Converts IN into OUT with ConvertHexFile and the
// options the window gives it (the data mode, nothing checked, the window's
// blocks of 128 bytes); with --checked, every line is also checked as the
// command line's default conversion checks it, its diagnostics counted and
// not shown, still in the window's blocks.
//
// Exit status 0, or 1 with the message of a failed run.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "convert/conversion.h"
#include "convert/errors.h"

int main(int argc, char** argv) {
  const bool checked = argc == 4 && std::strcmp(argv[1], "--checked") == 0;
  if (argc != 3 && !checked) {
    std::fprintf(stderr, "usage: window_conversion [--checked] IN OUT\n");
    return 1;
  }
  const char* input = argv[argc - 2];
  const char* output = argv[argc - 1];
  vantrel::TConversionOptions options;
  std::size_t found = 0;
  if (checked) options.diagnostics = [&found](const vantrel::TDiagnostic&) { ++found; };
  try {
    vantrel::ConvertHexFile(vantrel::TRunFile::Named(input), vantrel::TRunFile::Named(output),
                            options);
  } catch (const vantrel::Exception& e) {
    std::fprintf(stderr, "window_conversion: %s\n", e.Message().c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "window_conversion: %s\n", e.what());
    return 1;
  }
  return 0;
}
