// SPDX-License-Identifier: MIT
// A program for tests: runs checks or checked conversions in a process whose
// address space is capped, so that a test can tell whether the work fits in
// a given amount of memory. A fresh process, since a forked one counts its
// parent's free heap as in use, and may use it.
//
//   capped_run EXTRA_BYTES check FILE...     CheckHexFile of each FILE in turn
//   capped_run EXTRA_BYTES convert FILE...   ConvertHexFile of each into
//                                            /dev/null, checked, in the data mode
//
// A FILE of "-" is standard input. It first caps its address space
// (RLIMIT_AS) at what it uses then plus EXTRA_BYTES. For each FILE it prints
// one line: the totals "ERRORS WARNINGS RECORDS"; "out of memory" for an
// EInOutError of ecNotEnoughMemory on the input side with ENOMEM; "error
// CODE" for another EInOutError; "failure" for anything else. Exit status 0,
// or 4 for a usage error or a cap that could not be set.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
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

std::string Outcome(const std::string& mode, const std::string& file) {
  const vantrel::TRunFile input =
      file == "-" ? vantrel::TRunFile::Held(0) : vantrel::TRunFile::Named(file);
  try {
    vantrel::TCheckTotals totals;
    if (mode == "check") {
      totals = vantrel::CheckHexFile(input, vantrel::TDiagnosticSink());
    } else {
      vantrel::TConversionOptions options;
      options.diagnostics = [](const vantrel::TDiagnostic&) {};
      totals = vantrel::ConvertHexFile(input, vantrel::TRunFile::Named("/dev/null"), options);
    }
    return std::to_string(totals.errors) + ' ' + std::to_string(totals.warnings) + ' ' +
           std::to_string(totals.records);
  } catch (const vantrel::EInOutError& e) {
    if (e.ErrorCode() == vantrel::ecNotEnoughMemory && e.Side() == vantrel::TFileSide::Input &&
        e.SystemError() == ENOMEM) {
      return "out of memory";
    }
    return "error " + std::to_string(e.ErrorCode());
  } catch (...) {
    return "failure";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 4;
  const std::string mode = argv[2];
  if (mode != "check" && mode != "convert") return 4;
  const rlim_t cap = AddressSpaceInUse() + std::strtoull(argv[1], nullptr, 10);
  const rlimit limit{cap, cap};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) return 4;
  for (int i = 3; i < argc; ++i)
    std::printf("%s\n", Outcome(mode, argv[i]).c_str());
  return 0;
}
