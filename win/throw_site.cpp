// SPDX-License-Identifier: MIT
// The wrapper of __cxa_throw that the linker's --wrap puts in front of the
// run time's. The signature is the Itanium C++ ABI's, written out by hand:
// this file includes nothing that declares __cxa_throw (<cxxabi.h> does) and
// holds no throw expression, so that no declaration clashes with it. The
// destructor's calling convention does not matter here: it is only passed on.
#include "win/throw_site.h"

#include <windows.h>

namespace {

// One thread throws; the console's control handler thread never does.
const void* lastThrowSite = nullptr;

}  // namespace

extern "C" {

[[noreturn]] void __real___cxa_throw(void* object, void* type, void (*destructor)(void*));

[[noreturn]] void __wrap___cxa_throw(void* object, void* type, void (*destructor)(void*)) {
  lastThrowSite = __builtin_extract_return_addr(__builtin_return_address(0));
  __real___cxa_throw(object, type, destructor);
}

}  // extern "C"

namespace vantrel {

const void* LastThrowSite() noexcept {
  return lastThrowSite;
}

std::uintptr_t ThrowSiteOffset(const void* site) noexcept {
  HMODULE module = nullptr;
  if (site == nullptr || !::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                                   GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                               static_cast<LPCWSTR>(site), &module)) {
    return reinterpret_cast<std::uintptr_t>(site);
  }
  return reinterpret_cast<std::uintptr_t>(site) - reinterpret_cast<std::uintptr_t>(module);
}

}  // namespace vantrel
