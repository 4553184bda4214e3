// SPDX-License-Identifier: MIT
// Runs a piece of a test in a child process whose address space is capped,
// so that a test can tell whether some work fits in a given amount of memory.
//
// RunUnderMemoryCap forks; the child caps its address space (RLIMIT_AS) at
// what it uses when it starts plus `extraBytes`, runs `body` and exits with
// the value `body` returns (255 when it throws anything). The parent waits and
// returns that exit status, or 128 plus the signal that ended the child.
// Linux only: Windows has neither fork nor an address space limit.
#ifndef VANTREL_TESTS_SUPPORT_MEMORY_CAP_H_
#define VANTREL_TESTS_SUPPORT_MEMORY_CAP_H_

#include <cstddef>
#include <functional>

namespace vantrel::testing {

int RunUnderMemoryCap(std::size_t extraBytes, const std::function<int()>& body);

// True in a build under AddressSanitizer, whose shadow memory defeats a cap.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace vantrel::testing

#endif  // VANTREL_TESTS_SUPPORT_MEMORY_CAP_H_
