// SPDX-License-Identifier: MIT
// The throw site, noted by replacing the C++ run time's __cxa_throw.
//
// What: every throw expression compiles to a call to __cxa_throw (the Itanium
// C++ ABI, which g++ and clang follow here). This file defines that function
// itself; the definition notes its return address, which lies in the code
// that threw, and then passes the exception on to the run time's own
// __cxa_throw, found with dlsym(RTLD_NEXT) on the first throw. The exception
// is thrown and caught exactly as it would be without it.
//
// Why: FatalErrorBox names the place an exception came from, and nothing in
// the standard library or the ABI tells where the exception being handled
// was thrown.
//
// Risks, since this interposes a run-time symbol for the whole program:
//   - It takes effect only in an executable that links this object file,
//     whose symbols then come before those of every shared library. The
//     linker takes it out of the static library vantrel_shell only if one of
//     its symbols is still undefined when the link reaches the library:
//     LastThrowSite (error_boxes.cpp), or __cxa_throw itself for an object
//     listed earlier that throws. Then throws inside libstdc++
//     (std::vector::at, say) land here too. Moved into a shared library
//     loaded after libstdc++, it would not take effect; with libstdc++ linked
//     statically (-static-libstdc++) the two definitions clash at link time.
//   - RTLD_NEXT must find the real __cxa_throw in an object loaded after the
//     executable (libstdc++.so, or a sanitizer run time that forwards to it).
//     If dlsym finds none, the pointer is null and the first throw calls
//     address 0: the process dies by SIGSEGV before any handler runs.
//   - The signature below is the ABI's, written out by hand; it must match
//     the __cxa_throw of the libstdc++/libsupc++ in use, or the exception is
//     passed on garbled. So that no other declaration clashes with it, this
//     file includes nothing that declares __cxa_throw (<cxxabi.h> does, with
//     std::type_info*) and holds no throw expression, for which the compiler
//     declares it implicitly.
//   - Another library that replaces __cxa_throw as well (a profiler, a crash
//     reporter) competes with this one: whichever comes first gets the calls,
//     and the other sees throws only if the first passes them on with
//     RTLD_NEXT as this one does.
#include "app/throw_site.h"

#include <dlfcn.h>

namespace vantrel {
namespace {

thread_local const void* lastThrowSite = nullptr;

}  // namespace

const void* LastThrowSite() noexcept {
  return lastThrowSite;
}

std::uintptr_t ThrowSiteOffset(const void* site) noexcept {
  Dl_info info{};
  if (site == nullptr || ::dladdr(site, &info) == 0 || info.dli_fbase == nullptr) {
    return reinterpret_cast<std::uintptr_t>(site);
  }
  return reinterpret_cast<std::uintptr_t>(site) - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
}

}  // namespace vantrel

extern "C" [[noreturn]] void __cxa_throw(void* object, void* type, void (*destructor)(void*)) {
  vantrel::lastThrowSite = __builtin_return_address(0);
  using Throw = void (*)(void*, void*, void (*)(void*));
  static const Throw realThrow = reinterpret_cast<Throw>(::dlsym(RTLD_NEXT, "__cxa_throw"));
  realThrow(object, type, destructor);
  __builtin_unreachable();
}
