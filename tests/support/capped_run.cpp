// SPDX-License-Identifier: MIT
// A program for tests: runs one check or checked conversion in a process
// whose address space is capped, so that a test can tell whether the work
// fits in a given amount of memory. A fresh process, since a forked one
// counts its parent's free heap as in use, and may use it.
//
//   capped_run EXTRA_BYTES check FILE     CheckHexFile of FILE
//   capped_run EXTRA_BYTES check -        CheckHexFile of standard input
//   capped_run EXTRA_BYTES convert FILE   ConvertHexFile of FILE into /dev/null,
//                                         checked, in the data mode
//
// It first caps its address space (RLIMIT_AS) at what it uses then plus
// EXTRA_BYTES. It prints the totals, "ERRORS WARNINGS RECORDS", and exits
// with 0; 2 when the run ran out of memory (ecNotEnoughMemory); 3 for any
// other failure; 4 for a usage error or a cap that could not be set.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "convert/conversion.h"
#include "convert/errors.h"

namespace {

std::uint64_t AddressSpaceInUse() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  unsigned long long pages = 0;
  if (f != nullptr) {
    if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 4;
  const std::string mode = argv[2];
  const std::string file = argv[3];
  const vantrel::TRunFile input =
      file == "-" ? vantrel::TRunFile::Held(0) : vantrel::TRunFile::Named(file);
  const rlim_t cap = AddressSpaceInUse() + std::strtoull(argv[1], nullptr, 10);
  const rlimit limit{cap, cap};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) return 4;
  try {
    vantrel::TCheckTotals totals;
    if (mode == "check") {
      totals = vantrel::CheckHexFile(input, vantrel::TDiagnosticSink());
    } else if (mode == "convert") {
      vantrel::TConversionOptions options;
      options.diagnostics = [](const vantrel::TDiagnostic&) {};
      totals = vantrel::ConvertHexFile(input, vantrel::TRunFile::Named("/dev/null"), options);
    } else {
      return 4;
    }
    std::printf("%zu %zu %zu\n", totals.errors, totals.warnings, totals.records);
    return 0;
  } catch (const vantrel::EInOutError& e) {
    return e.ErrorCode() == vantrel::ecNotEnoughMemory ? 2 : 3;
  } catch (...) {
    return 3;
  }
}
