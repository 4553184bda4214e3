// Where the last exception on this thread was thrown.
//
// The shell replaces the C++ run time's __cxa_throw with one that notes the
// return address of the throw call and then throws as usual, so that a box can
// tell where an exception was raised. LastThrowSite() is that address (null
// before the first throw); a rethrow ("throw;") keeps the original one.
// ThrowSiteOffset(site) counts it from the load address of the executable or
// shared library that holds it, which stays the same from run to run.
#ifndef VANTREL_APP_THROW_SITE_H_
#define VANTREL_APP_THROW_SITE_H_

#include <cstdint>

namespace vantrel {

const void* LastThrowSite() noexcept;
std::uintptr_t ThrowSiteOffset(const void* site) noexcept;

}  // namespace vantrel

#endif  // VANTREL_APP_THROW_SITE_H_
