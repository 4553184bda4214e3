// SPDX-License-Identifier: MIT
#include "tests/support/memory_cap.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace vantrel::testing {
namespace {

// The process's address space in bytes, from /proc/self/statm.
std::uint64_t AddressSpaceInUse() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  unsigned long long pages = 0;
  if (f != nullptr) {
    // The first number in statm is the total size in pages. If it cannot be read, 0 is used and
    // the cap is `extraBytes` alone.
    if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

int RunUnderMemoryCap(std::size_t extraBytes, const std::function<int()>& body) {
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    // Measured in the child, after the fork, so that all it inherited is already counted.
    const rlim_t cap = AddressSpaceInUse() + extraBytes;
    const rlimit limit{cap, cap};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(254);
    int code = 255;
    // An exception must not leave this block, or the child would go on as a second copy of the
    // test program.
    try {
      code = body();
    } catch (...) {
      code = 255;
    }
    ::_exit(code);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  // A child killed by SIGKILL, number 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace vantrel::testing
