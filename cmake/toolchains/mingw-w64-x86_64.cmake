# SPDX-License-Identifier: MIT
# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads):
#   cmake -S . -B build/win64 --toolchain cmake/toolchains/mingw-w64-x86_64.cmake
# The programs link libgcc, libstdc++ and winpthread statically, so they need
# no DLL but Windows' own. Tests run under wine (the Windows stage of ./test).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VANTREL_MINGW_TRIPLET x86_64-w64-mingw32)
set(VANTREL_WINE /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
