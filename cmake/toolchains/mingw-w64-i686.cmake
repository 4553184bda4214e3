# SPDX-License-Identifier: MIT
# Cross build for 32-bit Windows with Debian's mingw-w64 (posix threads):
#   cmake -S . -B build/win32 --toolchain cmake/toolchains/mingw-w64-i686.cmake
# The programs link libgcc, libstdc++ and winpthread statically, so they need
# no DLL but Windows' own. Tests run under wine (the Windows stage of ./test).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VANTREL_MINGW_TRIPLET i686-w64-mingw32)
set(VANTREL_WINE /usr/lib/wine/wine)  # from wine32:i386
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
