// SPDX-License-Identifier: MIT
// Where the last exception was thrown, on Windows.
//
// LastThrowSite() is the return address of the call that threw the last
// exception (null before the first throw); a rethrow ("throw;") keeps the
// original one. ThrowSiteOffset(site) counts it from the base of the module
// (the executable, or a DLL) that holds it, which stays the same from run to
// run whatever address the module was loaded at; the site itself when no
// module holds it.
//
// It works only in a program linked with -Wl,--wrap=__cxa_throw (win/
// CMakeLists.txt: vantrel_win_wrap_throw): the linker then sends every call
// of __cxa_throw, those inside the statically linked libstdc++ too, to the
// wrapper in throw_site.cpp, which notes the site and calls the run time's
// own __cxa_throw. Replacing __cxa_throw by a definition of the same name, as
// on Linux, cannot work here: the static run time defines it too, and the
// two clash at link time.
#ifndef VANTREL_WIN_THROW_SITE_H_
#define VANTREL_WIN_THROW_SITE_H_

#include <cstdint>

namespace vantrel {

const void* LastThrowSite() noexcept;
std::uintptr_t ThrowSiteOffset(const void* site) noexcept;

}  // namespace vantrel

#endif  // VANTREL_WIN_THROW_SITE_H_
