// Holds no throw expression of its own: the compiler's built-in declaration
// of __cxa_throw must stay the only one this file sees.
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
