// SPDX-License-Identifier: MIT
// In a file of its own, so that no caller sees new and delete inlined.
#include "tests/convert/failing_allocations.h"

#include <cstdlib>
#include <new>

namespace {
long allocationsBeforeFailure = -1;  // -1: never fail
}  // namespace

namespace vantrel::testing {

void FailAllocationsAfter(long allocations) noexcept {
  allocationsBeforeFailure = allocations;
}

}  // namespace vantrel::testing

void* operator new(std::size_t size) {
  if (allocationsBeforeFailure == 0) throw std::bad_alloc();
  if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void operator delete(void* p) noexcept {
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
