// SPDX-License-Identifier: MIT
// Where the last exception on this thread was thrown. Linking this unit
// replaces the C++ run time's __cxa_throw for the whole program;
// throw_site.cpp says how, and what that risks.
#ifndef VANTREL_APP_THROW_SITE_H_
#define VANTREL_APP_THROW_SITE_H_

#include <cstdint>

namespace vantrel {

// The return address of the call that threw the last exception on this
// thread (null before the first throw); a rethrow ("throw;") keeps the
// original one.
const void* LastThrowSite() noexcept;

// `site` counted from the load address of the executable or shared library
// that holds it, which stays the same from run to run (the site itself when
// no module holds it).
std::uintptr_t ThrowSiteOffset(const void* site) noexcept;

}  // namespace vantrel

#endif  // VANTREL_APP_THROW_SITE_H_
