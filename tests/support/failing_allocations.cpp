// SPDX-License-Identifier: MIT
// In a file of its own, so that no caller sees new and delete inlined.
#include "tests/support/failing_allocations.h"

#ifdef _WIN32
#include <malloc.h>
#endif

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

namespace {

void CountAllocation() {
  if (allocationsBeforeFailure == 0) throw std::bad_alloc();
  if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
}

}  // namespace

void* operator new(std::size_t size) {
  CountAllocation();
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// Over-aligned types (a node aligned to cache lines) come here.
void* operator new(std::size_t size, std::align_val_t alignment) {
  CountAllocation();
  const auto align = static_cast<std::size_t>(alignment);
  const std::size_t rounded = (size + align - 1) / align * align;
#ifdef _WIN32
  void* p = _aligned_malloc(rounded == 0 ? align : rounded, align);
#else
  void* p = std::aligned_alloc(align, rounded == 0 ? align : rounded);
#endif
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void operator delete(void* p) noexcept {
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

void operator delete(void* p, std::align_val_t) noexcept {
#ifdef _WIN32
  _aligned_free(p);
#else
  std::free(p);
#endif
}

void operator delete(void* p, std::size_t, std::align_val_t alignment) noexcept {
  operator delete(p, alignment);
}
