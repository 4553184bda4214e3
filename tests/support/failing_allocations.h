// SPDX-License-Identifier: MIT
// Replaces the global operator new and delete of the program that links it,
// so that a test can make allocations fail: FailAllocationsAfter(n) lets n
// more allocations succeed and makes every later one raise std::bad_alloc,
// until FailAllocationsAfter(-1) lets them all succeed again. For a program of
// its own only: no other test must meet the failures.
#ifndef VANTREL_TESTS_SUPPORT_FAILING_ALLOCATIONS_H_
#define VANTREL_TESTS_SUPPORT_FAILING_ALLOCATIONS_H_

namespace vantrel::testing {

void FailAllocationsAfter(long allocations) noexcept;

}  // namespace vantrel::testing

#endif  // VANTREL_TESTS_SUPPORT_FAILING_ALLOCATIONS_H_
